/*
 * Turns a request's entry into one line of text and appends it to a file or to standard output.
 * AccessLog::open picks the descriptor, and write does nothing while there is none; accessLine
 * builds the text, passing what the client sent through escaped. The line is built before the
 * mutex is taken, so threads wait for each other only during the output itself.
 */
#include "serve/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "cli/program_frame.h"

namespace vesk {

namespace {

// A space is escaped too, which keeps the fields apart, and so is the percent sign, so that %XX
// can be read back in one way only. The byte 0xC3 becomes %C3.
std::string escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside hex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '\\' || c == '%') {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string accessLine(const AccessEntry& entry, std::int64_t unixMilliseconds) {
  const std::time_t seconds = static_cast<std::time_t>(unixMilliseconds / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char time[40];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  // Padded to three digits: 7 gives .007Z.
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(unixMilliseconds % 1000));
  return std::string(time) + millis + " " + escaped(entry.client) + " \"" + escaped(entry.method) +
         " " + escaped(entry.target) + "\" " + std::to_string(entry.status) + " " +
         (entry.rows < 0 ? std::string("-") : std::to_string(entry.rows)) + " " +
         std::to_string(entry.milliseconds);
}

std::string AccessLog::open(const std::string& path) {
  if (path.empty()) return {};
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return {};
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return path + ": cannot be opened for appending (" + std::strerror(errno) + ")";
  own_ = true;
  return {};
}

AccessLog::~AccessLog() {
  // Standard output stays open, as own_ is set only for a file opened here.
  if (own_) ::close(fd_);
}

void AccessLog::write(const AccessEntry& entry) {
  if (fd_ < 0) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string line =
      accessLine(entry, std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + "\n";
  const std::lock_guard<std::mutex> lock(mutex_);
  // A log that cannot be written is no reason to stop serving.
  (void)writeOut(fd_, line);
}

}  // namespace vesk
