#pragma once

#include <string>
#include <string_view>

// Texts made safe for the table formats that carry them. Each takes any
// bytes (a path or a name from a user's file may hold anything); a byte that
// does not belong to a well-formed UTF-8 sequence counts as one character,
// U+FFFD.

namespace vesk {

// The text as well-formed UTF-8: each stray byte as U+FFFD.
std::string validUtf8(std::string_view text);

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
