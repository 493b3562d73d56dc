#pragma once

#include <string>
#include <string_view>

#include "serve/answer_channel.h"
#include "tableout/table_writer.h"

namespace vesk {

// A file of the service's own in the temporary directory (TMPDIR, else
// /tmp), named by the service and never by a request: made empty, and
// removed with the object.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the file; gives an empty text, or the cause in words ("cannot
  // make a temporary file in /tmp (No space left on device)").
  std::string make();
  // Appends bytes (the file must be made); false when a write fails.
  bool append(std::string_view bytes);
  // Closes it for writing.
  void close();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Where a table's bytes go: the channel, or for FITS, whose writer writes a
// file by name, a scratch file that is sent once the table is complete.
class ChannelSink : public TextSink {
 public:
  explicit ChannelSink(AnswerChannel& channel) : channel_(channel) {}

  void write(std::string_view text) override {
    if (!gone_) gone_ = !channel_.write(text);
  }
  std::string filePath() const override { return file_.path(); }
  void fail(const std::string& cause) override { failure_ = cause; }

  // Makes the scratch file of a FITS table: empty, or the cause.
  std::string makeFile();
  // Sends the scratch file's bytes into the channel.
  void sendFile();

  // Whether the client has gone (the channel refuses what is written).
  bool gone() const { return gone_; }
  // A writer's failure, or the scratch file's; empty when none.
  const std::string& failure() const { return failure_; }

 private:
  AnswerChannel& channel_;
  ScratchFile file_;
  bool gone_ = false;
  std::string failure_;
};

}  // namespace vesk
