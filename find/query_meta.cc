/*
 * Turns the options of one search into the ordered list of named entries that describe it in the
 * table written. queryMeta appends them one after another, so the order of its statements is the
 * order of the entries, and a magnitude or row limit that was not given leaves no entry. The
 * helpers turn enum values and the catalogue directory into text.
 */
#include "query_meta.h"

#include <stdlib.h>

#include <climits>

namespace vesk {

namespace {

// combined leaves the switch and shares the final return with any value outside the enumerators.
// Without a default label, a compiler that checks enum switches can point out an enumerator added
// later.
const char* bandName(MagnitudeBand band) {
  switch (band) {
    case MagnitudeBand::red:
      return "red";
    case MagnitudeBand::blue:
      return "blue";
    case MagnitudeBand::listing:
      return "listing";
    case MagnitudeBand::combined:
      break;
  }
  return "combined";
}

const char* sortName(SortKey key) {
  switch (key) {
    case SortKey::catalogue:
      return "catalogue";
    case SortKey::distance:
      return "distance";
    case SortKey::ra:
      return "ra";
    case SortKey::dec:
      return "dec";
    case SortKey::red:
      return "red";
    case SortKey::blue:
      return "blue";
    case SortKey::combined:
      break;
  }
  return "combined";
}

// An empty directory stands for the working one. realpath needs a path that exists, so on failure
// the text comes back as given, or as "." when it was empty.
std::string resolvedDirectory(const std::string& directory) {
  const std::string given = directory.empty() ? "." : directory;
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) return given;
  return resolved;
}

}  // namespace

std::vector<MetaEntry> queryMeta(const FindOptions& options) {
  std::vector<MetaEntry> meta;
  // The name's length also cuts the version: 9 characters and the blank after them are dropped, so
  // "vesk-find 1.3" leaves "1.3". A new name must be changed in findVersion() too.
  const std::string program = "vesk-find";
  meta.push_back(textEntry("program", "PROGRAM", program, "the program that wrote the table"));
  // findVersion() is "vesk-find 1.3".
  meta.push_back(
      textEntry("version", "VERSION", findVersion().substr(program.size() + 1), "its version"));
  const bool cone = options.shape == SearchShape::cone;
  meta.push_back(textEntry("shape", "SHAPE", cone ? "cone" : "box",
                           cone ? "the stars within a radius of the centre"
                                : "the stars of the box that vesk searches"));
  meta.push_back(realEntry("centre_ra", "RA_CENT", options.raDeg, "deg", "pos.eq.ra",
                           "right ascension of the centre"));
  meta.push_back(realEntry("centre_dec", "DEC_CENT", options.decDeg, "deg", "pos.eq.dec",
                           "declination of the centre"));
  if (cone) {
    meta.push_back(realEntry("radius", "RADIUS", options.sizeDeg, "deg", "", "the cone's radius"));
  } else {
    meta.push_back(
        realEntry("half_size", "HALFSIZE", options.sizeDeg, "deg", "", "the box's half-size"));
  }
  if (options.magLimit) {
    meta.push_back(realEntry("mag_limit", "MAGLIMIT", *options.magLimit, "mag", "",
                             "only stars brighter than this in the band"));
  }
  meta.push_back(textEntry("band", "BAND", bandName(options.band),
                           "the magnitude of the limit: red, blue, combined or listing"));
  meta.push_back(textEntry("sort", "SORT", sortName(options.sort), "the order of the rows"));
  if (options.maxRows) {
    meta.push_back(integerEntry("max_rows", "MAXROWS", *options.maxRows, "at most this many rows"));
  }
  meta.push_back(textEntry("catalogue", "CATALOG", resolvedDirectory(options.catalogueDir),
                           "the directory of the catalogue's vesk.cfg"));
  return meta;
}

}  // namespace vesk
