/*
 * Turns the command line into a ServeOptions, or ends the run with a message. parseServeArguments
 * lets parseArguments split the arguments by the option table, deals with help and version, then
 * hands each given value to a small reader that checks form and range. The readers for counts,
 * seconds, address and URL report a bad value themselves through usageError, which does not
 * return; readByteCount only says false and leaves the message to its caller. An option that is
 * not given keeps the default written in ServeOptions.
 */
#include "serve/serve_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>

#include "cli/options.h"
#include "cli/program_frame.h"
#include "cli/version.h"
#include "sky/position_text.h"
#include "text/run_end.h"

namespace vesk {

namespace {

// Entries marked true are read with value() further down, the two others with given(). A new
// option needs its entry here, its reading in parseServeArguments and its lines in serveHelp.
const OptionSpec serveOptions[] = {
    {"--help|-h"},          {"--version"},
    {"--catalogue", true},  {"--listen", true},
    {"--threads", true},    {"--queue", true},
    {"--max-rows", true},   {"--max-radius", true},
    {"--timeout", true},    {"--idle-timeout", true},
    {"--max-upload", true}, {"--access-log", true},
    {"--public-url", true},
};

}  // namespace

// The defaults are spelled out by hand here and must follow the initializers of ServeOptions: 64M
// stands for 64 << 20 bytes, 10d for maxRadiusDeg 10.
const std::string serveHelp = R"(Usage: vesk-serve [OPTIONS]

Serves a vesk catalogue as a Simple Cone Search service over HTTP, for
TOPCAT, Aladin, pyvo, astroquery and STILTS, with a search form for a
browser. Serves until SIGINT or SIGTERM, then takes no new request, lets the
running ones finish (cancelling those still running after --timeout) and
exits 0.

  --catalogue DIR    the directory that holds vesk.cfg (default: the variable
                     VESK_CATALOGUE, else the working directory)
  --listen ADDR:PORT the address and port to listen on (default
                     127.0.0.1:8642, this machine only; [::1]:8642 for IPv6,
                     0.0.0.0:8642 for every network, port 0 for any free one)
  --threads N        searches run at once (default: one per processor core)
  --queue N          searches that wait for a thread (default 256); a search
                     beyond them is answered 503
  --max-rows N       the most rows of an answer (default 100000); MAXREC
                     asks for fewer
  --max-radius ANGLE the largest SR taken (default 10d): 0.5d or 0.5
                     (degrees), 30m (arcminutes), 45s (arcseconds)
  --timeout SECONDS  a search's time, cancelled after it, and the time to
                     stop in (default 60)
  --idle-timeout SECONDS
                     a connection silent this long is closed, and a request's
                     line and headers must arrive within it (default 10)
  --max-upload BYTES the largest target list of POST /xmatch (default 64M;
                     K, M and G count 1024, 1024^2 and 1024^3)
  --access-log FILE  a line per request (time, client, request, status, rows,
                     milliseconds) appended to FILE; - is standard output
  --public-url URL   the service's address as its clients see it, behind a
                     reverse proxy (http://example.org/vesk); the capabilities
                     and the start-up line give it
  -h, --help         this text
  --version          the version

The service:
  GET /scs?RA=..&DEC=..&SR=..   a cone search: decimal degrees; VERB=1|2|3,
                                MAXREC=N, RESPONSEFORMAT=votable|
                                votable-binary2|csv|tsv|ecsv|fits, and
                                MAG_LIMIT, BAND and SORT as in vesk-find
  GET /scs/availability, GET /scs/capabilities   VOSI documents
  POST /xmatch                  a cross-match of a target list (CSV or
                                VOTable) with RADIUS
  GET /                         a search form

On start it writes the cone search's URL on the error stream:
  vesk-serve: cone search at http://127.0.0.1:8642/scs?

Exit status: 0 once stopped by a signal, 1 when the catalogue cannot be read
or the address cannot be listened on, 2 for a bad option or value.
)";

std::string serveVersion() {
  return std::string(serveName) + " " + std::string(versionNumber);
}

// Reads the digits first, then at most one letter that gives a shift of 10, 20 or 30 bits. bytes
// is written only on success, so a caller's default survives a refused text.
bool readByteCount(std::string_view text, std::int64_t& bytes) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // from_chars takes a minus sign, so "-0" would pass as 0 without the test of the first
  // character. A number too large for 64 bits comes back as an error in ec.
  if (text.empty() || text.front() == '-' || read.ec != std::errc()) return false;
  int shift = 0;
  if (read.ptr != end) {
    // Just one character may follow the digits: "64M" goes on, "64MB" is refused.
    if (read.ptr + 1 != end) return false;
    switch (*read.ptr) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      default:
        return false;
    }
  }
  constexpr std::int64_t largest = std::int64_t{1} << 53;
  // The limit is shifted down rather than the value up, so nothing can overflow: for G it is 2^53
  // >> 30 = 8388608, which lets 8388608G through and refuses 8388609G.
  if (value > (largest >> shift)) return false;
  bytes = value << shift;
  return true;
}

namespace {

// Puts the program's name before the message. As it does not return, the readers below go on after
// a check as if the value were good.
[[noreturn]] void usageError(const std::string& what) {
  vesk::usageError(serveName, what);
}

std::string inQuotes(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

// Reads a whole number from least to most. A number beyond 64 bits fails in from_chars and is
// reported as not a number, while one that fits but exceeds most gets the message with the limit.
// least also picks the hint, which starts at 0 or at 1.
std::int64_t countOf(const char* option, const std::string& text, std::int64_t least,
                     std::int64_t most, const char* things) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  if (text.empty() || text.front() == '-' || read.ec != std::errc() || read.ptr != end ||
      value < least) {
    usageError(std::string(option) + ": " + inQuotes(text) + " is not a number of " + things +
               (least == 0 ? " (write 0, 1, 2, ...)" : " (write 1, 2, ...)"));
  }
  if (value > most) {
    usageError(std::string(option) + ": " + inQuotes(text) + " is more than " +
               std::to_string(most));
  }
  return value;
}

// The fixed format leaves an exponent unread, so "1e3" stops after the 1 and is refused because
// read.ptr is not at the end. from_chars does accept "inf" and "nan", hence the test for a finite
// value.
double secondsOf(const char* option, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(value) ||
      value <= 0 || value > 86400) {
    usageError(std::string(option) + ": " + inQuotes(text) +
               " is not a number of seconds (write 10 or 0.5, at most 86400)");
  }
  return value;
}

// "HOST:PORT", "[V6]:PORT".
void readListen(const std::string& text, ServeOptions& options) {
  const auto refuse = [&] {
    usageError("--listen: " + inQuotes(text) +
               " is not an address and a port (write 127.0.0.1:8642 or [::1]:8642)");
  };
  // The last colon divides host from port: "[::1]:8642" gives "[::1]" and "8642". Without brackets
  // "::1:80" gives the host "::1", which then fails as an IPv4 address.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) refuse();
  std::string host = text.substr(0, colon);
  const std::string portText = text.substr(colon + 1);
  bool v6 = false;
  if (host.front() == '[') {
    // Fewer than three characters cannot hold an address between the brackets: "[]" is refused
    // here.
    if (host.size() < 3 || host.back() != ']') refuse();
    host = host.substr(1, host.size() - 2);
    v6 = true;
  }
  // The converted bytes are not used further; the conversion is the check. Sixteen bytes hold an
  // IPv6 address, the larger of the two kinds.
  unsigned char address[16];
  const bool numeric = v6 ? inet_pton(AF_INET6, host.c_str(), address) == 1
                          : inet_pton(AF_INET, host.c_str(), address) == 1;
  // inet_pton takes numeric addresses and looks up no names, so "localhost" without brackets is
  // the one name let through.
  if (!numeric && (v6 || host != "localhost")) refuse();
  int port = 0;
  const char* end = portText.data() + portText.size();
  const std::from_chars_result read = std::from_chars(portText.data(), end, port);
  if (portText.empty() || read.ec != std::errc() || read.ptr != end || port < 0 || port > 65535) {
    usageError("--listen: " + inQuotes(portText) + " is not a port (write 0 to 65535)");
  }
  options.host = host;
  options.port = port;
}

std::string publicUrlOf(const std::string& text) {
  std::string url = text;
  while (!url.empty() && url.back() == '/') url.pop_back();
  const bool http = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  // Without "//" in the text the sum wraps round to a small number, which does no harm: http is
  // false then, and the condition below stops before it uses hostStart.
  const std::size_t hostStart = url.find("//") + 2;
  bool plain = true;
  for (const char c : url) {
    // Written into XML, HTML and a header as it stands: no quote, no blank,
    // no control character, no query or fragment.
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        c == '?' || c == '#' || c == '\\' || c == 0x7f) {
      plain = false;
    }
  }
  if (!http || !plain || hostStart >= url.size() || url[hostStart] == '/') {
    usageError("--public-url: " + inQuotes(text) +
               " is not an http:// or https:// address (write http://example.org/vesk)");
  }
  return url;
}

}  // namespace

ServeOptions parseServeArguments(const std::vector<std::string>& arguments,
                                 const char* catalogueVariable) {
  const ParsedArguments parsed = parseArguments(serveName, serveOptions, arguments);
  // Help and version come before any value is checked, so "--help --threads 0" still prints the
  // help.
  if (parsed.given("--help")) endRun(0, EndChannel::standardOutput, serveHelp);
  if (parsed.given("--version")) endRun(0, EndChannel::standardOutput, serveVersion() + "\n");
  if (!parsed.operands().empty()) {
    usageError(inQuotes(parsed.operands().front()) + " is not an option (vesk-serve takes none)");
  }
  ServeOptions options;
  // The option wins over the environment variable; with neither, the directory stays empty and
  // means the working directory.
  if (const auto text = parsed.value("--catalogue")) {
    options.catalogueDir = *text;
  } else if (catalogueVariable != nullptr) {
    options.catalogueDir = catalogueVariable;
  }
  if (const auto text = parsed.value("--listen")) readListen(*text, options);
  if (const auto text = parsed.value("--threads")) {
    // The upper limit keeps the count well within an int, so the cast loses nothing; the same
    // holds for --queue.
    options.threads = static_cast<int>(countOf("--threads", *text, 1, 1024, "threads"));
  }
  if (const auto text = parsed.value("--queue")) {
    options.queue = static_cast<int>(countOf("--queue", *text, 0, 65536, "searches"));
  }
  if (const auto text = parsed.value("--max-rows")) {
    options.maxRows = countOf("--max-rows", *text, 1, std::int64_t{1} << 40, "rows");
  }
  if (const auto text = parsed.value("--max-radius")) {
    // The angle comes back in degrees whatever its unit: 30m becomes 0.5.
    const Angle angle = readAngle(*text);
    if (angle.problem != TextProblem::none) {
      usageError("--max-radius: " + inQuotes(*text) +
                 (angle.problem == TextProblem::tooLarge
                      ? " is above 180 degrees"
                      : " is not an angle above 0 (write 30m, 0.5d or 45s)"));
    }
    options.maxRadiusDeg = angle.degrees;
  }
  if (const auto text = parsed.value("--timeout")) {
    options.timeoutSeconds = secondsOf("--timeout", *text);
  }
  if (const auto text = parsed.value("--idle-timeout")) {
    options.idleTimeoutSeconds = secondsOf("--idle-timeout", *text);
  }
  if (const auto text = parsed.value("--max-upload")) {
    // Zero is a good byte count for readByteCount, so it has to be refused here.
    if (!readByteCount(*text, options.maxUploadBytes) || options.maxUploadBytes == 0) {
      usageError("--max-upload: " + inQuotes(*text) +
                 " is not a number of bytes above 0 (write 65536, 64K or 64M)");
    }
  }
  if (const auto text = parsed.value("--access-log")) options.accessLog = *text;
  if (const auto text = parsed.value("--public-url")) options.publicUrl = publicUrlOf(*text);
  return options;
}

}  // namespace vesk
