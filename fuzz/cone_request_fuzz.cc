// Any bytes as a query string of vesk-serve ("RA=1&DEC=2&SR=0.1&..."): the
// cone request and the form's fields are either refused in words or give
// values inside their ranges, and the texts the service makes of them (the
// error document, the access log's line) hold the client's bytes only
// escaped.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "serve/access_log.h"
#include "serve/cone_request.h"
#include "serve/error_document.h"
#include "serve/form_page.h"

namespace {

// Splits at each '&', then at the first '=' of a pair: "RA=1&DEC&x=a=b" gives RA with "1", DEC
// with an empty value and x with "a=b". Percent escapes are left as they stand, and repeated names
// are kept in order.
vesk::RequestParameters parametersOf(std::string_view text) {
  vesk::RequestParameters parameters;
  std::size_t start = 0;
  // With <= an empty text gives one empty pair, and a final '&' adds one. After the last pair
  // start is size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    parameters.emplace_back(
        std::string(pair.substr(0, equals)),
        equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
    start = end + 1;
  }
  return parameters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const vesk::RequestParameters parameters = parametersOf(text);

  const vesk::ConeLimits limits{1000, 10};
  vesk::RequestProblem problem;
  const vesk::ConeRequest request = vesk::readConeRequest(parameters, limits, problem);
  // Values are checked only when the request was accepted. A NaN fails the range checks as well,
  // since its comparisons are false.
  if (problem.none()) {
    vesk::fuzz::check(request.raDeg >= 0 && request.raDeg < 360, "an accepted RA out of range");
    vesk::fuzz::check(request.decDeg >= -90 && request.decDeg <= 90,
                      "an accepted DEC out of range");
    vesk::fuzz::check(request.srDeg >= 0 && request.srDeg <= limits.maxRadiusDeg,
                      "an accepted SR out of range");
    vesk::fuzz::check(request.maxRec >= 0 && request.maxRec <= limits.maxRows,
                      "an accepted MAXREC out of range");
    vesk::fuzz::check(request.verb >= 1 && request.verb <= 3, "an accepted VERB out of range");
    vesk::fuzz::check(!request.magLimit || std::isfinite(*request.magLimit),
                      "an accepted magnitude that is not finite");
  } else {
    const std::string document = vesk::errorDocument(problem.words);
    for (const char c : document) {
      // Where char is signed, bytes from 0x80 on would be negative and fail the check, though
      // UTF-8 text may hold them.
      const auto byte = static_cast<unsigned char>(c);
      vesk::fuzz::check(byte >= 0x20 || c == '\n', "a control character in the error document");
    }
    // The first and last match are at the same place when there is one or none, so a second, such
    // as client text copied in unescaped, fails.
    vesk::fuzz::check(
        document.find("<INFO name=\"Error\"") == document.rfind("<INFO name=\"Error\""),
        "more than one Error INFO");
  }

  // What the form accepts must pass the cone reader too, here with 180 in place of 10 as the
  // second limit. Only coneProblem matters, so the request returned is dropped.
  const vesk::FormSearch search = vesk::readFormSearch(parameters);
  if (search.problem.empty()) {
    vesk::RequestProblem coneProblem;
    vesk::readConeRequest(search.cone, vesk::ConeLimits{1000, 180}, coneProblem);
    vesk::fuzz::check(coneProblem.none(), "the form's cone is refused: " + coneProblem.words);
  }

  // The raw text goes in, not the split parameters, so its quotes and control bytes reach the
  // log's escaping. Without a quote in the line, open and close are both npos and the next check
  // fails.
  const std::string line = vesk::accessLine({"127.0.0.1", "GET", text, 200, -1, 0}, 0);
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  vesk::fuzz::check(open != close, "the access line's request is not in quotes");
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    vesk::fuzz::check(byte > 0x20 || (byte == ' '), "a control character in the access line");
    vesk::fuzz::check(byte < 0x7f, "a byte past ASCII in the access line");
    if (i > open && i < close) vesk::fuzz::check(line[i] != '"', "a quote inside the request");
  }
  return 0;
}
