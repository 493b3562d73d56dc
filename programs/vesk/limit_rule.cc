#include "vesk/limit_rule.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

#include "text/decimal_number.h"

namespace vesk {

namespace {

constexpr std::size_t keptDigits = 40;
// Far beyond any double, so that saturating the exponent changes no value
// while the sums below stay well inside an int.
constexpr int exponentCap = 100000;

// What peek gives at the end of the number; every character of the field,
// a NUL included, is something else.
constexpr int endOfNumber = -1;

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // The next character that is not a blank, or endOfNumber at the end of the
  // field and at a comma, which ends the number.
  int peek() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] == ',') return endOfNumber;
    return static_cast<unsigned char>(text_[pos_]);
  }
  void next() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool readLimit(std::string_view field, float& value) {
  Cursor in(field);
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.next();
  }

  std::string digits;  // significant digits, the first one nonzero
  int scale = 0;       // the value is digits x 10^scale
  while (isDigit(in.peek())) {
    const char c = static_cast<char>(in.peek());
    in.next();
    if (digits.empty() && c == '0') continue;
    if (digits.size() < keptDigits) {
      digits.push_back(c);
    } else {
      ++scale;
    }
  }
  if (in.peek() == '.') {
    in.next();
    while (isDigit(in.peek())) {
      const char c = static_cast<char>(in.peek());
      in.next();
      if (digits.size() >= keptDigits) continue;
      --scale;
      if (!digits.empty() || c != '0') digits.push_back(c);
    }
  }

  const int marker = in.peek();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd' || marker == '+' ||
      marker == '-') {
    if (marker != '+' && marker != '-') in.next();
    bool exponentNegative = false;
    if (in.peek() == '+' || in.peek() == '-') {
      exponentNegative = in.peek() == '-';
      in.next();
    }
    if (!isDigit(in.peek())) return false;
    int exponent = 0;
    while (isDigit(in.peek())) {
      if (exponent < exponentCap) exponent = exponent * 10 + (in.peek() - '0');
      in.next();
    }
    scale += exponentNegative ? -exponent : exponent;
  }
  if (in.peek() != endOfNumber) return false;

  const double magnitude = nearestDouble(digits, scale);
  value = static_cast<float>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace vesk
