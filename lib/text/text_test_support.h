#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/scratch.h"
#include "text/in_stream.h"
#include "text/layout.h"
#include "text/layout_reader.h"
#include "text/layout_writer.h"
#include "text/list_reader.h"
#include "text/read_status.h"
#include "text/run_end.h"

namespace vesk {

// A stream over a fixed text, as a file with channel unit and name would give
// it (an empty name stands for standard input). The text sits in an unlinked
// temporary file that this object owns and closes.
class TextInput {
 public:
  explicit TextInput(std::string_view text, int unit = 11, std::string name = "vesk.cfg");
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();

  InStream& stream() { return stream_; }

 private:
  int fd_;
  InStream stream_;
};

// The line that formatLine writes, without its line feed.
template <typename... Values>
std::string lineOf(const Layout& layout, const Values&... values) {
  std::string line = formatLine(layout, values...);
  line.pop_back();
  return line;
}

// -1, 0 or 1: callers of a read look only at the sign of its status.
inline int signOf(ReadStatus status) {
  return status < 0 ? -1 : (status > 0 ? 1 : 0);
}

// A free-format read or a layout read into the given values, in order.
template <typename... Values>
ReadStatus readValues(InStream& stream, ReadPaths paths, Values&... values) {
  if constexpr (sizeof...(Values) == 0) {
    return readList(stream, {}, paths);
  } else {
    const ReadTarget targets[] = {ReadTarget::of(values)...};
    return readList(stream, targets, paths);
  }
}
template <typename... Values>
ReadStatus readLine(InStream& stream, const Layout& layout, ReadPaths paths, Values&... values) {
  const ReadTarget targets[] = {ReadTarget::of(values)...};
  return readLayout(stream, layout, targets, paths);
}

// Runs call and gives the run ending it threw, or nothing when it returned.
std::optional<RunEnd> runEndOf(const std::function<void()>& call);

// The five lines of an unrecoverable read diagnostic: its first line ("fmt:
// end of file"), the unit as "11 named vesk.cfg" or "5 (unnamed)", and the
// last layout ("(5X,2I12)", or "list io").
std::string diagnosticText(const std::string& first, const std::string& unit,
                           const std::string& format);

// Checks that a run ended with exit status 1 and exactly want on the error
// stream (an unrecoverable diagnostic).
void expectDiagnostic(const std::optional<RunEnd>& end, const std::string& want);

}  // namespace vesk
