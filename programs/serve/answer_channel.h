#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk {

// The bytes of one answer on their way from the search that makes them (on
// a thread of the search pool) to the connection that sends them. At most a
// few chunks wait between the two, so memory stays bounded whatever the size
// of the answer, and a client that does not read holds its search up rather
// than filling memory. The first bytes are held until a whole chunk is made
// or the answer is complete: a search that fails before then is answered
// with an error and its status code in place of a table.
class AnswerChannel {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AnswerChannel(std::size_t chunkBytes = std::size_t{64} << 10,
                         std::size_t chunksAhead = 4)
      : chunkBytes_(chunkBytes), chunksAhead_(chunksAhead) {}

  // The search's side.
  // The search has begun (it is off the queue).
  void begin();
  // Appends bytes to the answer; waits while the connection is chunksAhead
  // chunks behind. False once the connection has given up (the client has
  // gone), or when the deadline passes while it waits (a client that does
  // not read holds the search no longer than that; cancel is then set): the
  // search should stop.
  bool write(std::string_view bytes);
  // Whether the first bytes have gone to the connection: from then on the
  // answer is a table with status 200, and a failure must be told inside it.
  bool committed() const;
  // The answer is complete: everything written goes out.
  void finish();
  // The answer ends here, incomplete: the connection is closed without its
  // end, so that the client knows it is cut short.
  void breakOff();
  // The search failed before it committed: the answer is an error with
  // httpStatus and words, and what was written is dropped.
  void fail(int httpStatus, std::string words);

  // The time by which the search must be done (default: none).
  void setDeadline(Clock::time_point deadline);

  // Set when the search should stop (read by the search's cancel hook).
  std::atomic<bool> cancel{false};

  // The connection's side.
  enum class Start {
    streaming,  // the first chunk is there; more follow (next)
    complete,   // the whole answer is there (next gives it)
    failed,     // failedStatus and failureWords tell
  };
  // Waits for the search to commit, complete or fail. At deadline (checked
  // every tenth of a second) sets cancel and waits on for the search to
  // end, as a cancelled search ends promptly; a search that has not begun
  // by then fails at once with 503 (it waited too long for a thread).
  Start waitForStart(Clock::time_point deadline);
  // The next chunk into chunk; false when the answer is over. Sets cancel
  // once the deadline has passed, and goes on giving what the search writes
  // until it finishes.
  bool next(std::string& chunk, Clock::time_point deadline);
  // The client has gone: the search's writes fail from now on.
  void abandon();

  // Whether the answer was broken off (once next has given its last chunk).
  bool brokenOff() const;
  int failedStatus() const { return failedStatus_; }
  const std::string& failureWords() const { return failureWords_; }

 private:
  enum class State { open, committed, finished, brokenOff, failed };

  const std::size_t chunkBytes_;
  const std::size_t chunksAhead_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::open;
  bool abandoned_ = false;
  bool begun_ = false;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::string current_;             // being filled
  std::deque<std::string> chunks_;  // ready to send
  int failedStatus_ = 0;
  std::string failureWords_;
};

}  // namespace vesk
