// Any bytes as a right ascension, a declination and an angle: each reading
// either refuses the text or gives a value inside its range, and a text that
// is accepted gives the bits that vesk's own reading of its colon form gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "position_text.h"
#include "query/hms.h"

namespace {

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the text's length, so that a read past it is caught.
  const std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
  std::memcpy(copy.get(), data, size);
  const std::string_view text(copy.get(), size);

  for (const bool plainIsDegrees : {false, true}) {
    const vesk::RightAscension ra = vesk::readRightAscension(text, plainIsDegrees);
    if (ra.problem == vesk::TextProblem::none) {
      if (!(ra.hours >= 0 && ra.hours < 24 && ra.degrees >= 0 && ra.degrees < 360)) std::abort();
      const double read = vesk::hms(ra.veskText);
      if (!sameBits(read, ra.hours) && !sameBits(read, ra.degrees)) std::abort();
    }
  }
  const vesk::Declination dec = vesk::readDeclination(text);
  if (dec.problem == vesk::TextProblem::none) {
    if (!(dec.degrees >= -90 && dec.degrees <= 90)) std::abort();
    if (!sameBits(vesk::hms(dec.veskText), dec.degrees)) std::abort();
  }
  const vesk::Angle angle = vesk::readAngle(text);
  if (angle.problem == vesk::TextProblem::none && !(angle.degrees > 0 && angle.degrees <= 180)) {
    std::abort();
  }
  return 0;
}
