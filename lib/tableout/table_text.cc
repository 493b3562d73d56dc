/*
 * Turns arbitrary bytes into text that each table format can hold. forEachCharacter walks a text
 * through decodeAt, which gives one character and its length at a time, and the escaping functions
 * choose what to append for each. Because decoding replaces stray bytes, what they build is
 * well-formed whatever came in. appendCsvField differs: it decodes only to decide on quotes and
 * then copies the bytes unchanged, so a caller that wants stray bytes replaced runs cleanText
 * first.
 */
#include "tableout/table_text.h"

#include <cstdint>
#include <cstdio>

namespace vesk {

namespace {

constexpr char32_t replacement = 0xFFFD;

// The character that starts text at position at, and the bytes it takes: a
// well-formed UTF-8 sequence (no overlong form, no surrogate, at most
// U+10FFFF), else U+FFFD for the one byte.
struct Decoded {
  char32_t character;
  std::size_t length;
};

// at must be below text.size(), as the lead byte is read unchecked. Each continuation byte adds
// six bits: for E2 82 AC the value starts as 0x2, becomes 0x82 and ends as 0x20AC, with length 3.
Decoded decodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t least = 0;
  char32_t value = 0;
  // The lead ranges leave out 80 to BF, which only continue a sequence, C0 and C1, which could
  // only start overlong forms, and F5 upwards, which would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, value = lead & 0x07;
  } else {
    return {replacement, 1};
  }
  // Only one byte is consumed on failure, so the bytes after it are decoded afresh: a text ending
  // in E2 82 gives two U+FFFD, not one.
  if (at + length > text.size()) return {replacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {replacement, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, below the least 0x800
  // for three bytes, and F4 90 80 80 to 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {replacement, 1};
  }
  return {value, length};
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls each(character) for every character of text.
template <typename Each>
void forEachCharacter(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decodeAt(text, at);
    each(decoded.character);
    at += decoded.length;
  }
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCharacter(text, [&](char32_t c) { appendUtf8(out, c); });
  return out;
}

std::string cleanText(std::string_view text) {
  if (isCleanText(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  // NUL is well-formed UTF-8 and decodes as itself, so it has to be replaced here; validUtf8 keeps
  // it.
  forEachCharacter(text, [&](char32_t c) { appendUtf8(out, c == 0 ? replacement : c); });
  return out;
}

bool isCleanText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\0') return false;
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const Decoded decoded = decodeAt(text, at);
    // The length tells the two apart: a stray byte is reported with length 1, a written U+FFFD
    // with 3.
    if (decoded.character == replacement && decoded.length == 1) {
      // A stray byte, unless it is U+FFFD itself written out (3 bytes).
      return false;
    }
    at += decoded.length;
  }
  return true;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachCharacter(text, [&](char32_t) { ++count; });
  return count;
}

std::string backslashEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCharacter(text, [&](char32_t c) {
    char escape[16];
    switch (c) {
      case '\\':
        out += "\\\\";
        return;
      case '\t':
        out += "\\t";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      default:
        break;
    }
    // The four characters with short escapes have already returned, so this sees the remaining
    // controls: 0x1B becomes \x1B.
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      appendUtf8(out, c);
    }
  });
  return out;
}

bool csvNeedsQuotes(std::string_view text) {
  if (text.empty()) return false;
  // front and back need a text that is not empty, which the line above ensures; an empty field
  // stays unquoted.
  if (text.front() == '#' || text.front() == ' ' || text.back() == ' ') return true;
  bool quoted = false;
  forEachCharacter(text, [&](char32_t c) {
    // The walk cannot stop early, so an earlier find is carried along by the first operand.
    quoted = quoted || c == ',' || c == '"' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
             c == '\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
  });
  return quoted;
}

void appendCsvField(std::string& out, std::string_view text) {
  if (!csvNeedsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  // Going by bytes is enough: in UTF-8 the byte of a double quote never occurs inside a longer
  // sequence.
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCharacter(text, [&](char32_t c) {
    // Tab, line feed and carriage return must return from here, or the test for c < 0x20 after the
    // switch would turn them into U+FFFD. Each character is seen once, so the & of an entity just
    // written is not escaped again.
    switch (c) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '"':
        out += "&quot;";
        return;
      case '\'':
        out += "&apos;";
        return;
      case '\t':
        out += "&#9;";
        return;
      case '\n':
        out += "&#10;";
        return;
      case '\r':
        out += "&#13;";
        return;
      default:
        break;
    }
    // Nor can XML 1.0 hold U+FFFE and U+FFFF.
    appendUtf8(out, c < 0x20 || c == 0xFFFE || c == 0xFFFF ? replacement : c);
  });
  return out;
}

std::string yamlQuoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  forEachCharacter(text, [&](char32_t c) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      char escape[16];
      // A YAML \x escape names a code point, not a byte, so U+0085 is \x85 although UTF-8 stores
      // it as C2 85.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      appendUtf8(out, c);
    }
  });
  out += '"';
  return out;
}

std::string fitsAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One byte is written per character, not per input byte, so a two-byte letter becomes a single
  // '?' and the result is characterCount(text) long.
  forEachCharacter(text,
                   [&](char32_t c) { out += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?'; });
  return out;
}

}  // namespace vesk
