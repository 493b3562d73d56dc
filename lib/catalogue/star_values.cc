/*
 * Turns the packed integers of a star record into degrees, decimal text and magnitudes, where a
 * missing magnitude is an empty optional and never a number.
 */
#include "catalogue/star_values.h"

namespace vesk {

namespace {

std::optional<int> present(std::int32_t group) {
  if (!groupPresent(group)) return std::nullopt;
  return group;
}

}  // namespace

double raDegreesOf(const StarRecord& record) {
  return static_cast<double>(record.ra) / unitsPerDegree;
}

double decDegreesOf(const StarRecord& record) {
  return static_cast<double>(static_cast<std::int64_t>(record.spd) - equatorSpd) / unitsPerDegree;
}

std::string degreesText(std::int64_t units) {
  // The sign is set aside here and put back as text, so that -1 gives "-0.0000028": 254 / 9 = 28
  // steps, padded with five zeros, keeps its minus though the whole degrees are 0.
  const std::int64_t magnitude = units < 0 ? -units : units;
  // units x 250 / 9, rounded; the remainder is never half of 9.
  const std::int64_t steps = (magnitude * 250 + 4) / 9;
  const std::string fraction = std::to_string(steps % 10000000);
  std::string text = units < 0 ? "-" : "";
  text.append(std::to_string(steps / 10000000));
  text.push_back('.');
  text.append(7 - fraction.size(), '0');
  text.append(fraction);
  return text;
}

std::optional<int> redTenths(std::int32_t magWord) {
  return present(redGroupOf(magWord));
}

std::optional<int> blueTenths(std::int32_t magWord) {
  return present(blueGroupOf(magWord));
}

std::optional<int> combinedEightieths(std::int32_t magWord) {
  const std::optional<int> red = redTenths(magWord);
  const std::optional<int> blue = blueTenths(magWord);
  // Red 100 and blue 120 give 500 + 360 = 860 eightieths, which is 10.75 magnitudes.
  if (red && blue) return 5 * *red + 3 * *blue;
  if (red) return 8 * *red;
  if (blue) return 8 * *blue;
  return std::nullopt;
}

}  // namespace vesk
