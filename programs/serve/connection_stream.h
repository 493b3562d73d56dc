#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One client's connection as the HTTP library reads and writes it: reads
// buffered, every wait bounded, and a request's head (its line and headers)
// bounded in bytes and in time, so that a client that sends a byte a second
// or headers without end is let go.

namespace vesk {

struct ConnectionLimits {
  std::chrono::milliseconds idle{10000};  // a wait for a byte, either way
  std::size_t headBytes = 32768;          // a request's line and headers
};

// What the service notes of the request being answered on this thread.
struct RequestNote {
  std::chrono::steady_clock::time_point start;
  std::int64_t rows = -1;   // the rows of a table answer; -1: none
  bool closeAfter = false;  // close the connection after the answer
  bool headTooLong = false;
  bool headTooSlow = false;
};

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, const ConnectionLimits& limits);

  // Waits until the first byte of a request is there: false when the
  // client closes the connection, stays silent for the idle time, or
  // stopping becomes true (checked every tenth of a second).
  bool awaitRequest(const std::function<bool()>& stopping);

  // A request begins: its head must come within the limits from here.
  void beginRequest();
  // Its head is read (the service has seen the request line and headers):
  // the body, when there is one, is bound by the idle time alone.
  void headRead() { inHead_ = false; }

  RequestNote note;

  // The connection whose request is being answered on the calling thread,
  // nullptr outside one.
  static ConnectionStream* current();
  void makeCurrent();
  static void leave();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  std::size_t buffered() const { return end_ - begin_; }
  // Reads what the socket has into the buffer (which must be empty): the
  // bytes read, 0 at the end, -1 after a failure.
  ssize_t fill();
  // poll() for events with a time limit: > 0 ready, 0 not in time, < 0 failed.
  int waitFor(short events, std::chrono::milliseconds limit) const;

  int fd_;
  ConnectionLimits limits_;
  char buffer_[8192];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool inHead_ = false;
  std::size_t headRead_ = 0;
  std::chrono::steady_clock::time_point headDeadline_;
};

}  // namespace vesk
