/*
 * Gives the fuzz targets checks that abort, input files in memory or in a scratch directory, and a
 * model of formatted line reads. The model takes characters through next(), which stops at a line
 * end until the next read clears atLineEnd_, so fields past the end of a short line still get an
 * answer. Once the text has run out, endMet_ makes later reads return startEnd at once.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk::fuzz {

// Aborts so that the fuzzer records a crash with its input. abort runs no exit handlers, so a
// scratch directory stays behind after a failure.
void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

namespace {

void writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0, "cannot write a fuzz input file");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The caller owns the descriptor and closes it. Writing leaves the offset at the end, so without
// the seek a reader would find nothing.
int memoryFile(std::string_view bytes) {
  const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  check(fd >= 0, "memfd_create failed");
  writeAll(fd, bytes);
  check(::lseek(fd, 0, SEEK_SET) == 0, "lseek failed");
  return fd;
}

const std::string& scratchDirectory() {
  // Never destroyed, so that the removal at exit can still name it.
  static const std::string* const path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    std::atexit([] {
      // The error_code overload reports a failed removal instead of throwing, and an exception
      // leaving an exit handler would terminate the process.
      std::error_code ignored;
      std::filesystem::remove_all(scratchDirectory(), ignored);
    });
    return new std::string(pattern);
  }();
  return *path;
}

// Holds the old directory open, so the destructor can return to it even if it was renamed. The
// working directory belongs to the whole process, so other threads move too.
InScratchDirectory::InScratchDirectory()
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  check(previous_ >= 0, "cannot open the working directory");
  check(::chdir(scratchDirectory().c_str()) == 0, "cannot enter the scratch directory");
}

InScratchDirectory::~InScratchDirectory() {
  check(::fchdir(previous_) == 0, "cannot return to the working directory");
  ::close(previous_);
}

void writeFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "cannot create " + path);
  writeAll(fd, bytes);
  ::close(fd);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string diagnostic(std::string_view context, std::string_view what, std::string_view unit,
                       std::string_view format) {
  std::string text;
  text.append(context).append(": ").append(what).append("\n");
  text.append("apparent state: unit ").append(unit).append("\n");
  text.append("last format: ").append(format).append("\n");
  text.append("lately reading sequential formatted external IO\nAbort!\n");
  return text;
}

// Drops each '\r' and takes the next character as it is, even another '\r': "a\r\nb" gives "a\nb",
// and "\r\r\n" gives "\r\n". A '\r' at the very end or a byte 26 ends the text.
std::string delivered(std::string_view raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size();) {
    char c = raw[i++];
    if (c == '\r') {
      if (i == raw.size()) break;
      c = raw[i++];
    }
    if (c == 26) break;
    text.push_back(c);
  }
  return text;
}

int LineModel::next() {
  if (atLineEnd_) return lineEnd;
  if (pos_ >= text_.size()) {
    endMet_ = true;
    return endOfInput;
  }
  // Through unsigned char a byte 0xff comes out as 255, not as a negative number.
  const int c = static_cast<unsigned char>(text_[pos_++]);
  if (c == lineEnd) atLineEnd_ = true;
  return c;
}

bool LineModel::finishLine() {
  while (!atLineEnd_) {
    if (next() == endOfInput) return false;
  }
  return true;
}

// A short line is padded: "abc\n" gives abc and 61 blanks. If the text ends within the 64
// characters, value is left untouched; if it ends later, before the line end, value is set and the
// outcome is end.
LineModel::Outcome LineModel::readA64(char value[64]) {
  if (endMet_) return Outcome::startEnd;
  atLineEnd_ = false;
  char taken[64];
  for (char& c : taken) {
    const int got = next();
    if (got == endOfInput) return Outcome::itemEnd;
    c = got == lineEnd ? ' ' : static_cast<char>(got);
  }
  std::copy(taken, taken + 64, value);
  return finishLine() ? Outcome::ok : Outcome::end;
}

// Skips 5 characters, then reads two fields of at most 12, each cut short by a comma or the line
// end: five blanks and "12,7\n" give 12 and 7. A comma after a full 12 characters is not
// swallowed, so it makes the next field empty, which reads as 0. stored counts a field with a bad
// character too, since its value was written.
LineModel::Outcome LineModel::readAccLine(std::int32_t& first, std::int32_t& count, int& stored) {
  stored = 0;
  if (endMet_) return Outcome::startEnd;
  atLineEnd_ = false;
  for (int i = 0; i < 5; ++i) {
    if (next() == endOfInput) return Outcome::itemEnd;
  }
  for (std::int32_t* target : {&first, &count}) {
    std::string field;
    for (int i = 0; i < 12; ++i) {
      const int c = next();
      if (c == endOfInput) return Outcome::itemEnd;
      if (c == lineEnd || c == ',') break;
      field.push_back(static_cast<char>(c));
    }
    const bool clean = fixedFieldInteger(field, *target);
    ++stored;
    if (!clean) return Outcome::badChar;
  }
  return finishLine() ? Outcome::ok : Outcome::end;
}

LineModel::Outcome LineModel::readNoValues() {
  if (endMet_) return Outcome::startEnd;
  atLineEnd_ = false;
  return finishLine() ? Outcome::ok : Outcome::end;
}

// Blanks between digits are skipped, so "1 2" is 12, and an empty field is 0. Another character
// stops the reading, but the digits before it still count: "12x" stores 12 and returns false.
bool fixedFieldInteger(std::string_view field, std::int32_t& value) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t magnitude = 0;
  bool clean = true;
  for (; i < field.size(); ++i) {
    if (field[i] == ' ') continue;
    if (field[i] < '0' || field[i] > '9') {
      clean = false;
      break;
    }
    // The cap keeps long digit strings from overflowing 64 bits. It is 2^31 rather than INT32_MAX
    // so that -2147483648 can be reached; the positive side is clamped to 2147483647 below.
    magnitude = std::min<std::int64_t>(magnitude * 10 + (field[i] - '0'), std::int64_t{1} << 31);
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  value = static_cast<std::int32_t>(std::clamp<std::int64_t>(signedValue, INT32_MIN, INT32_MAX));
  return clean;
}

}  // namespace vesk::fuzz
