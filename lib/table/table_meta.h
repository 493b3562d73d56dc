#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Facts about a table besides its columns (the query that made it, the
// program that wrote it), for the formats that carry them: ECSV's meta, a
// VOTable's INFO and PARAM elements, FITS header keywords.

namespace vesk {

// The frame of every position a table holds, the catalogue's: the ICRS, at
// the equinox J2000.
inline constexpr std::string_view positionFrame = "ICRS";
inline constexpr std::string_view positionEquinox = "J2000";
inline constexpr double positionEquinoxYear = 2000.0;

enum class MetaKind { text, real, integer };

struct MetaEntry {
  std::string name;     // the ECSV key and the VOTable name: "centre_ra"
  std::string keyword;  // the FITS keyword: 1 to 8 of A-Z, 0-9, '-' and '_' ("RA_CENT")
  MetaKind kind = MetaKind::text;
  // The value as text: any text; a real as decimal digits with a point and
  // no exponent ("279.2345833", "0.5", "-12.0"), as realEntry writes it; an
  // integer as decimal digits.
  std::string value;
  std::string unit;     // "deg", "mag", or empty
  std::string ucd;      // its unified content descriptor, or empty
  std::string comment;  // what it is, in a few words
};

MetaEntry textEntry(std::string name, std::string keyword, std::string value, std::string comment);
// value as the shortest decimal text that reads back as the same double,
// always with a point: 0.5 is "0.5", 12 is "12.0", 1e-7 is "0.0000001".
// value must be finite.
MetaEntry realEntry(std::string name, std::string keyword, double value, std::string unit,
                    std::string ucd, std::string comment);
MetaEntry integerEntry(std::string name, std::string keyword, std::int64_t value,
                       std::string comment);

}  // namespace vesk
