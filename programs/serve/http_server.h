#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "serve/connection_stream.h"

// The HTTP side of the service: the library parses the requests and writes
// the answers; this class owns the connections, so that each is bounded in
// time and bytes, the number served at once is bounded, and the service can
// stop without cutting an answer short.

namespace vesk {

class HttpServer : public httplib::Server {
 public:
  // connections: those served at once, each on a thread of its own;
  // waiting: accepted connections that wait for one of those threads, past
  // which a new connection is answered 503 and closed at once.
  HttpServer(const ConnectionLimits& limits, int connections, int waiting);
  ~HttpServer() override;

  // From now on, a request on a connection is answered and the connection
  // closed; a silent connection is closed; a new one is answered 503.
  void beginStopping();
  bool stopping() const { return stopping_; }
  // Requests being answered now.
  std::size_t requestsInHand() const { return inHand_; }

  // The connection's threads could not all be started: the cause (empty when
  // they were).
  const std::string& startFailure() const { return startFailure_; }

 private:
  class ConnectionQueue;

  bool process_and_close_socket(socket_t sock) override;
  // Answers a connection that cannot be served: 503, and closed.
  void refuse(int fd);

  ConnectionLimits limits_;
  int connections_;
  int waiting_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> inHand_{0};
  std::string startFailure_;
};

}  // namespace vesk
