#include "serve/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "serve/error_document.h"

namespace vesk {

namespace {

// Set on the thread that runs a connection's task when that connection is
// to be refused rather than served.
thread_local bool refusing = false;

// The most requests on one connection before the service closes it.
constexpr int requestsPerConnection = 10000;

}  // namespace

// The connections' threads: a fixed number, and a bounded list of accepted
// connections waiting for them. A connection that finds the list full is
// refused at once on the accepting thread.
class HttpServer::ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue(int threads, int waiting, std::string& startFailure) : waiting_(waiting) {
    try {
      for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& error) {
      startFailure = error.what();
    }
  }
  ~ConnectionQueue() override { shutdown(); }

  void enqueue(std::function<void()> task) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!ending_ && tasks_.size() < static_cast<std::size_t>(waiting_) && !threads_.empty()) {
        tasks_.push_back(std::move(task));
        wake_.notify_one();
        return;
      }
    }
    refusing = true;
    task();
    refusing = false;
  }

  void shutdown() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (ending_ && threads_.empty()) return;
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  const int waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

HttpServer::HttpServer(const ConnectionLimits& limits, int connections, int waiting)
    : limits_(limits), connections_(connections), waiting_(waiting) {
  new_task_queue = [this] { return new ConnectionQueue(connections_, waiting_, startFailure_); };
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count();
  set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(seconds)));
  set_keep_alive_max_count(requestsPerConnection);
  set_read_timeout(limits.idle);
  set_write_timeout(limits.idle);
}

HttpServer::~HttpServer() = default;

void HttpServer::beginStopping() {
  stopping_ = true;
}

void HttpServer::refuse(int fd) {
  // Written without waiting: the accepting thread must not be held up.
  static const std::string answer = [] {
    const std::string body = errorDocument("the service is too busy: try again later");
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/x-votable+xml\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\nConnection: close\r\nRetry-After: 1\r\nAccess-Control-Allow-Origin: *\r\n\r\n" +
           body;
  }();
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  if (refusing || stopping_) {
    refuse(sock);
    ::close(sock);
    return true;
  }
  // An answer goes out in a few writes (its head, then its body or its
  // chunks): without this each would wait for the client's acknowledgement.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ConnectionStream stream(sock, limits_);
  const std::function<bool()> stopping = [this] { return stopping_.load(); };
  for (int served = 0; served < requestsPerConnection; ++served) {
    if (!stream.awaitRequest(stopping)) break;
    stream.beginRequest();
    stream.makeCurrent();
    ++inHand_;
    const bool closeAfter = stopping_ || served + 1 == requestsPerConnection;
    bool closed = false;
    const bool answered = process_request(stream, closeAfter, closed, nullptr);
    --inHand_;
    if (!answered || closed || closeAfter || stream.note.closeAfter) break;
  }
  ConnectionStream::leave();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace vesk
