/*
 * Stands between a client's socket and the HTTP library: bytes enter one fixed buffer through
 * fill, and read hands them out from there. For each request the owner calls awaitRequest,
 * beginRequest and makeCurrent in that order, then lets the library read and write. While inHead_
 * is set, read also counts bytes and watches the deadline, and leaves the reason for ending early
 * in note. Bytes left over after a request stay in the buffer and start the next one.
 */
#include "serve/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vesk {

namespace {

// One pointer per thread, so connections served side by side do not see each other's.
thread_local ConnectionStream* currentStream = nullptr;

constexpr std::chrono::milliseconds tick{100};

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  // For a family other than IPv4 and IPv6 the ip comes out empty and the port keeps its value.
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, const ConnectionLimits& limits)
    : fd_(fd), limits_(limits) {}

ConnectionStream* ConnectionStream::current() {
  return currentStream;
}

void ConnectionStream::makeCurrent() {
  currentStream = this;
}

void ConnectionStream::leave() {
  currentStream = nullptr;
}

bool ConnectionStream::awaitRequest(const std::function<bool()>& stopping) {
  const auto end = std::chrono::steady_clock::now() + limits_.idle;
  // Bytes already buffered count as a request before stopping is asked, so a request sent right
  // behind the last one needs no wait.
  while (buffered() == 0) {
    if (stopping()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    const auto wait = std::min<std::chrono::steady_clock::duration>(end - now, tick);
    // The cast drops fractions of a millisecond: with 0.4 ms left it gives 0, and poll would
    // return at once, over and over, until the end. The added millisecond makes it sleep past the
    // end instead.
    const int ready = waitFor(POLLIN, std::chrono::duration_cast<std::chrono::milliseconds>(wait) +
                                          std::chrono::milliseconds(1));
    if (ready < 0) return false;
    if (ready > 0 && fill() <= 0) return false;
  }
  return true;
}

void ConnectionStream::beginRequest() {
  // The note is replaced whole, so nothing of the previous request on this connection carries
  // over. The buffer is left alone, since awaitRequest may already have put the start of this head
  // there.
  note = RequestNote{};
  note.start = std::chrono::steady_clock::now();
  inHead_ = true;
  headRead_ = 0;
  headDeadline_ = note.start + limits_.idle;
}

int ConnectionStream::waitFor(short events, std::chrono::milliseconds limit) const {
  pollfd ask{fd_, events, 0};
  for (;;) {
    const int ready = ::poll(&ask, 1, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) continue;
    // An error counts as failure only when the wanted event is not there too. A hang-up passes as
    // ready, so that recv can still take the last bytes or report the end.
    if (ready > 0 && (ask.revents & (POLLERR | POLLNVAL)) != 0 && (ask.revents & events) == 0) {
      return -1;
    }
    return ready;
  }
}

ssize_t ConnectionStream::fill() {
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (got < 0 && errno == EINTR) continue;
    // The indexes change only when bytes came, so after an end or a failure the buffer still
    // counts as empty.
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    return got;
  }
}

bool ConnectionStream::is_readable() const {
  return buffered() > 0 || waitFor(POLLIN, limits_.idle) > 0;
}

bool ConnectionStream::is_writable() const {
  return waitFor(POLLOUT, limits_.idle) > 0;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (buffered() == 0) {
    std::chrono::milliseconds limit = limits_.idle;
    if (inHead_) {
      // The head is bound as a whole: past its bytes or its time the
      // stream ends, so that the library stops reading and answers.
      const auto now = std::chrono::steady_clock::now();
      if (now >= headDeadline_) {
        note.headTooSlow = true;
        return 0;
      }
      // The wait ends at the idle limit or the head's deadline, whichever is first: 7 s into a 10
      // s head, at most about 3 s remain.
      limit = std::min(limit, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  headDeadline_ - now + std::chrono::milliseconds(1)));
    }
    const int ready = waitFor(POLLIN, limit);
    if (ready < 0) return -1;
    if (ready == 0) {
      if (inHead_) {
        note.headTooSlow = true;
        return 0;
      }
      return -1;
    }
    const ssize_t got = fill();
    if (got <= 0) return got;
  }
  std::size_t take = std::min(size, buffered());
  if (inHead_) {
    // With the default 32768 bytes, four full buffers of 8192 use up the allowance, and a further
    // read while still in the head ends the stream.
    if (headRead_ >= limits_.headBytes) {
      note.headTooLong = true;
      return 0;
    }
    take = std::min(take, limits_.headBytes - headRead_);
    headRead_ += take;
  }
  std::memcpy(ptr, buffer_ + begin_, take);
  begin_ += take;
  return static_cast<ssize_t>(take);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    if (waitFor(POLLOUT, limits_.idle) <= 0) return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the whole process.
    const ssize_t put = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return -1;
    sent += static_cast<std::size_t>(put);
  }
  // The result is the full size or -1, never a partial count. The idle limit holds for each wait,
  // so a long answer may take longer in total.
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // When the call fails, ip and port stay as the caller set them.
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    addressOf(address, ip, port);
  }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    addressOf(address, ip, port);
  }
}

}  // namespace vesk
