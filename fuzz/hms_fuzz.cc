// The sexagesimal parser on arbitrary texts, compared bit for bit with a
// model that first cuts the text into its three fields and the sign, then
// values each field by the digit rule.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sky/hms.h"

namespace vesk::fuzz {
namespace {

bool isSeparator(char c) {
  return c == ':' || c == ',' || c == ' ';
}

double fieldValue(std::string_view field) {
  double value = 0.0;
  bool fraction = false;
  double place = 0.0;
  for (const char c : field) {
    if (c == '.') {
      fraction = true;
      place = 1.0;
    } else if (c >= '0' && c <= '9') {
      const double digit = c - '0';
      if (fraction) {
        place = place * 0.1;
        value = value + digit * place;
      } else {
        value = value * 10.0 + digit;
      }
    }
  }
  return value;
}

double modelHms(std::string_view text) {
  std::string_view fields[3];
  double sign = 1.0;
  std::size_t index = 0;
  std::size_t start = 0;
  std::size_t p = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '-' || c == 'e' || c == 'E' || c == 's' || c == 'S') sign = -1.0;
    if (c == '+' || c == 'w' || c == 'W' || c == 'n' || c == 'N') sign = 1.0;
    if (isSeparator(c)) {
      fields[index] = text.substr(start, p - start);
      start = p + 1;
      if (++index == 3) break;
    }
  }
  if (index < 3) fields[index] = text.substr(start, p - start);
  return sign *
         ((fieldValue(fields[0]) + fieldValue(fields[1]) / 60.0) + fieldValue(fields[2]) / 3600.0);
}

}  // namespace
}  // namespace vesk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk::fuzz;
  // A copy of exactly the text's length, so that a read past it is caught.
  const std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
  std::memcpy(text.get(), data, size);
  const std::string_view view(text.get(), size);
  const double got = vesk::hms(view);
  const double want = modelHms(view);
  check(std::memcmp(&got, &want, sizeof got) == 0,
        "hms gives " + std::to_string(got) + ", model " + std::to_string(want));
  return 0;
}
