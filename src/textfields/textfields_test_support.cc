/*
 * Gives tests their surroundings: scratch directories, a temporary working directory, input
 * streams over fixed text, and checks on how a run ended. The objects undo their effect in their
 * destructors, so a test that leaves early still cleans up. runEndOf() turns the exception that
 * ends a run into a value, which expectDiagnostic() compares with a text from diagnosticText().
 */
#include "textfields/textfields_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace vesk {

namespace {

// Gives a descriptor positioned at the start of text, or -1 after recording a test failure. The
// name is unlinked at once; the file's data lives on until the descriptor is closed.
int fileHolding(std::string_view text) {
  char path[] = "/tmp/vesk-input-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) ADD_FAILURE() << "cannot create a temporary file";
  ::unlink(path);
  std::size_t done = 0;
  // write may take only part of the text, so the loop goes on from the bytes already done.
  while (fd >= 0 && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "cannot write the temporary file";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Writing left the offset at the end, where a reader would meet end of file at once.
  if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

namespace test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  // Throwing from the constructor also means the destructor never runs with an empty path_.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path target = std::filesystem::path(path_) / name;
  // Lets name contain folders, such as "sub/listing", that do not exist yet.
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& content) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path, for which there is nothing to create.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Holds the old directory as an open descriptor, so the way back does not depend on its path.
InDirectory::InDirectory(const std::string& directory)
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (::chdir(directory.c_str()) != 0) ADD_FAILURE() << "cannot enter " << directory;
}

InDirectory::~InDirectory() {
  if (::fchdir(previous_) != 0) ADD_FAILURE() << "cannot go back to the working directory";
  ::close(previous_);
}

}  // namespace test

// fd_ is declared before stream_ and so is ready when the stream is built on it.
TextInput::TextInput(std::string_view text, int unit, std::string name)
    : fd_(fileHolding(text)), stream_(fd_, unit, std::move(name)) {}

TextInput::~TextInput() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<RunEnd> runEndOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunEnd& end) {
    return end;
  }
  return std::nullopt;
}

std::string diagnosticText(const std::string& first, const std::string& unit,
                           const std::string& format) {
  return first + "\napparent state: unit " + unit + "\nlast format: " + format +
         "\nlately reading sequential formatted external IO\nAbort!\n";
}

void expectDiagnostic(const std::optional<RunEnd>& end, const std::string& want) {
  // Must be fatal: the checks below dereference end.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(EndChannel::errorStream, end->channel);
  EXPECT_EQ(want, end->text);
}

}  // namespace vesk
