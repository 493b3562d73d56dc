#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk {

// What the access log tells of one request.
struct AccessEntry {
  std::string client;  // "127.0.0.1"
  std::string method;
  std::string target;  // the path and the query, as the client sent them
  int status = 0;
  std::int64_t rows = -1;  // -1: not a table
  std::int64_t milliseconds = 0;
};

// The line of an entry, without its line end:
//   2026-12-31T01:50:00.123Z 127.0.0.1 "GET /scs?RA=1&DEC=2&SR=0.1" 200 17 3
// the time in UTC, the client, the method and target in quotes, the status,
// the rows ('-' for an answer that is not a table) and the milliseconds
// from the request's first byte to its answer's last. A byte of the target
// outside printable ASCII, a quote, a backslash or a percent sign is
// written as %XX, so that one line is one request whatever the client sent.
std::string accessLine(const AccessEntry& entry, std::int64_t unixMilliseconds);

// The access log: a file that lines are appended to, one write a line, from
// any thread.
class AccessLog {
 public:
  // Opens path for appending ("-": standard output); empty: no log.
  // Gives the cause in words when it cannot be opened.
  std::string open(const std::string& path);
  ~AccessLog();

  void write(const AccessEntry& entry);

 private:
  std::mutex mutex_;
  int fd_ = -1;
  bool own_ = false;
};

}  // namespace vesk
