#include "sky/hms.h"

#include <array>

namespace vesk {

// Everything stays in plain double, operation by operation, so that a value
// comes out the same to the last bit with every compiler.
double hms(std::string_view text) {
  std::array<double, 3> fields{0.0, 0.0, 0.0};
  std::size_t index = 0;
  bool fraction = false;
  double place = 0.0;
  double sign = 1.0;

  for (const char c : text) {
    switch (c) {
      case '-':
      case 'e':
      case 'E':
      case 's':
      case 'S':
        sign = -1.0;
        break;
      case '+':
      case 'w':
      case 'W':
      case 'n':
      case 'N':
        sign = 1.0;
        break;
      case ':':
      case ',':
      case ' ':
        ++index;
        fraction = false;
        break;
      case '.':
        fraction = true;
        place = 1.0;
        break;
      default:
        if (c >= '0' && c <= '9') {
          const double digit = c - '0';
          if (fraction) {
            place = place * 0.1;
            fields[index] = fields[index] + digit * place;
          } else {
            fields[index] = fields[index] * 10.0 + digit;
          }
        }
        break;
    }
    if (index >= fields.size()) break;  // the third separator ends the text
  }
  return sign * ((fields[0] + fields[1] / 60.0) + fields[2] / 3600.0);
}

}  // namespace vesk
