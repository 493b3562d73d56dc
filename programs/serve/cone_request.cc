/*
 * Turns a request's decoded name and value pairs into a ConeRequest, or into the words of one
 * problem. A first pass files each known value in a slot indexed by Name and echoes it; the slots
 * are then read in a fixed order, whatever order the client used. Reading goes on after a problem,
 * but only the first is kept, so the request returned is to be used only when problem.none().
 */
#include "serve/cone_request.h"

#include <charconv>
#include <cmath>

#include "cli/choices.h"

namespace vesk {

namespace {

// Changes only ASCII a to z, whatever the locale; other bytes pass unchanged.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Cuts by bytes: 50 nines become 40 and "...", while a text of exactly 40 is shown whole.
std::string quoted(std::string_view text) {
  // A value is shown as it came, cut short: it is the client's own text.
  constexpr std::size_t longest = 40;
  std::string shown(text.substr(0, longest));
  if (text.size() > longest) shown += "...";
  return "'" + shown + "'";
}

// The parameters the service reads, in the order their problems are told.
enum class Name { ra, dec, sr, verb, maxRec, responseFormat, magLimit, band, sort };
// Indexed by the value of Name, so both lists must keep the same order: Name::maxRec is 4, and
// names[4] is "MAXREC".
constexpr std::string_view names[] = {
    "RA", "DEC", "SR", "VERB", "MAXREC", "RESPONSEFORMAT", "MAG_LIMIT", "BAND", "SORT"};
constexpr std::size_t nameCount = std::size(names);

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// May write value even when it returns false ("12abc" leaves 12 there), so callers use it only on
// true.
bool readDecimal(std::string_view text, double& value) {
  // from_chars takes a leading '-' but no '+', so the plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars takes "inf" and "nan", which are no degrees.
  return read.ec == std::errc() && read.ptr == end && std::isfinite(value);
}

std::vector<Column> verbColumns(int verb) {
  if (verb == 1) return {Column::id, Column::ra, Column::dec};
  if (verb == 2) {
    return {Column::id,      Column::ra,          Column::dec, Column::magRed,
            Column::magBlue, Column::magCombined, Column::dist};
  }
  // Any verb but 1 and 2 ends here; readConeRequest lets only 3 through.
  return defaultStarColumns();
}

ConeRequest readConeRequest(const RequestParameters& parameters, const ConeLimits& limits,
                            RequestProblem& problem) {
  problem = {};
  ConeRequest request;
  // Stays as it is when MAXREC is absent or above the limit.
  request.maxRec = limits.maxRows;
  std::optional<std::string> given[nameCount];
  for (const auto& [name, value] : parameters) {
    for (std::size_t i = 0; i < nameCount; ++i) {
      if (!sameName(name, names[i])) continue;
      // An empty value fills its slot too, so "RA=" is given, not missing. A repeat ends the
      // reading at once, even with an equal value, and so is told before any other problem.
      if (given[i]) {
        problem.words = std::string(names[i]) + " is given more than once";
        return request;
      }
      given[i] = value;
      request.echoed.emplace_back(names[i], value);
    }
  }
  // Later problems are dropped, which makes the order of the checks below the order of telling.
  const auto fail = [&](Name name, const std::string& what) {
    if (problem.none()) problem.words = std::string(names[static_cast<int>(name)]) + what;
  };
  const auto text = [&](Name name) -> const std::optional<std::string>& {
    return given[static_cast<int>(name)];
  };
  const auto degreesOf = [&](Name name, double least, double most, const char* range,
                             double& degrees) {
    const std::optional<std::string>& value = text(name);
    if (!value) return fail(name, " is missing");
    if (!readDecimal(*value, degrees)) {
      return fail(name, ": " + quoted(*value) + " is not a number of degrees (write 12.5)");
    }
    if (degrees < least || degrees > most) {
      fail(name, ": " + quoted(*value) + " is out of range (" + range + ")");
    }
  };
  degreesOf(Name::ra, 0, 360, "0 to 360 degrees", request.raDeg);
  // Done after the range check, so that 360 is accepted and raDeg still stays below 360.
  if (request.raDeg == 360) request.raDeg = 0;
  degreesOf(Name::dec, -90, 90, "-90 to 90 degrees", request.decDeg);
  double sr = 0;
  degreesOf(Name::sr, 0, 180, "0 to 180 degrees", sr);
  // Two limits apply: with a service limit of 10, "10.5" passes 0 to 180 and fails here. With no
  // problem so far SR must have been given, so its slot can be dereferenced.
  if (problem.none() && sr > limits.maxRadiusDeg) {
    char most[32];
    const auto written = std::to_chars(most, most + sizeof most, limits.maxRadiusDeg);
    fail(Name::sr, ": " + quoted(*text(Name::sr)) + " is more than this service's " +
                       std::string(most, written.ptr) + " degrees");
  }
  request.srDeg = sr;
  if (const std::optional<std::string>& value = text(Name::verb)) {
    if (*value == "1" || *value == "2" || *value == "3") {
      request.verb = (*value)[0] - '0';
    } else {
      fail(Name::verb, ": " + quoted(*value) + " is not 1, 2 or 3");
    }
  }
  if (const std::optional<std::string>& value = text(Name::maxRec)) {
    std::int64_t count = 0;
    const char* end = value->data() + value->size();
    const std::from_chars_result read = std::from_chars(value->data(), end, count);
    // Digits too many for 64 bits still leave read.ptr at the end, with result_out_of_range: that
    // counts as a very large number and keeps the service's most. count is not set then, so it is
    // used only when ec is clear.
    if (value->empty() || value->front() == '-' || read.ptr != end ||
        (read.ec != std::errc() && read.ec != std::errc::result_out_of_range)) {
      fail(Name::maxRec, ": " + quoted(*value) + " is not a number of rows (write 0, 1, 2, ...)");
    } else if (read.ec == std::errc() && count < limits.maxRows) {
      request.maxRec = count;
    }
  }
  if (const std::optional<std::string>& value = text(Name::responseFormat)) {
    if (const std::optional<ResponseFormat> format = responseFormatNamed(*value)) {
      request.format = *format;
    } else {
      fail(Name::responseFormat,
           ": " + quoted(*value) + " is not a format (choose " + responseFormatWords() + ")");
    }
  }
  if (const std::optional<std::string>& value = text(Name::magLimit)) {
    // No range is checked: a negative magnitude is taken.
    double magnitude = 0;
    if (readDecimal(*value, magnitude)) {
      request.magLimit = magnitude;
    } else {
      fail(Name::magLimit, ": " + quoted(*value) + " is not a magnitude (write 12 or 12.5)");
    }
  }
  if (const std::optional<std::string>& value = text(Name::band)) {
    if (const std::optional<MagnitudeBand> band = chosen<MagnitudeBand>(bandWords, *value)) {
      request.band = *band;
    } else {
      fail(Name::band, ": " + quoted(*value) + " is not a band (choose " +
                           choiceWords<MagnitudeBand>(bandWords) + ")");
    }
  }
  if (const std::optional<std::string>& value = text(Name::sort)) {
    if (const std::optional<SortKey> key = chosen<SortKey>(sortWords, *value)) {
      request.sort = *key;
    } else {
      fail(Name::sort, ": " + quoted(*value) + " is not a sort key (choose " +
                           choiceWords<SortKey>(sortWords) + ")");
    }
  }
  return request;
}

}  // namespace vesk
