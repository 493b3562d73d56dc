/*
 * Turns a cross-match's parameters and content type into an XmatchRequest, and picks the columns
 * of its table. Reading goes on after a mistake, but only the first problem's words are kept, so
 * the order of the checks decides what the client is told. The request is of use only when problem
 * is still empty at the end. Parameters shared with the cone search are handed to its own reader.
 */
#include "serve/xmatch_request.h"

#include <charconv>

#include "sky/position_text.h"
#include "table/query_words.h"

namespace vesk {

namespace {

// Null means the parameter was not sent. A repeated one is recorded as a problem, and the last
// value is returned so that reading can go on. The pointer refers into parameters and lives no
// longer than they do.
const std::string* given(const RequestParameters& parameters, std::string_view name,
                         RequestProblem& problem) {
  const std::string* found = nullptr;
  for (const auto& [key, value] : parameters) {
    if (!sameName(key, name)) continue;
    if (found != nullptr && problem.none()) {
      problem.words = std::string(name) + " is given more than once";
    }
    found = &value;
  }
  return found;
}

// Keeps an error message short whatever the client sent: a value of 50 bytes shows its first 40,
// then "...".
std::string quoted(const std::string& text) {
  constexpr std::size_t longest = 40;
  std::string shown = text.substr(0, longest);
  if (text.size() > longest) shown += "...";
  return "'" + shown + "'";
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

XmatchRequest readXmatchRequest(const RequestParameters& parameters, const ConeLimits& limits,
                                const std::string& contentType, RequestProblem& problem) {
  problem = {};
  XmatchRequest request;
  const auto fail = [&](const std::string& words) {
    if (problem.none()) problem.words = words;
  };
  const std::string* radius = given(parameters, "RADIUS", problem);
  if (radius == nullptr) {
    fail("RADIUS is missing (every target's radius: 0.001 in degrees, or 5s, 30m, 0.5d)");
  } else {
    // A plain number is taken as degrees, and only other text goes to readAngle, so "5s" gives
    // 5/3600, about 0.0014. Text that neither can read becomes -1, which lets one test refuse it
    // together with zero and negative angles.
    double degrees = 0;
    if (!readDecimal(*radius, degrees)) {
      const Angle angle = readAngle(*radius);
      degrees = angle.problem == TextProblem::none ? angle.degrees : -1;
    }
    if (degrees <= 0) {
      fail("RADIUS: " + quoted(*radius) +
           " is not an angle above 0 (write 0.001, 5s, 30m or 0.5d)");
    } else if (degrees > limits.maxRadiusDeg) {
      char most[32];
      const auto written = std::to_chars(most, most + sizeof most, limits.maxRadiusDeg);
      fail("RADIUS: " + quoted(*radius) + " is more than this service's " +
           std::string(most, written.ptr) + " degrees");
    }
    request.source.radiusDeg = degrees;
  }
  if (const std::string* name = given(parameters, "RA_COLUMN", problem)) {
    request.source.raColumn = *name;
  }
  if (const std::string* name = given(parameters, "DEC_COLUMN", problem)) {
    request.source.decColumn = *name;
  }
  if (const std::string* name = given(parameters, "NAME_COLUMN", problem)) {
    request.source.nameColumn = *name;
  }
  // Parameters after ';' are dropped, so "Text/CSV; charset=utf-8" compares as "text/csv". A type
  // not listed below leaves the format as it was, and TARGETS_FORMAT, read afterwards, overrides
  // the type.
  const std::string type = lower(contentType.substr(0, contentType.find(';')));
  // The list's bytes come without a file name: its type, else its content
  // (FITS, VOTable, ECSV), else CSV.
  if (type == "text/csv") request.source.format = TableKind::csv;
  if (type == "text/tab-separated-values") request.source.format = TableKind::tsv;
  if (type == "application/fits") request.source.format = TableKind::fits;
  if (type == "application/x-votable+xml" || type == "text/xml") {
    request.source.format = TableKind::votable;
  }
  if (type == "text/x-ecsv") request.source.format = TableKind::ecsv;
  if (const std::string* word = given(parameters, "TARGETS_FORMAT", problem)) {
    if (const std::optional<TableKind> format = tableKindNamed(lower(*word))) {
      request.source.format = *format;
    } else {
      fail("TARGETS_FORMAT: " + quoted(*word) + " is not a target list format (choose " +
           choiceWords<TableKind>(tableKindWords) + ")");
    }
  }
  bool nearest = false;
  // NEAREST goes to a local, as it has to be weighed against MATCH, while UNMATCHED is written
  // straight into the request. A "no" is accepted but leaves the flag at its earlier value.
  for (const auto& [name, flag] :
       {std::pair<const char*, bool*>{"NEAREST", &nearest}, {"UNMATCHED", &request.unmatched}}) {
    if (const std::string* value = given(parameters, name, problem)) {
      const std::string word = lower(*value);
      if (word == "yes" || word == "true" || word == "1") {
        *flag = true;
      } else if (word != "no" && word != "false" && word != "0") {
        fail(std::string(name) + ": " + quoted(*value) + " is not yes or no");
      }
    }
  }
  if (const std::string* word = given(parameters, "MATCH", problem)) {
    if (const std::optional<MatchMode> mode = chosen<MatchMode>(matchWords, lower(*word))) {
      request.match = *mode;
    } else {
      fail("MATCH: " + quoted(*word) + " is not a match mode (choose " +
           choiceWords<MatchMode>(matchWords) + ")");
    }
    // NEAREST=yes beside MATCH=nearest says the same thing twice and passes; NEAREST=no never
    // conflicts with a MATCH.
    if (nearest && request.match != MatchMode::nearest) {
      fail("NEAREST=yes and MATCH=" + lower(*word) + " cannot be used together");
    }
  } else if (nearest) {
    request.match = MatchMode::nearest;
  }
  // VERB, RESPONSEFORMAT, MAG_LIMIT and BAND read as a cone's, from a cone
  // that stands for the rest.
  RequestParameters cone{{"RA", "0"}, {"DEC", "0"}, {"SR", "0"}};
  for (const auto& [key, value] : parameters) {
    for (const char* name : {"VERB", "RESPONSEFORMAT", "MAG_LIMIT", "BAND"}) {
      if (sameName(key, name)) cone.emplace_back(key, value);
    }
  }
  RequestProblem coneProblem;
  const ConeRequest asked = readConeRequest(cone, limits, coneProblem);
  // Comes last, so a problem found above takes precedence over one in the shared parameters.
  if (!coneProblem.none()) fail(coneProblem.words);
  request.verb = asked.verb;
  request.format = asked.format;
  request.magLimit = asked.magLimit;
  request.band = asked.band;
  return request;
}

// The target's own columns come first, then those the verbosity asks for. The name column appears
// only when NAME_COLUMN gave a name that is not empty.
std::vector<Column> xmatchColumns(const XmatchRequest& request) {
  std::vector<Column> columns{Column::target};
  if (!request.source.nameColumn.empty()) columns.push_back(Column::targetName);
  columns.push_back(Column::targetRa);
  columns.push_back(Column::targetDec);
  for (const Column column : verbColumns(request.verb)) columns.push_back(column);
  return columns;
}

}  // namespace vesk
