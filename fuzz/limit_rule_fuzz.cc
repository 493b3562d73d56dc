// The limit rule of the fourth argument on arbitrary 64-character fields,
// compared with a model of the rule: blanks are ignored wherever they stand, a
// comma ends the number, and what is left must be a sign, digits, a point and
// digits, and an exponent (a letter E, e, D or d with an optional sign, or a
// sign alone, then digits), each part optional but the exponent's digits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "vesk/limit_rule.h"

namespace vesk::fuzz {
namespace {

constexpr std::size_t keptDigits = 40;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value the rule gives for field, or false when it breaks the rule.
bool modelLimit(std::string_view field, float& value) {
  std::string text;
  for (const char c : field.substr(0, field.find(','))) {
    if (c != ' ') text.push_back(c);
  }
  std::size_t p = 0;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  std::string digits;  // significant digits, leading zeros dropped
  long scale = 0;
  for (; p < text.size() && isDigit(text[p]); ++p) {
    if (digits.empty() && text[p] == '0') continue;
    if (digits.size() < keptDigits) {
      digits.push_back(text[p]);
    } else {
      ++scale;
    }
  }
  if (p < text.size() && text[p] == '.') {
    for (++p; p < text.size() && isDigit(text[p]); ++p) {
      if (digits.size() >= keptDigits) continue;
      --scale;
      if (!digits.empty() || text[p] != '0') digits.push_back(text[p]);
    }
  }
  if (p < text.size()) {
    const char marker = text[p];
    const bool letter = marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd';
    if (!letter && marker != '+' && marker != '-') return false;
    if (letter) ++p;
    bool exponentNegative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) exponentNegative = text[p++] == '-';
    if (p == text.size() || !isDigit(text[p])) return false;
    long exponent = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
      exponent = std::min(exponent * 10 + (text[p] - '0'), 10000000L);
    }
    if (p != text.size()) return false;
    scale += exponentNegative ? -exponent : exponent;
  }
  double magnitude = 0;
  if (!digits.empty()) {
    magnitude = std::strtod((digits + "e" + std::to_string(scale)).c_str(), nullptr);
  }
  value = static_cast<float>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace
}  // namespace vesk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk::fuzz;
  // The argument field: its first 64 characters, blank-filled.
  std::string field(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
  field.resize(64, ' ');
  struct {
    unsigned char before[16];
    float value;
    unsigned char after[16];
  } guarded;
  std::memset(&guarded, 0xC3, sizeof guarded);
  const float untouched = guarded.value;
  float want = untouched;
  const bool wantRead = modelLimit(field, want);
  const bool read = vesk::readLimit(field, guarded.value);
  for (const unsigned char b : guarded.before) check(b == 0xC3, "readLimit wrote before its value");
  for (const unsigned char b : guarded.after) check(b == 0xC3, "readLimit wrote after its value");
  check(read == wantRead,
        "readLimit gives " + std::string(read ? "true" : "false") + " for '" + field + "'");
  check(std::memcmp(&guarded.value, &want, sizeof want) == 0,
        "readLimit value " + std::to_string(guarded.value) + ", model " + std::to_string(want) +
            " for '" + field + "'");
  return 0;
}
