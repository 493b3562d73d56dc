/*
 * Hands an answer's bytes from the thread that makes them to the one that sends them, through a
 * bounded queue guarded by one mutex. write gathers bytes in current_ and queues them once there
 * are enough, which commits the answer; finish, breakOff or fail sets the state that ends it. The
 * reader calls waitForStart first, then next until it gives false.
 */
#include "serve/answer_channel.h"

namespace vesk {

namespace {

// Nothing notifies when a deadline passes, so waits last at most this long before the clock is
// looked at again.
constexpr std::chrono::milliseconds tick{100};

}  // namespace

bool AnswerChannel::write(std::string_view bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (abandoned_) return false;
  current_.append(bytes);
  // chunkBytes_ is a threshold, not an exact size: with 8, a write of 7 bytes is held, and 5 more
  // make one chunk of 12.
  if (current_.size() < chunkBytes_) return true;
  while (!abandoned_ && chunks_.size() >= chunksAhead_) {
    if (Clock::now() >= deadline_) {
      cancel = true;
      return false;
    }
    changed_.wait_for(lock, tick);
  }
  if (abandoned_) return false;
  chunks_.push_back(std::move(current_));
  // A moved-from string has no certain content, so it is emptied before it is filled again.
  current_.clear();
  if (state_ == State::open) state_ = State::committed;
  changed_.notify_all();
  return true;
}

void AnswerChannel::begin() {
  const std::lock_guard<std::mutex> lock(mutex_);
  begun_ = true;
}

void AnswerChannel::setDeadline(Clock::time_point deadline) {
  const std::lock_guard<std::mutex> lock(mutex_);
  deadline_ = deadline;
}

bool AnswerChannel::committed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::committed;
}

void AnswerChannel::finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The last bytes are queued even when chunksAhead_ chunks wait, so finishing never blocks on the
  // reader.
  if (!current_.empty()) chunks_.push_back(std::move(current_));
  current_.clear();
  state_ = State::finished;
  changed_.notify_all();
}

void AnswerChannel::breakOff() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!current_.empty()) chunks_.push_back(std::move(current_));
  current_.clear();
  state_ = State::brokenOff;
  changed_.notify_all();
}

bool AnswerChannel::brokenOff() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::brokenOff;
}

void AnswerChannel::fail(int httpStatus, std::string words) {
  const std::lock_guard<std::mutex> lock(mutex_);
  chunks_.clear();
  current_.clear();
  failedStatus_ = httpStatus;
  failureWords_ = std::move(words);
  state_ = State::failed;
  changed_.notify_all();
}

AnswerChannel::Start AnswerChannel::waitForStart(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (state_ == State::open) {
    if (Clock::now() >= deadline) {
      cancel = true;
      // A search that has begun is waited for until it changes the state itself.
      if (!begun_) {
        failedStatus_ = 503;
        failureWords_ = "the service is too busy: the search waited too long for a thread";
        state_ = State::failed;
        break;
      }
    }
    changed_.wait_for(lock, tick);
  }
  switch (state_) {
    case State::committed:
      return Start::streaming;
    case State::finished:
      return Start::complete;
    default:
      return Start::failed;
  }
}

bool AnswerChannel::next(std::string& chunk, Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Chunks go out before the state is looked at, so the last ones still arrive after finish or
    // breakOff.
    if (!chunks_.empty()) {
      chunk = std::move(chunks_.front());
      chunks_.pop_front();
      changed_.notify_all();
      return true;
    }
    if (state_ != State::committed) return false;
    if (Clock::now() >= deadline) cancel = true;
    changed_.wait_for(lock, tick);
  }
}

void AnswerChannel::abandon() {
  const std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  cancel = true;
  changed_.notify_all();
}

}  // namespace vesk
