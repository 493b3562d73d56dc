/*
 * Turns the problem found by a reader into a message that quotes the text as it was given. An
 * empty result means there is nothing to report, and angleWords also reports an angle that was
 * read well but came without a unit.
 */
#include "sky/position_words.h"

namespace vesk {

namespace {

// Begins with a blank because it is appended straight to a sentence.
constexpr std::string_view angleHint = " (write 30m, 0.5d or 45s)";

std::string inQuotes(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

std::string rightAscensionWords(std::string_view text, const RightAscension& ra) {
  switch (ra.problem) {
    case TextProblem::none:
      return {};
    case TextProblem::outOfRange:
      return inQuotes(text) + " is out of range (0h <= RA < 24h, minutes and seconds below 60)";
    // Problems that do not belong to a right ascension also end in the general message below.
    default:
      break;
  }
  return inQuotes(text) + " is not a right ascension (write 18:36:56.3, 18h36m56.3s or 279.2346d)";
}

std::string declinationWords(std::string_view text, const Declination& dec) {
  switch (dec.problem) {
    case TextProblem::none:
      return {};
    case TextProblem::outOfRange:
      return inQuotes(text) +
             " is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)";
    default:
      break;
  }
  return inQuotes(text) + " is not a declination (write +38:47:01, 38d47m01s or 38.7836)";
}

std::string angleWords(std::string_view text, const Angle& angle) {
  switch (angle.problem) {
    case TextProblem::none:
      // Leaves the switch instead of returning, because the unit still has to be checked.
      break;
    case TextProblem::notPositive:
      return inQuotes(text) + " is not above 0" + std::string(angleHint);
    case TextProblem::tooLarge:
      return inQuotes(text) + " is above 180 degrees";
    default:
      return inQuotes(text) + " is not an angle" + std::string(angleHint);
  }
  // 5 could be degrees, arcminutes or arcseconds.
  if (!angle.unitGiven) return inQuotes(text) + " has no unit (write 5s, 30m or 0.5d)";
  return {};
}

}  // namespace vesk
