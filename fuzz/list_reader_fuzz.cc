// The free-format reader on arbitrary text, with each target list the program
// reads: one real (the magnitude answer: error and end path), one character
// value of 80 and one integer with one character value of 80 (vesk.cfg: error
// path only), and no values (the answer to a disk request: neither path). The
// first byte chooses the list; reads go on until the run ends or the input is
// used up. Every read must keep its status in range, store only into its
// targets and leave a target whose value is null as it was; the read without
// values follows a model exactly, and the first read of a plain value is
// checked against the value itself.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "text/list_reader.h"
#include "text/run_end.h"

namespace vesk::fuzz {
namespace {

constexpr unsigned char guard = 0x5A;
constexpr int maxReads = 300;

struct Targets {
  unsigned char before[16];
  float real;
  unsigned char afterReal[16];
  std::int32_t integer;
  unsigned char afterInteger[16];
  char chars[80];
  unsigned char after[16];
};

bool intact(const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != guard) return false;
  }
  return true;
}

bool guardsIntact(const Targets& t) {
  return intact(t.before, sizeof t.before) && intact(t.afterReal, sizeof t.afterReal) &&
         intact(t.afterInteger, sizeof t.afterInteger) && intact(t.after, sizeof t.after);
}

enum class List { real, chars, integerAndChars, none };

// What the first read of a plain value gives: the value and the status.
struct Plain {
  double number = 0;
  std::string text;
  int status = 0;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool endsUnquoted(const std::string& d, std::size_t p) {
  return p == d.size() || isBlank(d[p]) || d[p] == '\n' || d[p] == ',' || d[p] == '/';
}

void skipSpace(const std::string& d, std::size_t& p) {
  while (p < d.size() && (isBlank(d[p]) || d[p] == '\n')) ++p;
}

// A sign and 1 to 9 digits, with a point and 1 to 6 digits when fraction is
// allowed, ended as an unquoted value ends.
std::optional<std::string> plainNumber(const std::string& d, std::size_t& p, bool fraction) {
  const std::size_t start = p;
  if (p < d.size() && d[p] == '-') ++p;
  std::size_t digits = 0;
  while (p < d.size() && isDigit(d[p])) ++p, ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  if (fraction && p < d.size() && d[p] == '.') {
    ++p;
    std::size_t decimals = 0;
    while (p < d.size() && isDigit(d[p])) ++p, ++decimals;
    if (decimals == 0 || decimals > 6) return std::nullopt;
  }
  if (!endsUnquoted(d, p)) return std::nullopt;
  return d.substr(start, p - start);
}

// An unquoted value that begins with neither a digit nor a quote.
std::optional<std::string> plainText(const std::string& d, std::size_t& p) {
  if (p == d.size() || isDigit(d[p]) || d[p] == '\'' || d[p] == '"' || endsUnquoted(d, p)) {
    return std::nullopt;
  }
  const std::size_t start = p;
  while (!endsUnquoted(d, p)) ++p;
  return d.substr(start, p - start);
}

// After the last value: blanks, one comma, then the rest of the line.
int statusAfterLastValue(const std::string& d, std::size_t p) {
  while (p < d.size() && isBlank(d[p])) ++p;
  if (p == d.size()) return 0;  // the end was met during the values
  if (d[p] == ',') ++p;
  return d.find('\n', p) == std::string::npos ? -1 : 0;
}

std::optional<Plain> plainFirstRead(const std::string& d, List list) {
  std::size_t p = 0;
  skipSpace(d, p);
  Plain plain;
  if (list == List::real) {
    const auto number = plainNumber(d, p, true);
    if (!number) return std::nullopt;
    plain.number = std::strtod(number->c_str(), nullptr);
  } else if (list == List::chars) {
    const auto text = plainText(d, p);
    if (!text) return std::nullopt;
    plain.text = *text;
  } else {
    const auto number = plainNumber(d, p, false);
    if (!number || p == d.size() || !isBlank(d[p])) return std::nullopt;
    plain.number = std::strtod(number->c_str(), nullptr);
    while (p < d.size() && isBlank(d[p])) ++p;
    skipSpace(d, p);
    const auto text = plainText(d, p);
    if (!text) return std::nullopt;
    plain.text = *text;
  }
  plain.status = statusAfterLastValue(d, p);
  return plain;
}

std::string padded80(const std::string& text) {
  std::string value = text.substr(0, 80);
  value.resize(80, ' ');
  return value;
}

void readAll(List list, std::string_view raw) {
  const bool fromStandardInput = list == List::real || list == List::none;
  const int fd = memoryFile(raw);
  InStream stream(fd, fromStandardInput ? 5 : 11, fromStandardInput ? "" : "vesk.cfg");
  const std::string unit = fromStandardInput ? "5 (unnamed)" : "11 named vesk.cfg";
  const ReadPaths paths = list == List::real   ? ReadPaths{true, true}
                          : list == List::none ? ReadPaths{}
                                               : ReadPaths{true, false};
  const std::string text = delivered(raw);
  LineModel lines(text);
  const std::optional<Plain> plain = list == List::none ? std::nullopt : plainFirstRead(text, list);

  for (int i = 0; i < maxReads; ++i) {
    Targets t;
    std::memset(&t, guard, sizeof t);
    t.real = -1234.5f - static_cast<float>(i);
    t.integer = -987654 - i;
    std::memset(t.chars, static_cast<char>(0x80 + i % 64), sizeof t.chars);
    const Targets before = t;

    bool realStored = false;
    bool integerStored = false;
    bool charsStored = false;
    const ReadTarget real{ReadTarget::Kind::real, &t.real, 0, &realStored};
    const ReadTarget integer{ReadTarget::Kind::integer, &t.integer, 0, &integerStored};
    const ReadTarget chars{ReadTarget::Kind::chars, t.chars, sizeof t.chars, &charsStored};
    const ReadTarget both[] = {integer, chars};
    std::span<const ReadTarget> targets;
    if (list == List::real) targets = {&real, 1};
    if (list == List::chars) targets = {&chars, 1};
    if (list == List::integerAndChars) targets = both;

    const bool endBefore = stream.endMet();
    const LineModel::Outcome lineOutcome =
        list == List::none ? lines.readNoValues() : LineModel::Outcome::ok;
    std::optional<RunEnd> ended;
    int status = 0;
    try {
      status = readList(stream, targets, paths);
    } catch (const RunEnd& end) {
      ended = end;
    }

    check(guardsIntact(t), "a free-format read wrote outside its targets");
    check(realStored || std::memcmp(&t.real, &before.real, sizeof t.real) == 0,
          "a real target without a value changed");
    check(integerStored || t.integer == before.integer,
          "an integer target without a value changed");
    check(charsStored || std::memcmp(t.chars, before.chars, sizeof t.chars) == 0,
          "a character target without a value changed");
    check(!realStored || !std::isnan(t.real), "a real target became NaN");
    check(!integerStored || list == List::integerAndChars, "an integer stored outside its list");

    if (ended) {
      check(ended->status == 1 && ended->channel == EndChannel::errorStream,
            "a read ended the run with the wrong status or channel");
      check(!paths.end, "a read with an end path ended the run");
      const std::string context = endBefore ? "read start" : "list in";
      check(list != List::none || endBefore, "a read without values ended the run inside a line");
      check(ended->text == diagnostic(context, "end of file", unit, "list io"),
            "unexpected diagnostic:\n" + ended->text);
      break;
    }
    check(status == 0 || status == -1 || (status >= 1 && status <= 3) || status == 5,
          "status out of range: " + std::to_string(status));
    check(status != -1 || stream.endMet(), "status -1 without the end of input");
    check(!endBefore || status == -1, "a read after the end gave " + std::to_string(status));
    if (list == List::none) {
      check(status == 0 || status == -1, "a read without values gave an error status");
      const int want = lineOutcome == LineModel::Outcome::ok ? 0 : -1;
      check(lineOutcome != LineModel::Outcome::startEnd,
            "a read without values returned where it must end the run");
      check(status == want, "a read without values gave " + std::to_string(status) +
                                " where one line gives " + std::to_string(want));
    }
    if (i == 0 && plain) {
      check(status == plain->status, "first read status " + std::to_string(status) +
                                         ", the plain value gives " +
                                         std::to_string(plain->status));
      if (list == List::real) {
        check(realStored && t.real == static_cast<float>(plain->number),
              "first real read gives " + std::to_string(t.real));
      }
      if (list == List::integerAndChars) {
        check(integerStored && t.integer == static_cast<std::int32_t>(plain->number),
              "first integer read gives " + std::to_string(t.integer));
      }
      if (list != List::real) {
        check(charsStored && std::string(t.chars, 80) == padded80(plain->text),
              "first character read gives '" + std::string(t.chars, 80) + "'");
      }
    }
    if (endBefore) break;
  }
  ::close(fd);
}

}  // namespace
}  // namespace vesk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using vesk::fuzz::List;
  constexpr List lists[] = {List::real, List::chars, List::integerAndChars, List::none};
  vesk::fuzz::readAll(lists[data[0] % 4],
                      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
