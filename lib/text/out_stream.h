#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/descriptor_io.h"
#include "text/line_buffer.h"

namespace vesk {

// Writes parts one after the other (at most 16 that are not empty) to fd, as
// writeFully does, with as few calls as the system allows; gives how many
// bytes arrived: all of them unless a write failed.
std::size_t writeAllParts(int fd, std::span<const std::string_view> parts);

// A text stream over a descriptor with a buffer of its own: lines are built in
// buffer() and ended with endLine(). The buffer goes out when flush() is
// called, after every line when the stream is line-buffered, and whenever it
// has grown large. Every write and flush reports whether all bytes arrived;
// after the first failure the stream stays failed and drops what it holds.
class OutStream {
 public:
  enum class Kind {
    stream,       // standard output, a device or a pipe: written as it is
    regularFile,  // a listing file: emptied when its first bytes go out, and
                  // cut after its last complete line when a write fails
  };

  OutStream() = default;
  // ownsFd: the stream closes the descriptor (on close() and when destroyed).
  OutStream(int fd, std::string name, Kind kind, bool lineBuffered, bool ownsFd);
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;
  OutStream(OutStream&& other) noexcept;
  OutStream& operator=(OutStream&& other) noexcept;
  ~OutStream();

  bool isOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  bool failed() const { return failed_; }
  // Bytes of complete lines that have gone out so far.
  std::int64_t bytesWritten() const { return written_; }

  // The line being built; a writer appends to it and then calls endLine.
  LineBuffer& buffer() { return buffer_; }

  // Ends the current line with a line feed.
  [[nodiscard]] bool endLine();
  // The most blocks that writeLines takes at once.
  static constexpr std::size_t maxBlocks = 16;
  // Writes out what is buffered, then the blocks in order (complete lines,
  // each with its line feed) with one write where the system takes them;
  // leaves every block empty. Reports as flush does: after a failure only
  // the complete lines that arrived count as written.
  [[nodiscard]] bool writeLines(std::span<LineBuffer* const> blocks);
  // Whether every line goes out as soon as it ends (a terminal).
  bool lineBuffered() const { return lineBuffered_; }
  // Writes out everything buffered.
  [[nodiscard]] bool flush();
  // Flushes, then closes the descriptor when the stream owns it; the stream is
  // closed afterwards either way.
  [[nodiscard]] bool close();

 private:
  void fail();
  // Writes parts one after the other (the buffer or blocks of lines).
  bool writeOut(std::span<const std::string_view> parts);

  int fd_ = -1;
  std::string name_;
  Kind kind_ = Kind::stream;
  bool lineBuffered_ = false;
  bool ownsFd_ = false;
  bool failed_ = false;
  bool emptied_ = false;
  std::int64_t written_ = 0;
  LineBuffer buffer_;
};

}  // namespace vesk
