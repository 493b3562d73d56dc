/*
 * Writes the search form and turns what it sends back into the parameters of a cone search in
 * degrees. The names and option values in formPage must agree with the fields that readFormSearch
 * looks up. That function checks the fields one after another and returns at the first problem,
 * leaving cone empty; formProblemPage then puts the words into a page.
 */
#include "serve/form_page.h"

#include <charconv>

#include "serve/html_table.h"
#include "serve/response_format.h"
#include "sky/position_text.h"

namespace vesk {

namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same double, so a
// value loses nothing on its way through text. The longest such text has 24 characters, so 32 are
// enough.
std::string shortest(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// The first field of that name wins when it is sent twice. The pointer refers into fields and is
// good only as long as they are; nullptr means the field was not sent, which differs from sent but
// empty.
const std::string* field(const RequestParameters& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (sameName(key, name)) return &value;
  }
  return nullptr;
}

// Degrees in one of each unit, so a radius is multiplied by it: 30 arcsec is 30 / 3600, about
// 0.00833 degrees.
constexpr std::pair<std::string_view, double> units[] = {
    {"arcsec", 1.0 / 3600}, {"arcmin", 1.0 / 60}, {"deg", 1.0}};

}  // namespace

std::string formPage(double maxRadiusDeg) {
  std::string formats;
  formats += "<option value=\"html\" selected>a page of the rows</option>\n";
  formats += "<option value=\"chart\">a finding chart (PNG)</option>\n";
  for (const ResponseFormatEntry& entry : responseFormats) {
    // The page of the rows already has its own option above, and binary2 formats are not offered
    // here.
    if (entry.format.page || entry.format.binary2) continue;
    const std::string word(entry.format.word);
    formats += "<option value=\"" + word + "\">a " + word + " file</option>\n";
  }
  // The first choice of ra_unit sends an empty value, which readFormSearch takes as no answer, so
  // the person must choose only if they type a plain number. The action and links are relative, so
  // the form also works below a path prefix.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>vesk cone search</title>\n"
         "<style>body{font-family:sans-serif;margin:1.5em}label{display:block;margin:0.4em 0}"
         "</style>\n</head>\n<body>\n<h1>vesk cone search</h1>\n"
         "<form id=\"search\" action=\"search\" method=\"get\">\n"
         "<label>Right ascension <input id=\"ra\" name=\"ra\" size=\"16\" required "
         "placeholder=\"18:36:56.3\"> (hours: 18:36:56.3, 18h36m56.3s, 18.6h; degrees: "
         "279.2346d)\n<select id=\"ra_unit\" name=\"ra_unit\">\n"
         "<option value=\"\" selected>a plain number is...</option>\n"
         "<option value=\"hours\">a plain number is hours</option>\n"
         "<option value=\"degrees\">a plain number is degrees</option>\n</select></label>\n"
         "<label>Declination <input id=\"dec\" name=\"dec\" size=\"16\" required "
         "placeholder=\"+38:47:01\"> (degrees: +38:47:01, 38d47m01s, 38.7836)</label>\n"
         "<label>Radius <input id=\"radius\" name=\"radius\" size=\"8\" required value=\"1\">\n"
         "<select id=\"unit\" name=\"unit\">\n<option value=\"arcsec\">arcseconds</option>\n"
         "<option value=\"arcmin\" selected>arcminutes</option>\n"
         "<option value=\"deg\">degrees</option>\n</select> (at most " +
         shortest(maxRadiusDeg) +
         " degrees)</label>\n"
         "<label>Give <select id=\"format\" name=\"format\">\n" +
         formats +
         "</select></label>\n"
         "<button id=\"go\" type=\"submit\">Search</button>\n</form>\n"
         "<p>Programs query the cone search at <a href=\"scs/capabilities\">scs</a>: "
         "scs?RA=..&amp;DEC=..&amp;SR=.. in degrees.</p>\n</body>\n</html>\n";
}

FormSearch readFormSearch(const RequestParameters& fields) {
  FormSearch search;
  const std::string* ra = field(fields, "ra");
  const std::string* dec = field(fields, "dec");
  const std::string* radius = field(fields, "radius");
  const std::string* unit = field(fields, "unit");
  const std::string* format = field(fields, "format");
  if (ra == nullptr || dec == nullptr || radius == nullptr) {
    search.problem = "the right ascension, the declination and the radius are needed";
    return search;
  }
  // A plain number is hours or degrees as the form says, and neither when
  // it does not: a number alone does not tell.
  const std::string* raUnit = field(fields, "ra_unit");
  const bool plainIsDegrees = raUnit != nullptr && *raUnit == "degrees";
  const RightAscension raValue = readRightAscension(*ra, plainIsDegrees);
  // This is asked only of a number that could be read; text such as 18h36m56.3s names its own unit
  // and needs no ra_unit.
  if (raValue.problem == TextProblem::none && raValue.plainNumber &&
      (raUnit == nullptr || (*raUnit != "hours" && *raUnit != "degrees"))) {
    search.problem = "the right ascension '" + *ra +
                     "' is a plain number: say whether it is hours or degrees (or write 18.6h "
                     "or 279.2d)";
    return search;
  }
  if (raValue.problem != TextProblem::none) {
    search.problem = "the right ascension '" + *ra +
                     "' cannot be read (write 18:36:56.3, 18h36m56.3s or 279.2346d; "
                     "0h to 24h)";
    return search;
  }
  const Declination decValue = readDeclination(*dec);
  if (decValue.problem != TextProblem::none) {
    search.problem =
        "the declination '" + *dec + "' cannot be read (write +38:47:01 or 38.7836; -90 to +90)";
    return search;
  }
  // Arcminutes when no unit is sent, the same as the form's preselected choice.
  double scale = 1.0 / 60;
  if (unit != nullptr) {
    // A unit that was sent must match a word exactly; an empty or misspelt one is refused rather
    // than taken as arcminutes.
    bool known = false;
    for (const auto& [word, degrees] : units) {
      if (*unit == word) {
        scale = degrees;
        known = true;
      }
    }
    if (!known) {
      search.problem = "the unit '" + *unit + "' is none of arcsec, arcmin and deg";
      return search;
    }
  }
  double size = 0;
  if (!readDecimal(*radius, size) || size <= 0) {
    search.problem = "the radius '" + *radius + "' is not a number above 0";
    return search;
  }
  // Compared after scaling: 12347 arcmin is about 205.8 degrees and refused, though 180 degrees is
  // the widest a cone can be. The smaller maximum that formPage shows is not checked here.
  if (size * scale > 180) {
    search.problem = "the radius '" + *radius + " " + (unit == nullptr ? "arcmin" : *unit) +
                     "' is more than 180 degrees";
    return search;
  }
  std::string word = format == nullptr ? "html" : *format;
  // A chart is no table format, so its word is caught before the lookup that would refuse it.
  if (word == "chart") {
    search.chart = true;
  } else if (!responseFormatNamed(word)) {
    search.problem = "the format '" + word + "' is not one the service gives";
    return search;
  }
  // From here every field has passed. The right ascension is in degrees whatever way it was typed,
  // and the radius is scaled the same way as in the check above.
  search.cone = {{"RA", shortest(raValue.degrees)},
                 {"DEC", shortest(decValue.degrees)},
                 {"SR", shortest(size * scale)},
                 {"VERB", "3"}};
  // A chart search therefore has four parameters and a table search five.
  if (!search.chart) search.cone.emplace_back("RESPONSEFORMAT", word);
  return search;
}

std::string formProblemPage(const std::string& problem) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>vesk cone search: the search cannot be made</title>\n</head>\n<body>\n"
         "<h1>The search cannot be made</h1>\n<p id=\"problem\">" +
         htmlEscaped(problem) +
         "</p>\n<p><a href=\"./\">Back to the form</a></p>\n</body>\n</html>\n";
}

}  // namespace vesk
