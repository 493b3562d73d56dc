/*
 * Gives tests temporary directories, whole-file reading and writing, and a change of working
 * directory that is undone on scope exit. Cleanup lives in the destructors, so it also happens
 * when a test leaves early.
 */
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports failures there rather than by a filesystem exception,
  // which must not leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path target = std::filesystem::path(path_) / name;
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
  // A bare file name has an empty parent, for which there is no folder to make.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The old directory is kept as a descriptor, so going back does not depend on its name; O_CLOEXEC
// keeps it out of programs the test starts.
InDirectory::InDirectory(const std::string& directory)
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // A failure is recorded without throwing, so the test goes on in the directory it was in.
  if (::chdir(directory.c_str()) != 0) ADD_FAILURE() << "cannot enter " << directory;
}

InDirectory::~InDirectory() {
  if (::fchdir(previous_) != 0) ADD_FAILURE() << "cannot go back to the working directory";
  ::close(previous_);
}

}  // namespace vesk::test
