#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/in_stream.h"
#include "text/text_field.h"

namespace vesk {

// The outcome of every read: 0 success, positive an error, -1 end of input.
// Callers test only the sign.
enum ReadStatus : int {
  readOk = 0,
  readEnd = -1,
  readBadRepetitionCount = 1,   // free-format "r*" with no proper count
  readExponentField = 2,        // free-format exponent without digits, or too large
  readInvalidNumber = 3,        // free-format number without digits
  readUnexpectedCharacter = 4,  // fixed-field integer with a character that is not allowed
  readStreamError = 5,          // the stream reported a read error after a value
  readWrongTarget = 6,          // a layout item given a target of another kind (a caller's mistake)
};

// What a caller provides for a failed read. A read that fails with an error
// where there is no error path, or with end of input at a tested point where
// there is no end path, does not return: it ends the run with the
// unrecoverable diagnostic. A caller with an error path but no end path gets
// every nonzero status on its error path.
struct ReadPaths {
  bool error = false;
  bool end = false;
};

// One target of a read: a signed 32-bit integer, a single-precision real or a
// character value of fixed length. A read stores into its targets only.
struct ReadTarget {
  enum class Kind { integer, real, chars };
  Kind kind;
  void* place;
  std::size_t length;      // characters, for a character target
  bool* stored = nullptr;  // when set, becomes true as a value (not a null one) is stored

  static ReadTarget of(std::int32_t& value) { return {Kind::integer, &value, 0}; }
  static ReadTarget of(float& value) { return {Kind::real, &value, 0}; }
  template <std::size_t N>
  static ReadTarget of(TextField<N>& value) {
    return {Kind::chars, value.chars.data(), N};
  }
};

// The text of a read error for the diagnostic ("read unexpected character");
// "end of file" for the end of input.
std::string_view readErrorText(ReadStatus status);

// Whether a read that failed with status and failure would have ended the
// run for a caller with paths: the failure lies at a tested point and the
// caller has no path for it.
inline bool endsRunWithout(ReadPaths paths, ReadStatus status, const ReadFailure& failure) {
  const bool hasPath = status == readEnd ? paths.end : paths.error;
  return !hasPath && !failure.context.empty();
}

// Ends the run with exit status 1 and the unrecoverable diagnostic on the
// error stream: "<context>: <what>", the stream's unit and name, the last
// layout (or "list io"), the closing two lines. failure.context is "read
// start", "fmt" or "list in"; failure.what is "end of file" or a read
// error's text.
[[noreturn]] void unrecoverable(const InStream& stream, const ReadFailure& failure);
// The same for a stream that is gone: its unit and the name it was opened
// under (empty for standard input).
[[noreturn]] void unrecoverable(int unit, std::string_view name, const ReadFailure& failure);

}  // namespace vesk
