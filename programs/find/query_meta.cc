#include "find/query_meta.h"

#include <stdlib.h>

#include <climits>

#include "cli/version.h"

namespace vesk {

namespace {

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

std::string resolvedPath(const std::string& given) {
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) return given;
  return resolved;
}

// A single search's entries after the version.
void addCentre(std::vector<MetaEntry>& meta, const FindOptions& options) {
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
}

// A cross-match's entries after the version.
void addCrossMatch(std::vector<MetaEntry>& meta, const FindOptions& options) {
  const TargetSource& targets = *options.targets;
  meta.push_back(textEntry("shape", "SHAPE", "crossmatch",
                           "the stars within a radius of each target of a list"));
  meta.push_back(textEntry("targets", "TARGETS",
                           targets.path == "-" ? "standard input" : resolvedPath(targets.path),
                           "the target list"));
  meta.push_back(textEntry("ra_column", "RA_COL", targets.raColumn,
                           "the target list's column of right ascensions"));
  meta.push_back(textEntry("dec_column", "DEC_COL", targets.decColumn,
                           "the target list's column of declinations"));
  if (!targets.nameColumn.empty()) {
    meta.push_back(textEntry("name_column", "NAME_COL", targets.nameColumn, "its column of names"));
  }
  if (!targets.radiusColumn.empty()) {
    meta.push_back(
        textEntry("radius_column", "RAD_COL", targets.radiusColumn, "its column of radii"));
  }
  if (targets.radiusDeg) {
    meta.push_back(realEntry("radius", "RADIUS", *targets.radiusDeg, "deg", "",
                             targets.radiusColumn.empty() ? "every target's radius"
                                                          : "the radius of an empty radius cell"));
  }
  meta.push_back(textEntry("nearest", "NEAREST", options.nearest ? "yes" : "no",
                           "only the nearest star of each target"));
  meta.push_back(textEntry("unmatched", "UNMATCH", options.unmatched ? "yes" : "no",
                           "a row also for each target without a star"));
}

}  // namespace

std::vector<MetaEntry> queryMeta(const FindOptions& options) {
  std::vector<MetaEntry> meta;
  meta.push_back(
      textEntry("program", "PROGRAM", std::string(findName), "the program that wrote the table"));
  meta.push_back(textEntry("version", "VERSION", std::string(versionNumber), "its version"));
  const bool crossMatch = options.shape == SearchShape::crossMatch;
  if (crossMatch) {
    addCrossMatch(meta, options);
  } else {
    addCentre(meta, options);
  }
  if (options.magLimit) {
    meta.push_back(realEntry("mag_limit", "MAGLIMIT", *options.magLimit, "mag", "",
                             "only stars brighter than this in the band"));
  }
  meta.push_back(textEntry("band", "BAND", bandName(options.band),
                           "the magnitude of the limit: red, blue, combined or listing"));
  meta.push_back(textEntry(
      "sort", "SORT", crossMatch ? "target" : sortName(options.sort),
      crossMatch ? "the order of the rows: by target, then distance" : "the order of the rows"));
  if (options.maxRows) {
    meta.push_back(integerEntry("max_rows", "MAXROWS", *options.maxRows, "at most this many rows"));
  }
  meta.push_back(textEntry("catalogue", "CATALOG",
                           resolvedPath(options.catalogueDir.empty() ? "." : options.catalogueDir),
                           "the directory of the catalogue's vesk.cfg"));
  return meta;
}

}  // namespace vesk
