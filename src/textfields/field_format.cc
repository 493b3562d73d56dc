/*
 * Appends numbers and text to a string as fields of a fixed width. Numbers are converted without
 * their sign first, so that the full length is known before anything is appended; one that does
 * not fit, sign included, becomes width asterisks.
 */
#include "textfields/field_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vesk {

namespace {

void appendStars(std::string& out, int width) {
  out.append(static_cast<std::size_t>(width), '*');
}

}  // namespace

void appendInteger(std::string& out, std::int64_t value, int width, int minDigits, bool plus) {
  char digits[24];
  // Negating as unsigned also works for the smallest 64-bit integer, whose magnitude 2^63 has no
  // signed form.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  const int digitCount = static_cast<int>(end - digits);
  const int signLength = (value < 0 || plus) ? 1 : 0;
  // A negative minDigits means no minimum. -7 with width 3 and minDigits 3 needs four columns, so
  // it shows as "***".
  if (signLength + digitCount > width || (minDigits >= 0 && minDigits + signLength > width)) {
    appendStars(out, width);
    return;
  }
  // Zero with a minimum of no digits is all blanks, even when plus is on.
  if (value == 0 && minDigits == 0) {
    out.append(static_cast<std::size_t>(width), ' ');
    return;
  }
  // -7 with width 5 and minDigits 2 shows two digits: two blanks, the sign, one zero, then the 7.
  const int shown = std::max(minDigits, digitCount);
  out.append(static_cast<std::size_t>(width - signLength - shown), ' ');
  if (signLength) out.push_back(value < 0 ? '-' : '+');
  out.append(static_cast<std::size_t>(shown - digitCount), '0');
  out.append(digits, end);
}

void appendFixed(std::string& out, double value, int width, int decimals, bool plus) {
  if (!std::isfinite(value)) {
    appendStars(out, width);
    return;
  }
  // Wide enough for any value that can fit a field of the notation (w <= 100);
  // a conversion that overflows it cannot fit and shows as asterisks.
  char text[192];
  const double magnitude = std::fabs(value);
  // One character of text is held back for the point added below when decimals is 0.
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    appendStars(out, width);
    return;
  }
  char* last = end;
  if (decimals == 0) *last++ = '.';  // the point is always written
  const char* first = text;
  if (decimals > 0 && text[0] == '0') ++first;  // ".50", not "0.50"
  // Decides on the rounded digits: -0.004 with two decimals has become ".00" and must not show a
  // minus.
  const bool allZero = std::all_of(first, static_cast<const char*>(last),
                                   [](char c) { return c == '0' || c == '.'; });
  const bool negative = value < 0 && !allZero;
  const int signLength = (negative || plus) ? 1 : 0;
  const int textLength = static_cast<int>(last - first);
  if (signLength + textLength > width) {
    appendStars(out, width);
    return;
  }
  // -0.5 with width 6 and two decimals has the text ".50" and a sign, which leaves two blanks in
  // front.
  out.append(static_cast<std::size_t>(width - signLength - textLength), ' ');
  if (signLength) out.push_back(negative ? '-' : '+');
  out.append(first, static_cast<std::size_t>(last - first));
}

void appendChars(std::string& out, std::string_view value, int width) {
  // Width 0 stands for no given width: the text goes out whole.
  if (width == 0) {
    out.append(value);
  } else if (value.size() < static_cast<std::size_t>(width)) {
    // Short text is set to the right: "XB" in five columns gets three blanks before it.
    out.append(static_cast<std::size_t>(width) - value.size(), ' ');
    out.append(value);
  } else {
    out.append(value.substr(0, static_cast<std::size_t>(width)));
  }
}

}  // namespace vesk
