#include "text/layout_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace vesk {

namespace {

constexpr int lineEnd = '\n';

// The characters of the current line, one per request. The line end is
// consumed once and then delivered again and again, so an item that runs past
// it takes nothing from the next line.
class LineSource {
 public:
  explicit LineSource(InStream& stream) : stream_(stream) {}

  // A character, lineEnd, or InStream::end when the input ends inside the line.
  int next() {
    if (atLineEnd_) return lineEnd;
    const int c = stream_.get();
    if (c == InStream::end) return c;
    ++position_;
    if (c == lineEnd) atLineEnd_ = true;
    return c;
  }

  // Takes n characters; false when the input ended first.
  bool skip(int n) {
    for (int i = 0; i < n; ++i) {
      if (next() == InStream::end) return false;
    }
    return true;
  }

  int position() const { return position_; }

  // Through the line end: readOk, or readEnd when the input ends first.
  ReadStatus finishLine() {
    while (!atLineEnd_) {
      if (next() == InStream::end) return readEnd;
    }
    return readOk;
  }

 private:
  InStream& stream_;
  bool atLineEnd_ = false;
  int position_ = 0;  // requests answered within the line, line ends included
};

// Saturates to the signed 32-bit range.
std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The fixed-field integer rule over the characters taken for the field:
// leading blanks, an optional sign, digits with blanks among them ignored.
// Stores what was read before any other character; false for that character.
bool storeInteger(std::string_view field, std::int32_t& target) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  // One past the 32-bit range is enough to saturate either way.
  constexpr std::int64_t cap = std::int64_t{INT32_MAX} + 1;
  std::int64_t magnitude = 0;
  bool clean = true;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') {
      clean = false;
      break;
    }
    magnitude = std::min(magnitude * 10 + (c - '0'), cap);
  }
  target = clampToInt32(negative ? -magnitude : magnitude);
  return clean;
}

// What stopped a read in the middle of the layout.
enum class Stop { none, endOfInput, badCharacter, wrongTarget };

Stop readInteger(LineSource& line, int width, std::int32_t& target) {
  std::string field;
  for (int i = 0; i < width; ++i) {
    const int c = line.next();
    if (c == InStream::end) return Stop::endOfInput;
    if (c == lineEnd || c == ',') break;  // a comma ends the field and is used up
    field.push_back(static_cast<char>(c));
  }
  return storeInteger(field, target) ? Stop::none : Stop::badCharacter;
}

// Aw into a target of length L: w characters, line ends read as blanks; the
// last L of them when w is at least L, else the w of them blank-filled.
Stop readChars(LineSource& line, int width, const ReadTarget& target) {
  const std::size_t length = target.length;
  const std::size_t taken = width == 0 ? length : static_cast<std::size_t>(width);
  std::string text;
  text.reserve(taken);
  for (std::size_t i = 0; i < taken; ++i) {
    const int c = line.next();
    if (c == InStream::end) return Stop::endOfInput;
    text.push_back(c == lineEnd ? ' ' : static_cast<char>(c));
  }
  char* place = static_cast<char*>(target.place);
  if (taken >= length) {
    std::memcpy(place, text.data() + (taken - length), length);
  } else {
    std::memcpy(place, text.data(), taken);
    std::memset(place + taken, ' ', length - taken);
  }
  return Stop::none;
}

Stop readValue(LineSource& line, const LayoutItem& item, const ReadTarget& target) {
  Stop stop = Stop::none;
  if (item.kind == ItemKind::integer && target.kind == ReadTarget::Kind::integer) {
    stop = readInteger(line, item.width, *static_cast<std::int32_t*>(target.place));
  } else if (item.kind == ItemKind::chars && target.kind == ReadTarget::Kind::chars) {
    stop = readChars(line, item.width, target);
  } else {
    return Stop::wrongTarget;
  }
  // A bad character comes after the value so far has been stored.
  if (stop != Stop::endOfInput && target.stored != nullptr) *target.stored = true;
  return stop;
}

// Everything but a value item: moves along the line, taking characters.
Stop readOther(LineSource& line, const Layout& layout, const LayoutItem& item) {
  int count = 0;
  if (item.kind == ItemKind::skip) count = item.width;
  if (item.kind == ItemKind::tab) count = item.width - 1 - line.position();
  if (item.kind == ItemKind::literal) count = static_cast<int>(layout.literal(item).size());
  return line.skip(count) ? Stop::none : Stop::endOfInput;
}

}  // namespace

ReadStatus readLayout(InStream& stream, const Layout& layout, std::span<const ReadTarget> targets,
                      ReadPaths paths) {
  // Every failure is left on the stream; one without its path ends the run.
  const auto fail = [&](ReadStatus status, std::string_view context, int column) {
    const ReadFailure failure{context, readErrorText(status), layout.source(), column};
    stream.noteFailure(failure);
    if (endsRunWithout(paths, status, failure)) unrecoverable(stream, failure);
    return status;
  };
  if (stream.endMet()) return fail(readEnd, "read start", 0);
  LineSource line(stream);
  std::size_t next = 0;
  Stop stop = Stop::none;
  for (int i = 0; i < layout.size() && stop == Stop::none; ++i) {
    const LayoutItem& item = layout[i];
    if (item.takesValue()) {
      // The walk stops at the first value item that has no target left.
      if (next == targets.size()) break;
      stop = readValue(line, item, targets[next++]);
    } else {
      stop = readOther(line, layout, item);
    }
  }
  if (stop == Stop::endOfInput) return fail(readEnd, "fmt", line.position());
  if (stop == Stop::badCharacter || stop == Stop::wrongTarget) {
    const ReadStatus status =
        stop == Stop::badCharacter ? readUnexpectedCharacter : readWrongTarget;
    fail(status, "fmt", line.position());
    line.finishLine();
    return status;
  }
  // A last line without a line end: the flag is now set and the next read of
  // the stream fails at its start, but this one reports it as a plain status.
  if (line.finishLine() == readEnd) return fail(readEnd, "", line.position());
  return readOk;
}

}  // namespace vesk
