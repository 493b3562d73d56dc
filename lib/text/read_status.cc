/*
 * Words the outcome of a failed read and ends the run with it. The form that takes a stream only
 * picks out its unit and name; the other builds the whole text and hands it to endRun, which
 * throws.
 */
#include "text/read_status.h"

#include <string>

#include "text/run_end.h"

namespace vesk {

std::string_view readErrorText(ReadStatus status) {
  switch (status) {
    case readBadRepetitionCount:
      return "bad repetition count";
    case readExponentField:
      return "exponent field";
    case readInvalidNumber:
      return "invalid number";
    case readUnexpectedCharacter:
      return "read unexpected character";
    case readStreamError:
      return "read error";
    case readWrongTarget:
      return "item and target of different kinds";
    // Covers readOk as well as readEnd, so ask for a text after a failure has been seen.
    default:
      return "end of file";
  }
}

void unrecoverable(const InStream& stream, const ReadFailure& failure) {
  unrecoverable(stream.unit(), stream.name(), failure);
}

void unrecoverable(int unit, std::string_view name, const ReadFailure& failure) {
  std::string text;
  text.append(failure.context).append(": ").append(failure.what).append("\n");
  text.append("apparent state: unit ").append(std::to_string(unit)).append(" ");
  // Unit 5 with no name gives "unit 5 (unnamed)".
  if (name.empty()) {
    text.append("(unnamed)");
  } else {
    text.append("named ").append(name);
  }
  text.append("\nlast format: ").append(failure.lastFormat).append("\n");
  text.append("lately reading sequential formatted external IO\n");
  text.append("Abort!\n");
  endRun(1, EndChannel::errorStream, std::move(text));
}

}  // namespace vesk
