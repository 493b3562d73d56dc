#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts made safe for the table formats that carry them. Each takes any
// bytes (a path or a name from a user's file may hold anything); a byte that
// does not belong to a well-formed UTF-8 sequence counts as one character,
// U+FFFD.

namespace vesk {

// The text as well-formed UTF-8: each stray byte as U+FFFD.
std::string validUtf8(std::string_view text);

// The text as every table format takes a name: well-formed UTF-8 without
// NUL, each stray byte and each NUL as U+FFFD; and whether a text is so
// already.
std::string cleanText(std::string_view text);
bool isCleanText(std::string_view text);

// The characters of a text (a stray byte one).
std::size_t characterCount(std::string_view text);

// A text on one line, as TSV (linear TSV, extended) and the text table
// write it: a backslash doubled; tab, line feed and carriage return as \t,
// \n and \r; the other C0 controls and DEL as \xHH; the C1 controls
// (U+0085 among them), U+2028 and U+2029 as \uHHHH. So no reader takes
// anything in it for a line end or a delimiter.
std::string backslashEscaped(std::string_view text);

// Appends a CSV field (RFC 4180), also for ECSV: in double quotes, a quote
// doubled, when it holds a comma or a quote, anything that a reader may
// take for a line end (CR, LF, VT, FF, FS, GS, RS, U+0085, U+2028,
// U+2029), a tab, a blank at either end, or begins with '#' (which some
// readers take for a comment); else as it is.
void appendCsvField(std::string& out, std::string_view text);
// Whether appendCsvField quotes text.
bool csvNeedsQuotes(std::string_view text);

// XML character data, also fit for an attribute value in double quotes:
// & < > " ' as entities; tab, line feed and carriage return as character
// references (so that an attribute keeps them); the other control
// characters, which XML 1.0 cannot hold at all, as U+FFFD.
std::string xmlEscaped(std::string_view text);

// A YAML double-quoted scalar, the quotes included, that stays on one line:
// " and \ escaped; control characters, U+0085, U+2028, U+2029 and U+FEFF as
// \x or \u escapes.
std::string yamlQuoted(std::string_view text);

// Text for a FITS header or character column, which hold printable ASCII
// only: 0x20 to 0x7E kept, every other character '?'.
std::string fitsAscii(std::string_view text);

}  // namespace vesk
