#pragma once

#include <string>
#include <string_view>

#include "tableout/table_writer.h"

struct z_stream_s;

namespace vesk {

// A table gzip-compressed (zlib, in the gzip format that gzip, astropy and
// every table tool read) on its way to out: the bytes written are
// compressed as they come. For a writer that writes its file by name
// (FITS), the table goes first whole into an unnamed temporary file in
// TMPDIR (else /tmp), which finish then compresses into out; nothing of it
// stays behind however the run ends. Failures are handed to out
// (TextSink::fail), which reports them in place of success.
class GzipOutput : public TextSink {
 public:
  // byName: a writer that needs filePath (needsRegularFile).
  GzipOutput(TextSink& out, bool byName);
  ~GzipOutput() override;
  GzipOutput(const GzipOutput&) = delete;
  GzipOutput& operator=(const GzipOutput&) = delete;

  // Gets the temporary file ready (byName only): an empty text, else the
  // cause in words ("cannot make a temporary file in DIR (CAUSE)").
  std::string prepare();
  // When the temporary file had to be made with a name that then could not
  // be removed: "cannot remove the temporary file PATH (CAUSE)", for the
  // caller to say, since the file stays behind; else empty.
  const std::string& leftBehind() const { return leftBehind_; }

  void write(std::string_view text) override;
  // byName: the temporary file, as a name that opens it; else empty.
  std::string filePath() const override;
  void fail(const std::string& cause) override;

  // Compresses what is left (byName: the whole temporary file) and ends the
  // stream. Once, after the table's end.
  void finish();

 private:
  // Compresses bytes into out, flushing all at the end.
  void deflateInto(const char* bytes, std::size_t count, bool last);

  TextSink& out_;
  bool byName_;
  int fd_ = -1;  // byName: the temporary file
  std::string directory_;
  std::string leftBehind_;
  z_stream_s* stream_ = nullptr;
  bool failed_ = false;
  std::string buffer_;
};

}  // namespace vesk
