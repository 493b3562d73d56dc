#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "serve/access_log.h"
#include "serve/http_server.h"
#include "serve/search_pool.h"
#include "serve/serve_options.h"

// The service: its pages and what each answers, over the HTTP server, with
// the searches on the search pool.

namespace vesk {

class Service {
 public:
  explicit Service(const ServeOptions& options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Opens the access log, starts the search threads and binds the address.
  // Gives the cause in words when one of them fails ("127.0.0.1:8642 cannot
  // be listened on (Address already in use)").
  std::string open();
  // The service's address as clients reach it: --public-url, else
  // http://HOST:PORT of the bound socket.
  const std::string& baseUrl() const { return baseUrl_; }

  // Serves until stop is called; false when the connections' threads could
  // not be started (startFailure tells why).
  bool serve();
  const std::string& startFailure() const { return http_.startFailure(); }

  // Stops, from any thread: takes no new request, waits for the requests in
  // hand (whose searches end within the time limit) and a little longer for
  // their answers to go out, then ends serve.
  void stop();

 private:
  void route();

  ServeOptions options_;
  int searchThreads_;
  int threadsEach_;
  HttpServer http_;
  std::unique_ptr<SearchPool> pool_;
  AccessLog log_;
  std::string baseUrl_;
  std::mutex chartMutex_;
  std::atomic<bool> serveEnded_{false};  // the chart library is not drawn on by two threads at once
};

}  // namespace vesk
