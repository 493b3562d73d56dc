// Any bytes as a right ascension, a declination and an angle: each reading
// either refuses the text or gives a value inside its range, and a text that
// is accepted gives the bits that vesk's own reading of its colon form gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sky/hms.h"
#include "sky/position_text.h"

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
      vesk::fuzz::check(ra.hours >= 0 && ra.hours < 24 && ra.degrees >= 0 && ra.degrees < 360,
                        "an accepted right ascension lies outside 0 to 24 hours");
      const double read = vesk::hms(ra.veskText);
      vesk::fuzz::check(sameBits(read, ra.hours) || sameBits(read, ra.degrees),
                        "an accepted right ascension differs from vesk's reading");
    }
  }
  const vesk::Declination dec = vesk::readDeclination(text);
  if (dec.problem == vesk::TextProblem::none) {
    vesk::fuzz::check(dec.degrees >= -90 && dec.degrees <= 90,
                      "an accepted declination lies outside -90 to 90 degrees");
    vesk::fuzz::check(sameBits(vesk::hms(dec.veskText), dec.degrees),
                      "an accepted declination differs from vesk's reading");
  }
  const vesk::Angle angle = vesk::readAngle(text);
  vesk::fuzz::check(
      angle.problem != vesk::TextProblem::none || (angle.degrees > 0 && angle.degrees <= 180),
      "an accepted angle lies outside 0 to 180 degrees");
  return 0;
}
