#pragma once

#include <string>
#include <vector>

#include "text/read_failure.h"

namespace vesk {

// A text input over a descriptor (standard input, or a file the stream opens
// itself), read through a buffer of its own, character by character:
// - a carriage return is dropped and the character after it is delivered
//   unchanged, even a second carriage return (CR LF reads like LF);
// - a Ctrl-Z (code 26) ends the input as if the file ended there;
// - a read error counts as the end of the input and is remembered.
// The end-of-input flag is set by the first request that meets the end and is
// never cleared; after it every request gives `end`.
class InStream {
 public:
  static constexpr int end = -1;

  InStream() = default;
  // A stream on an open descriptor that it does not own (standard input).
  InStream(int fd, int unit, std::string name);
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;
  InStream(InStream&& other) noexcept;
  InStream& operator=(InStream&& other) noexcept;
  ~InStream();

  // Opens path for reading; isOpen() tells whether that worked. The stream
  // closes the file when destroyed.
  static InStream openFile(const std::string& path, int unit);
  // A stream over bytes already read from the file named name: their end is
  // the end of the input, or, with readError, a read error met there.
  static InStream ofBytes(std::string bytes, int unit, std::string name, bool readError = false);

  bool isOpen() const { return fd_ >= 0 || inMemory_; }
  // The next character (0 to 255) or `end`; peek leaves it in the input.
  int get();
  int peek();

  bool endMet() const { return endMet_; }
  bool readErrorMet() const { return readError_; }

  // For the unrecoverable diagnostic: the channel number and the file name as
  // it was opened (empty for standard input).
  int unit() const { return unit_; }
  const std::string& name() const { return name_; }

  // The failure of the latest read of this stream, when that read failed
  // (set by the readers, not by get or peek).
  const ReadFailure& lastFailure() const { return lastFailure_; }
  void noteFailure(const ReadFailure& failure) { lastFailure_ = failure; }

 private:
  int rawGet();
  int deliver();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool inMemory_ = false;    // the buffer holds the whole input
  bool errorAtEnd_ = false;  // and a read error follows it
  int unit_ = 0;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool endMet_ = false;
  bool readError_ = false;
  int peeked_ = -2;  // -2: nothing peeked
  ReadFailure lastFailure_;
};

}  // namespace vesk
