/*
 * Checks the headers of a FITS file from the first up to that of its first table, without reading
 * the data between them. Checker::run takes header after header: readHeader gathers the cards up
 * to END, and checkMandatory checks the leading keywords and works out the size of the data, which
 * tells where the next header begins. At the first BINTABLE or TABLE extension checkTable holds
 * the columns' formats against the width of a row, and the walk ends there. The first problem met
 * ends the check and is given as its failure.
 */
#include "tablein/fits_check.h"

#include <array>
#include <charconv>
#include <map>
#include <string>
#include <string_view>

#include "csv/csv_scan.h"

namespace vesk {

namespace {

// A block of 2880 bytes holds 36 cards of 80.
constexpr std::size_t cardBytes = 80;
constexpr std::size_t blockBytes = 2880;
// Bounds the reading of a header that never ends: 10000 blocks are 28.8 MB.
constexpr std::size_t mostHeaderBlocks = 10000;
constexpr int mostHdus = 1000;

enum class ValueKind { none, text, logical, integer, real, complex };

// kind says which of the other members counts. A real or complex value leaves its kind alone, as
// no check needs the number; none is a card whose value is left blank.
struct CardValue {
  ValueKind kind = ValueKind::none;
  std::string text;  // a text's value, quotes undoubled, trailing blanks dropped
  bool logical = false;
  std::int64_t integer = 0;
  bool integerTooLarge = false;
};

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Empty text is not digits, which is what makes a lone sign or an exponent without a power fail in
// readNumber.
bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// An integer or a real as FITS writes them: [+-]digits, [+-]digits.digits
// with an exponent of E or D.
bool readNumber(std::string_view token, CardValue& value) {
  std::string_view body = token;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (isDigits(body)) {
    value.kind = ValueKind::integer;
    // from_chars takes a minus sign but no plus sign, so only the plus is removed.
    std::string_view digits = token;
    if (digits.front() == '+') digits.remove_prefix(1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value.integer);
    // 9223372036854775808 is one past the largest 64-bit integer: it still counts as an integer
    // but is marked too large, and integerOf refuses it.
    value.integerTooLarge = error != std::errc{} || end != digits.data() + digits.size();
    return true;
  }
  // "1.5E3" splits into whole "1", fraction "5" and power "3". Either side of the point may be
  // empty, as in "-.5" or "5.", but not both.
  const std::size_t exponent = body.find_first_of("EeDd");
  const std::string_view mantissa = body.substr(0, exponent);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  if ((!whole.empty() && !isDigits(whole)) || (!fraction.empty() && !isDigits(fraction))) {
    return false;
  }
  if (point == std::string_view::npos && exponent == std::string_view::npos) return false;
  if (exponent != std::string_view::npos) {
    std::string_view power = body.substr(exponent + 1);
    if (!power.empty() && (power.front() == '+' || power.front() == '-')) power.remove_prefix(1);
    if (!isDigits(power)) return false;
  }
  value.kind = ValueKind::real;
  return true;
}

// The value of a card's value field (after "= "); a problem in words when
// it is none FITS allows.
std::string readValue(std::string_view field, CardValue& value) {
  std::string_view rest = field;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Blank, or a comment straight away: the value is undefined, which FITS allows, so the kind
  // stays none without a problem.
  if (rest.empty() || rest.front() == '/') return {};
  // After a value only blanks may come, or a comment that opens with a slash.
  const auto commentOnly = [](std::string_view after) {
    after = trimmedBlanks(after);
    return after.empty() || after.front() == '/';
  };
  if (rest.front() == '\'') {
    // The text is read to its closing quote before a comment is looked for, so a slash inside the
    // quotes belongs to it. 'a''b' gives a'b, and 'TABLE   ' gives TABLE, which lets run compare
    // the names of extensions directly.
    std::string text;
    std::size_t i = 1;
    for (;;) {
      if (i >= rest.size()) return "its text value has no closing quote";
      if (rest[i] == '\'') {
        if (i + 1 < rest.size() && rest[i + 1] == '\'') {
          text += '\'';
          i += 2;
          continue;
        }
        break;
      }
      text += rest[i++];
    }
    if (!commentOnly(rest.substr(i + 1))) return "text follows its text value's closing quote";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    value.kind = ValueKind::text;
    value.text = std::move(text);
    return {};
  }
  // Only the parentheses and what follows them are checked, not the two numbers between them.
  if (rest.front() == '(') {
    const std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return "its complex value has no closing parenthesis";
    if (!commentOnly(rest.substr(close + 1))) return "text follows its complex value";
    value.kind = ValueKind::complex;
    return {};
  }
  // A slash ends the token even without a blank before it: "8/bits" has the value 8. In "1 2" the
  // 2 is neither blank nor comment, so the card is refused.
  const std::size_t end = rest.find_first_of(" /");
  const std::string_view token = rest.substr(0, end);
  if (end != std::string_view::npos && !commentOnly(rest.substr(end))) {
    return "its value " + shownText(trimmedBlanks(rest.substr(0, rest.find('/')))) +
           " is neither a number, T, F nor a text in quotes";
  }
  if (token == "T" || token == "F") {
    value.kind = ValueKind::logical;
    value.logical = token == "T";
    return {};
  }
  if (readNumber(token, value)) return {};
  return "its value " + shownText(token) + " is neither a number, T, F nor a text in quotes";
}

// One header's cards, as far as the checks go.
struct Header {
  std::vector<std::string> order;           // the keywords of the first cards, in order
  std::map<std::string, CardValue> values;  // the first card of each keyword
  std::size_t blocks = 0;
};

class Checker {
 public:
  Checker(const FitsReadAt& readAt, std::uint64_t fileSize, const TableLimits& limits)
      : readAt_(readAt), fileSize_(fileSize), limits_(limits) {}

  FitsCheck run() {
    FitsCheck check;
    // Ten bytes hold the keyword, padded to eight, and the "= " of a value card. A file shorter
    // than that gives fewer bytes and fails here too.
    std::array<char, 10> first{};
    if (readAt_(0, first.data(), first.size()) != first.size() ||
        std::string_view(first.data(), first.size()) != "SIMPLE  = ") {
      check.failure = fileFailure("is not a FITS file (it does not begin with SIMPLE =)");
      return check;
    }
    std::uint64_t start = 0;
    for (int hdu = 1; hdu <= mostHdus; ++hdu) {
      hdu_ = hdu;
      Header header;
      if (auto failure = readHeader(start, header)) {
        check.failure = failure;
        return check;
      }
      std::uint64_t dataBytes = 0;
      if (auto failure = checkMandatory(header, dataBytes)) {
        check.failure = failure;
        return check;
      }
      // Both parts fill whole blocks: a header of 2 blocks at 0 puts the data at 5760, and 3000
      // bytes of data are padded to 5760, so the next header begins at 11520.
      const std::uint64_t dataStart = start + header.blocks * blockBytes;
      // Compared by subtraction, as the sum could pass 64 bits; the first test keeps the
      // difference from wrapping.
      if (dataBytes > fileSize_ || dataStart > fileSize_ - dataBytes) {
        check.failure = failed("its data (" + std::to_string(dataBytes) +
                               " bytes) run past the end of the file (" +
                               std::to_string(fileSize_) + " bytes)");
        return check;
      }
      if (hdu > 1) {
        // checkMandatory has already made sure that XTENSION is there and is a text.
        const std::string& extension = header.values["XTENSION"].text;
        if (extension == "BINTABLE" || extension == "TABLE") {
          if (auto failure = checkTable(header, extension == "TABLE")) {
            check.failure = failure;
            return check;
          }
          check.tableHdu = hdu;
          check.asciiTable = extension == "TABLE";
          return check;
        }
      }
      const std::uint64_t padded = (dataBytes + blockBytes - 1) / blockBytes * blockBytes;
      start = dataStart + padded;
      // Passing the end is no failure here, so a file may lack the padding after its last data.
      if (start >= fileSize_) break;
    }
    check.failure = fileFailure("holds no table");
    return check;
  }

 private:
  TableFailure failed(const std::string& problem) const {
    return fileFailure("header " + std::to_string(hdu_) + ": " + problem);
  }
  // Cards count from 1 through the whole header, not anew in each block.
  TableFailure cardFailed(std::size_t card, std::string_view keyword,
                          const std::string& problem) const {
    std::string where = "header " + std::to_string(hdu_) + ", card " + std::to_string(card);
    if (!keyword.empty()) where += " (" + escapedText(keyword) + ")";
    return fileFailure(where + ": " + problem);
  }

  std::optional<TableFailure> readHeader(std::uint64_t start, Header& header) {
    std::array<char, blockBytes> block;
    for (std::size_t b = 0;; ++b) {
      if (b == mostHeaderBlocks) {
        return failed("has no END card in its first " + std::to_string(mostHeaderBlocks) +
                      " blocks");
      }
      const std::uint64_t offset = start + b * blockBytes;
      // Whole blocks only: a last block cut short fails even if an END card lies in the bytes that
      // are there.
      if (offset >= fileSize_ || readAt_(offset, block.data(), block.size()) != block.size()) {
        return b == 0 && hdu_ > 1 ? failed("is cut short: the file ends inside it")
                                  : failed("is cut short: the file ends before its END card");
      }
      for (std::size_t c = 0; c < blockBytes / cardBytes; ++c) {
        const std::string_view card(block.data() + c * cardBytes, cardBytes);
        // The first card of the second block is 1 x 36 + 0 + 1 = 37.
        const std::size_t number = b * (blockBytes / cardBytes) + c + 1;
        bool end = false;
        if (auto failure = readCard(card, number, header, end)) return failure;
        if (end) {
          // The END card settles the header's length in blocks; the cards after it in its block
          // are not looked at.
          header.blocks = b + 1;
          return std::nullopt;
        }
      }
    }
  }

  // A card has its keyword in bytes 1 to 8, "= " in bytes 9 and 10 if it holds a value, and the
  // value from byte 11 on. Each byte is checked first, so the later steps see printable ASCII
  // alone.
  std::optional<TableFailure> readCard(std::string_view card, std::size_t number, Header& header,
                                       bool& end) {
    for (std::size_t i = 0; i < card.size(); ++i) {
      // char may be signed: without the cast a byte from 0x80 up would be negative, and would give
      // a wrong index into the hex digits.
      const auto byte = static_cast<unsigned char>(card[i]);
      if (byte < 0x20 || byte > 0x7E) {
        constexpr std::string_view hex = "0123456789ABCDEF";
        return cardFailed(number, {},
                          std::string("holds the byte 0x") + hex[byte >> 4] + hex[byte & 0xF] +
                              ", which a FITS header does not allow (printable ASCII only)");
      }
    }
    const std::string_view keyword = trimmedBlanks(card.substr(0, 8));
    // Only the blanks after the keyword are cut off here. One before or inside it stays and is
    // refused below, while the trimmed keyword alone would hide a leading one; a keyword of blanks
    // only passes.
    const std::size_t keywordEnd = card.substr(0, 8).find_last_not_of(' ');
    if (keywordEnd != std::string_view::npos &&
        card.substr(0, keywordEnd + 1)
                .find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
            std::string_view::npos) {
      return cardFailed(number, keyword,
                        "its keyword holds a character other than A-Z, 0-9, - and _");
    }
    if (keyword == "END") {
      if (trimmedBlanks(card.substr(8)).empty()) {
        end = true;
        return std::nullopt;
      }
      return cardFailed(number, keyword, "an END card holds more than END");
    }
    CardValue value;
    std::string problem;
    if (keyword == "HIERARCH") {
      // The name goes on past byte 8 in these cards, so the value begins after the first equals
      // sign, wherever that is. Without one the card has no value.
      const std::size_t equals = card.find('=');
      if (equals != std::string_view::npos) problem = readValue(card.substr(equals + 1), value);
    } else if (card.substr(8, 2) == "= ") {
      problem = readValue(card.substr(10), value);
    } else {
      return std::nullopt;  // commentary: COMMENT, HISTORY, blank, CONTINUE
    }
    if (!problem.empty()) return cardFailed(number, keyword, problem);
    if (header.order.size() < 1000) header.order.emplace_back(keyword);
    // emplace does not overwrite: of a repeated keyword the first card counts.
    header.values.emplace(std::string(keyword), std::move(value));
    return std::nullopt;
  }

  // A keyword that must be there with an integer value from low to high.
  std::optional<TableFailure> integerOf(const Header& header, const std::string& keyword,
                                        std::int64_t low, std::int64_t high,
                                        std::int64_t& value) const {
    // Both bounds are included. checkTable passes the same number twice to ask for exactly that
    // value.
    const auto found = header.values.find(keyword);
    if (found == header.values.end()) return failed("has no " + keyword + " keyword");
    const CardValue& card = found->second;
    if (card.kind != ValueKind::integer || card.integerTooLarge || card.integer < low ||
        card.integer > high) {
      return failed(keyword + " is not a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high));
    }
    value = card.integer;
    return std::nullopt;
  }

  // Checks the keywords that must lead a header, and their order, and gives the size of the data
  // behind it. run relies on that size to find the next header.
  std::optional<TableFailure> checkMandatory(Header& header, std::uint64_t& dataBytes) const {
    const bool primary = hdu_ == 1;
    const std::string first = primary ? "SIMPLE" : "XTENSION";
    if (header.order.empty() || header.order[0] != first) {
      return failed(primary ? "is not a FITS header (its first card is not SIMPLE)"
                            : "does not begin with XTENSION");
    }
    // The first keyword in order was just compared, so this lookup finds its card and adds none.
    const CardValue& leading = header.values[first];
    if (primary && !(leading.kind == ValueKind::logical && leading.logical)) {
      return failed("SIMPLE is not T: not a standard FITS file");
    }
    if (!primary && leading.kind != ValueKind::text) return failed("XTENSION is not a text");
    std::int64_t bitpix = 0;
    std::int64_t naxis = 0;
    if (auto failure = integerOf(header, "BITPIX", -64, 64, bitpix)) return failure;
    // The range above lets through numbers such as 12, so the six allowed ones are compared one by
    // one.
    if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 &&
        bitpix != -64) {
      return failed("BITPIX is " + std::to_string(bitpix) + ", none of 8, 16, 32, 64, -32 and -64");
    }
    if (auto failure = integerOf(header, "NAXIS", 0, 999, naxis)) return failure;
    std::vector<std::string> expected = {first, "BITPIX", "NAXIS"};
    std::vector<std::int64_t> axes;
    for (std::int64_t n = 1; n <= naxis; ++n) {
      const std::string keyword = "NAXIS" + std::to_string(n);
      std::int64_t axis = 0;
      if (auto failure = integerOf(header, keyword, 0, INT64_MAX, axis)) return failure;
      axes.push_back(axis);
      expected.push_back(keyword);
    }
    std::int64_t pcount = 0;
    std::int64_t gcount = 1;
    if (!primary) {
      // An extension must give both keywords. A primary header keeps 0 and 1, which change nothing
      // in the size, unless it holds random groups.
      if (auto failure = integerOf(header, "PCOUNT", 0, INT64_MAX, pcount)) return failure;
      if (auto failure = integerOf(header, "GCOUNT", 1, INT64_MAX, gcount)) return failure;
      expected.push_back("PCOUNT");
      expected.push_back("GCOUNT");
    }
    // For an extension with NAXIS = 2 the order is XTENSION, BITPIX, NAXIS, NAXIS1, NAXIS2,
    // PCOUNT, GCOUNT.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i >= header.order.size() || header.order[i] != expected[i]) {
        return failed(expected[i] + " is not card " + std::to_string(i + 1) +
                      ", where FITS puts it");
      }
    }
    // Random groups: NAXIS1 = 0 in a primary header with GROUPS = T.
    bool groups = false;
    if (primary && naxis > 0 && axes[0] == 0) {
      const auto found = header.values.find("GROUPS");
      groups = found != header.values.end() && found->second.kind == ValueKind::logical &&
               found->second.logical;
      if (groups) {
        if (auto failure = integerOf(header, "PCOUNT", 0, INT64_MAX, pcount)) return failure;
        if (auto failure = integerOf(header, "GCOUNT", 1, INT64_MAX, gcount)) return failure;
      }
    }
    // |BITPIX| / 8 x GCOUNT x (PCOUNT + the product of the axes), within 64 bits.
    std::uint64_t elements = naxis == 0 ? 0 : 1;
    bool overflow = false;
    // The NAXIS1 = 0 of random groups only marks them and is left out, or the product would be
    // zero. NAXIS = 0 means no data, so elements starts at 0 then.
    for (std::size_t i = groups ? 1 : 0; i < axes.size(); ++i) {
      // Overflows are gathered, because a wrapped product can look small again in a later step.
      // BITPIX = -32 with axes 100 and 50, PCOUNT 0 and GCOUNT 1 gives 5000 values and 20000
      // bytes.
      overflow |= __builtin_mul_overflow(elements, static_cast<std::uint64_t>(axes[i]), &elements);
    }
    std::uint64_t bytes = 0;
    overflow |= __builtin_add_overflow(elements, static_cast<std::uint64_t>(pcount), &bytes);
    overflow |= __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(gcount), &bytes);
    overflow |= __builtin_mul_overflow(
        bytes, static_cast<std::uint64_t>(bitpix < 0 ? -bitpix : bitpix) / 8, &bytes);
    if (overflow) return failed("its data would be larger than any file");
    dataBytes = bytes;
    return std::nullopt;
  }

  // The bytes one value of a binary table's column type takes (X: bits).
  static std::size_t bytesOfType(char type) {
    switch (type) {
      case 'L':
      case 'B':
      case 'A':
      case 'X':
        return 1;
      case 'I':
        return 2;
      case 'J':
      case 'E':
        return 4;
      case 'K':
      case 'D':
      case 'C':
      case 'P':
        return 8;
      case 'M':
      case 'Q':
        return 16;
      default:
        return 0;
    }
  }

  // A missing keyword that is not required leaves text as the caller set it, so callers pass an
  // empty string.
  std::optional<TableFailure> textOf(const Header& header, const std::string& keyword,
                                     bool required, std::string& text) const {
    const auto found = header.values.find(keyword);
    if (found == header.values.end()) {
      if (required) return failed("has no " + keyword + " keyword");
      return std::nullopt;
    }
    if (found->second.kind != ValueKind::text) return failed(keyword + " is not a text");
    text = found->second.text;
    return std::nullopt;
  }

  // Holds each column's format against the row's width NAXIS1, so that no column reaches past its
  // row. The fixed values come first, as the steps below count on a two-dimensional table of
  // bytes.
  std::optional<TableFailure> checkTable(const Header& header, bool ascii) const {
    std::int64_t value = 0;
    std::int64_t rowBytes = 0;
    std::int64_t fields = 0;
    if (auto failure = integerOf(header, "BITPIX", 8, 8, value)) return failure;
    if (auto failure = integerOf(header, "NAXIS", 2, 2, value)) return failure;
    if (auto failure = integerOf(header, "NAXIS1", 0, INT64_MAX, rowBytes)) return failure;
    if (auto failure = integerOf(header, "GCOUNT", 1, 1, value)) return failure;
    if (ascii) {
      if (auto failure = integerOf(header, "PCOUNT", 0, 0, value)) return failure;
    }
    if (auto failure = integerOf(header, "TFIELDS", 0, 999, fields)) return failure;
    std::uint64_t total = 0;
    for (std::int64_t n = 1; n <= fields; ++n) {
      const std::string index = std::to_string(n);
      std::string form;
      if (auto failure = textOf(header, "TFORM" + index, true, form)) return failure;
      // Only their kind is checked here; for a binary table TDIM is read again below and compared
      // with the format.
      for (const char* keyword : {"TTYPE", "TUNIT", "TDIM", "TDISP"}) {
        std::string ignored;
        if (auto failure = textOf(header, keyword + index, false, ignored)) return failure;
      }
      for (const char* keyword : {"TSCAL", "TZERO"}) {
        const auto found = header.values.find(keyword + index);
        if (found != header.values.end() && found->second.kind != ValueKind::integer &&
            found->second.kind != ValueKind::real) {
          return failed(keyword + index + " is not a number");
        }
      }
      const std::string shownForm = "TFORM" + index + " '" + escapedText(form) + "'";
      std::string_view rest = trimmedBlanks(form);
      // A column of an ASCII table names its own place, so each is checked alone. Binary columns
      // lie one after the other, so their widths are added up as well.
      if (ascii) {
        if (rest.empty() ||
            std::string_view("AIFED").find(rest.front()) == std::string_view::npos) {
          return failed(shownForm + " is not an ASCII table's format (Aw, Iw, Fw.d, Ew.d, Dw.d)");
        }
        const char type = rest.front();
        rest.remove_prefix(1);
        // The width is what stands before the point: 8 in F8.3. The digits after the point are not
        // checked.
        const std::string_view widthText = rest.substr(0, rest.find('.'));
        std::int64_t width = 0;
        std::int64_t column = 0;
        const auto [end, error] =
            std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
        if (error != std::errc{} || end != widthText.data() + widthText.size() || width < 1) {
          return failed(shownForm + " gives no width");
        }
        if (type == 'A' && static_cast<std::uint64_t>(width) > limits_.textWidth) {
          return failed("column " + index + " holds texts of " + std::to_string(width) +
                        " characters, more than " + std::to_string(limits_.textWidth));
        }
        if (auto failure = integerOf(header, "TBCOL" + index, 1, rowBytes, column)) {
          return failure;
        }
        // TBCOL counts from 1, so with NAXIS1 = 20 a column at 15 has 20 - 15 + 1 = 6 characters
        // left, and a width of 7 is refused. integerOf has kept the column within the row, so this
        // cannot go below 1.
        if (width > rowBytes - column + 1) {
          return failed(shownForm + " at TBCOL" + index + " = " + std::to_string(column) +
                        " runs past NAXIS1 (" + std::to_string(rowBytes) + ")");
        }
        continue;
      }
      std::size_t digits = 0;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      // A type without a count stands for one value: E is 1E.
      std::uint64_t repeat = 1;
      if (digits > 0) {
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, repeat);
        // from_chars leaves repeat at 1 when the count does not fit. The largest number takes its
        // place, so the size checks below see a huge count and not a small one.
        if (error != std::errc{}) repeat = UINT64_MAX;
      }
      if (digits == rest.size() || bytesOfType(rest[digits]) == 0) {
        return failed(shownForm +
                      " is not a binary table's format (rT, T one of L X B I J K A "
                      "E D C M P Q)");
      }
      const char type = rest[digits];
      const std::string_view after = rest.substr(digits + 1);
      // In 1PE(200) the letter after P is the type of the arrays' values and must be there; what
      // follows it is not read. A column holds one descriptor or, with a count of 0, none.
      if (type == 'P' || type == 'Q') {
        if (after.empty() ||
            std::string_view("LXBIJKAEDCM").find(after.front()) == std::string_view::npos) {
          return failed(shownForm + " gives no type of its arrays");
        }
        if (repeat > 1) return failed(shownForm + " repeats an array descriptor");
      } else if (!after.empty() && !(type == 'A' && isDigits(after))) {
        return failed(shownForm + " is not a binary table's format (text follows its type)");
      }
      const std::uint64_t size = bytesOfType(type);
      // X counts bits, rounded up to whole bytes: 12X takes 12 / 8 = 1 and one more for the rest,
      // so 2. For the other types a product past 64 bits becomes the largest number. size is never
      // zero here, as unknown types were refused above.
      const std::uint64_t bytes = type == 'X' ? (repeat / 8 + (repeat % 8 != 0 ? 1 : 0))
                                  : repeat > UINT64_MAX / size ? UINT64_MAX
                                                               : repeat * size;
      if (type == 'A' && repeat > limits_.textWidth) {
        return failed("column " + index + " holds texts of " + std::to_string(repeat) +
                      " characters, more than " + std::to_string(limits_.textWidth));
      }
      // Checked before it is added: total and bytes are then each at most NAXIS1, a signed 64-bit
      // number, so their unsigned sum cannot wrap. Columns that take less than NAXIS1 are
      // accepted.
      if (bytes > static_cast<std::uint64_t>(rowBytes)) {
        return failed(shownForm + " takes more bytes a row than NAXIS1 (" +
                      std::to_string(rowBytes) + ")");
      }
      total += bytes;
      if (total > static_cast<std::uint64_t>(rowBytes)) {
        return failed("the columns' formats take more bytes a row than NAXIS1 (" +
                      std::to_string(rowBytes) + ")");
      }
      std::string dims;
      if (auto failure = textOf(header, "TDIM" + index, false, dims)) return failure;
      if (!dims.empty() && (type == 'P' || type == 'Q')) {
        return failed("TDIM" + index + " is given for arrays of varying length");
      }
      if (!dims.empty()) {
        std::string_view d = trimmedBlanks(dims);
        if (d.size() < 2 || d.front() != '(' || d.back() != ')') {
          return failed("TDIM" + index + " '" + escapedText(dims) + "' is not (n,m,...)");
        }
        d = d.substr(1, d.size() - 2);
        // The dimensions may hold fewer values than the format but not more: (3,4) makes 12, which
        // fits 12E and is refused for 10E.
        std::uint64_t product = 1;
        // at may equal the size once more, so the empty part after a trailing comma is seen and
        // refused: "(3,)" fails, while "(3,4)" ends with at past the size.
        for (std::size_t at = 0; at <= d.size();) {
          std::size_t comma = d.find(',', at);
          if (comma == std::string_view::npos) comma = d.size();
          const std::string_view part = trimmedBlanks(d.substr(at, comma - at));
          std::uint64_t axis = 0;
          const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), axis);
          if (error != std::errc{} || end != part.data() + part.size() || part.empty()) {
            return failed("TDIM" + index + " '" + escapedText(dims) + "' is not (n,m,...)");
          }
          if (__builtin_mul_overflow(product, axis, &product) || product > repeat) {
            return failed("TDIM" + index + " '" + escapedText(dims) + "' holds more values than " +
                          shownForm);
          }
          at = comma + 1;
        }
      }
      // Only the kind is checked: whether the number suits the column's type is not looked at.
      const auto null = header.values.find("TNULL" + index);
      if (null != header.values.end() && null->second.kind != ValueKind::integer) {
        return failed("TNULL" + index + " is not a whole number");
      }
    }
    const auto heap = header.values.find("THEAP");
    if (heap != header.values.end() && heap->second.kind != ValueKind::integer) {
      return failed("THEAP is not a whole number");
    }
    return std::nullopt;
  }

  // A reference: the caller's function must outlive the Checker, which checkFitsHeaders ensures by
  // using it within one call.
  const FitsReadAt& readAt_;
  std::uint64_t fileSize_;
  TableLimits limits_;
  // The number of the header being read, from 1. run sets it before each header; the messages name
  // it, and checkMandatory tells the primary header by it.
  int hdu_ = 1;
};

}  // namespace

FitsCheck checkFitsHeaders(const FitsReadAt& readAt, std::uint64_t fileSize,
                           const TableLimits& limits) {
  return Checker(readAt, fileSize, limits).run();
}

}  // namespace vesk
