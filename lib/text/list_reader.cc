#include "text/list_reader.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "text/decimal_number.h"

namespace vesk {

namespace {

constexpr int lineEnd = '\n';
constexpr std::string_view listFormat = "list io";
// Significant digits kept of a number; further ones only move its power of ten.
constexpr std::size_t maxDigits = 40;
constexpr std::int64_t maxExponent = 99999999;
// Repeat counts saturate far above any number of targets.
constexpr std::int64_t countCap = std::int64_t{1} << 40;

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
bool isBlank(int c) {
  return c == ' ' || c == '\t';
}

// A value as read: nothing (a null value keeps its target), a number or a text.
struct ListValue {
  enum class Kind { null, number, text };
  Kind kind = Kind::null;
  double number = 0;
  std::string text;  // at most as long as the longest character target
};

std::int64_t addDigit(std::int64_t value, int c, std::int64_t cap) {
  return std::min(value * 10 + (c - '0'), cap);
}

// The number rule. value becomes a number or a null value; repeat the count of
// an "r*" prefix (left alone without one). The character that ends the number
// stays in the input.
ReadStatus readNumber(InStream& in, ListValue& value, std::int64_t& repeat) {
  bool repeatRead = false;
  for (;;) {
    int c = in.peek();
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      in.get();
      c = in.peek();
    }
    std::string digits;
    std::int64_t power = 0;
    std::int64_t integerDigits = 0;  // significant ones, kept or not
    bool sawDigit = false;
    for (; isDigit(c); c = in.peek()) {
      in.get();
      sawDigit = true;
      if (c == '0' && digits.empty()) continue;
      ++integerDigits;
      if (digits.size() < maxDigits) {
        digits.push_back(static_cast<char>(c));
      } else {
        ++power;
      }
    }
    if (c == '*' && !repeatRead) {
      if (digits.empty() || negative || integerDigits > static_cast<std::int64_t>(maxDigits)) {
        return readBadRepetitionCount;
      }
      repeat = 0;
      for (const char d : digits) repeat = addDigit(repeat, d, countCap);
      in.get();
      repeatRead = true;
      continue;
    }
    if (c == '.') {
      in.get();
      for (c = in.peek(); isDigit(c); c = in.peek()) {
        in.get();
        sawDigit = true;
        if (c == '0' && digits.empty()) {
          --power;
        } else if (digits.size() < maxDigits) {
          digits.push_back(static_cast<char>(c));
          --power;
        }
      }
    }
    // A bare sign starts the exponent even without mantissa digits: "--1".
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (c == '+' || c == '-' || (letter && sawDigit)) {
      in.get();
      bool exponentNegative = c == '-';
      if (letter) {
        c = in.peek();
        if (c == '+' || c == '-') {
          exponentNegative = c == '-';
          in.get();
        }
      }
      c = in.peek();
      if (!isDigit(c)) return readExponentField;
      std::int64_t exponent = 0;
      for (; isDigit(c); c = in.peek()) {
        in.get();
        exponent = addDigit(exponent, c, maxExponent + 1);
      }
      if (exponent > maxExponent) return readExponentField;
      power += exponentNegative ? -exponent : exponent;
    }
    if (!sawDigit) {
      const bool null = c == ',' || c == '/' || (repeatRead && (isBlank(c) || c == lineEnd));
      if (!null) return readInvalidNumber;
      value.kind = ListValue::Kind::null;
      return readOk;
    }
    value.kind = ListValue::Kind::number;
    const double magnitude = nearestDouble(digits, power);
    value.number = negative ? -magnitude : magnitude;
    return readOk;
  }
}

// A text value being read: the whole value is consumed, but only the first
// keep characters are held.
class TextValue {
 public:
  TextValue(std::string& text, std::size_t keep) : text_(text), keep_(keep) { text_.clear(); }
  void append(int c) {
    if (text_.size() < keep_) text_.push_back(static_cast<char>(c));
  }
  void clear() { text_.clear(); }

 private:
  std::string& text_;
  std::size_t keep_;
};

bool endsUnquoted(int c) {
  return isBlank(c) || c == lineEnd || c == ',' || c == '/' || c == InStream::end;
}

// Everything up to the next closing quote, the opening quote being next in
// the input. Gives readEnd when the input ends first.
ReadStatus readQuoted(InStream& in, TextValue& text) {
  const int quote = in.get();
  for (;;) {
    const int c = in.get();
    if (c == InStream::end) return readEnd;
    if (c == lineEnd) continue;  // the value goes on at the start of the next line
    if (c == '\\' && in.peek() == lineEnd) {
      in.get();
      text.append(lineEnd);
    } else if (c == quote) {
      if (in.peek() != quote) return readOk;
      in.get();
      text.append(quote);
    } else {
      text.append(c);
    }
  }
}

void readUnquoted(InStream& in, TextValue& text) {
  while (!endsUnquoted(in.peek())) text.append(in.get());
}

// The character rule. value becomes a text (see TextValue) or a null value;
// repeat as for readNumber. Gives readEnd when the input ends inside quotes.
ReadStatus readText(InStream& in, ListValue& value, std::int64_t& repeat, std::size_t keep) {
  value.kind = ListValue::Kind::text;
  TextValue text(value.text, keep);
  int c = in.peek();
  if (isDigit(c)) {
    std::int64_t count = 0;
    for (; isDigit(c); c = in.peek()) {
      in.get();
      text.append(c);
      count = addDigit(count, c, countCap);
    }
    if (c != '*' || count == 0) {
      // The digits are the value, or begin an unquoted one ("12abc", "0*x").
      readUnquoted(in, text);
      return readOk;
    }
    in.get();
    repeat = count;
    text.clear();
    c = in.peek();
    if (endsUnquoted(c)) {
      value.kind = ListValue::Kind::null;
      return readOk;
    }
  }
  if (c == '\'' || c == '"') return readQuoted(in, text);
  readUnquoted(in, text);
  return readOk;
}

std::int32_t toInt32(double value) {
  // Truncation toward zero, saturated to the 32-bit range.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

float toFloat(double value) {
  // Beyond the largest float by half a unit in its last place or more, the
  // nearest single-precision value is an infinity.
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (std::fabs(value) >= limit) return value < 0 ? -HUGE_VALF : HUGE_VALF;
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

// A number goes only to a numeric target and a text only to a character
// target; anything else (a repeated value met by a target of the other kind)
// leaves the target as a null value would.
void store(const ReadTarget& target, const ListValue& value) {
  const bool fits = target.kind == ReadTarget::Kind::chars ? value.kind == ListValue::Kind::text
                                                           : value.kind == ListValue::Kind::number;
  if (!fits) return;
  if (target.stored != nullptr) *target.stored = true;
  switch (target.kind) {
    case ReadTarget::Kind::integer:
      *static_cast<std::int32_t*>(target.place) = toInt32(value.number);
      break;
    case ReadTarget::Kind::real:
      *static_cast<float*>(target.place) = toFloat(value.number);
      break;
    case ReadTarget::Kind::chars: {
      const std::size_t n = std::min(value.text.size(), target.length);
      std::memcpy(target.place, value.text.data(), n);
      std::memset(static_cast<char*>(target.place) + n, ' ', target.length - n);
      break;
    }
  }
}

ReadStatus skipRestOfLine(InStream& in) {
  for (;;) {
    const int c = in.get();
    if (c == lineEnd) return readOk;
    if (c == InStream::end) return readEnd;
  }
}

// Leaves the failure on the stream and, where the caller has no path for it
// and the point is a tested one, ends the run.
ReadStatus fail(InStream& in, ReadStatus status, std::string_view context, ReadPaths paths) {
  const ReadFailure failure{context, readErrorText(status), listFormat, 0};
  in.noteFailure(failure);
  if (endsRunWithout(paths, status, failure)) unrecoverable(in, failure);
  return status;
}

ReadStatus endOfInput(InStream& in, std::string_view context, ReadPaths paths) {
  return fail(in, readEnd, context, paths);
}

ReadStatus failed(InStream& in, ReadStatus status, ReadPaths paths) {
  fail(in, status, "list in", paths);
  skipRestOfLine(in);
  return status;
}

// The end of the input where no run ends: inside quotes, or while the rest
// of the last line is skipped.
ReadStatus endUntested(InStream& in) {
  return fail(in, readEnd, "", {});
}

}  // namespace

ReadStatus readList(InStream& in, std::span<const ReadTarget> targets, ReadPaths paths) {
  if (in.endMet()) return endOfInput(in, "read start", paths);
  // The flag was clear at the start, so from here on it tells that this read
  // has met the end of its input.
  std::size_t keep = 0;
  for (const ReadTarget& target : targets) {
    if (target.kind == ReadTarget::Kind::chars) keep = std::max(keep, target.length);
  }
  ListValue value;
  std::int64_t usesLeft = 0;  // of a repeated value, after the current one
  for (const ReadTarget& target : targets) {
    if (in.endMet()) return endOfInput(in, "list in", paths);
    if (usesLeft > 0) {
      --usesLeft;
    } else {
      int c = in.peek();
      while (isBlank(c) || c == lineEnd) {
        in.get();
        c = in.peek();
      }
      if (c == InStream::end) return endOfInput(in, "list in", paths);
      if (c == ',') {
        in.get();
        continue;
      }
      if (c == '/') break;
      std::int64_t repeat = 1;
      const ReadStatus status = target.kind == ReadTarget::Kind::chars
                                    ? readText(in, value, repeat, keep)
                                    : readNumber(in, value, repeat);
      if (status == readEnd) return endUntested(in);  // inside quotes
      if (status != readOk) return failed(in, status, paths);
      usesLeft = repeat - 1;
    }
    if (usesLeft == 0) {
      while (isBlank(in.peek())) in.get();
      if (in.peek() == ',') in.get();
    }
    if (in.readErrorMet()) return failed(in, readStreamError, paths);
    store(target, value);
  }
  if (in.endMet()) return readOk;
  return skipRestOfLine(in) == readOk ? readOk : endUntested(in);
}

}  // namespace vesk
