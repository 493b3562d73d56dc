/*
 * Turns the facts of one query into the ordered list of name, FITS keyword and value entries that
 * a table carries as its meta. queryMeta writes the program and version, then hands the list to
 * addCrossMatch or addCentre according to the shape, and appends the limit, sort, row and
 * catalogue entries that both kinds share. The helpers append to the same vector, so the order of
 * the calls is the order of the entries. Optional facts that are not set leave their entry out
 * rather than writing an empty one.
 */
#include "table/query_meta.h"

#include <stdlib.h>

#include <climits>

#include "cli/version.h"
#include "table/query_words.h"

namespace vesk {

namespace {

// Looks value up in a table of words and gives the first match. Callers name T outright, because
// it cannot be deduced through the conversion of a plain array to std::span.
template <typename T>
std::string wordOf(std::span<const Choice<T>> choices, T value) {
  for (const Choice<T>& choice : choices) {
    if (choice.value == value) return std::string(choice.word);
  }
  // A value without a word in the table gives an empty text, not an error, so a new enumerator
  // needs its row in query_words.h too.
  return {};
}

// The path made absolute with its links followed. realpath fails for a path that does not exist,
// among others, and the text then stays as given.
std::string resolvedPath(const std::string& given) {
  // With a buffer of its own passed in, realpath allocates nothing that would have to be freed.
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) return given;
  return resolved;
}

// The frame of the catalogue's positions, which a target list's are taken
// to share.
void addFrame(std::vector<MetaEntry>& meta) {
  meta.push_back(textEntry("frame", "RADESYS", std::string(positionFrame),
                           "the frame of every position of the table"));
  meta.push_back(
      realEntry("equinox", "EQUINOX", positionEquinoxYear, "yr", "", "its equinox: J2000"));
}

// A single search's entries after the version.
void addCentre(std::vector<MetaEntry>& meta, const QueryFacts& facts) {
  // Whatever is not a cone is described as a box here; queryMeta has already sent cross-matches
  // elsewhere.
  const bool cone = facts.shape == SearchShape::cone;
  meta.push_back(textEntry("shape", "SHAPE", cone ? "cone" : "box",
                           cone ? "the stars within a radius of the centre"
                                : "the stars of the box that vesk searches"));
  addFrame(meta);
  meta.push_back(realEntry("centre_ra", "RA_CENT", facts.raDeg, "deg", "pos.eq.ra",
                           "right ascension of the centre"));
  meta.push_back(realEntry("centre_dec", "DEC_CENT", facts.decDeg, "deg", "pos.eq.dec",
                           "declination of the centre"));
  if (cone) {
    meta.push_back(realEntry("radius", "RADIUS", facts.sizeDeg, "deg", "", "the cone's radius"));
  } else {
    meta.push_back(
        realEntry("half_size", "HALFSIZE", facts.sizeDeg, "deg", "", "the box's half-size"));
  }
}

// A cross-match's entries after the version.
void addCrossMatch(std::vector<MetaEntry>& meta, const QueryFacts& facts) {
  meta.push_back(textEntry("shape", "SHAPE", "crossmatch",
                           "the stars within a radius of each target of a list"));
  addFrame(meta);
  const std::string& given = facts.targets;
  // The dash means standard input only when targets is a path; otherwise the text is written
  // untouched, even if it is a dash.
  meta.push_back(textEntry("targets", "TARGETS",
                           !facts.targetsArePath ? given
                           : given == "-"        ? "standard input"
                                                 : resolvedPath(given),
                           "the target list"));
  meta.push_back(textEntry("ra_column", "RA_COL", facts.raColumn,
                           "the target list's column of right ascensions"));
  meta.push_back(textEntry("dec_column", "DEC_COL", facts.decColumn,
                           "the target list's column of declinations"));
  if (!facts.nameColumn.empty()) {
    meta.push_back(textEntry("name_column", "NAME_COL", facts.nameColumn, "its column of names"));
  }
  if (!facts.radiusColumn.empty()) {
    meta.push_back(
        textEntry("radius_column", "RAD_COL", facts.radiusColumn, "its column of radii"));
  }
  // Tests whether a radius was given, not its value. With a radius column as well, this one only
  // fills in for empty cells, and the description says so.
  if (facts.radiusDeg) {
    meta.push_back(realEntry("radius", "RADIUS", *facts.radiusDeg, "deg", "",
                             facts.radiusColumn.empty() ? "every target's radius"
                                                        : "the radius of an empty radius cell"));
  }
  meta.push_back(textEntry("match", "MATCH", wordOf<MatchMode>(matchWords, facts.match),
                           "which stars of each target: all, nearest or symmetric"));
  // Symmetric mode gives "no" here, as only MatchMode::nearest counts; the match entry tells the
  // three modes apart.
  meta.push_back(textEntry("nearest", "NEAREST", facts.match == MatchMode::nearest ? "yes" : "no",
                           "only the nearest star of each target"));
  // unmatchedOnly is tested first, so it gives "only" even when unmatched is false.
  meta.push_back(textEntry("unmatched", "UNMATCH",
                           facts.unmatchedOnly ? "only"
                           : facts.unmatched   ? "yes"
                                               : "no",
                           "a row also (only: only) for each target without a star"));
}

}  // namespace

std::vector<MetaEntry> queryMeta(const QueryFacts& facts) {
  std::vector<MetaEntry> meta;
  meta.push_back(
      textEntry("program", "PROGRAM", facts.program, "the program that wrote the table"));
  meta.push_back(textEntry("version", "VERSION", std::string(versionNumber), "its version"));
  const bool crossMatch = facts.shape == SearchShape::crossMatch;
  if (crossMatch) {
    addCrossMatch(meta, facts);
  } else {
    addCentre(meta, facts);
  }
  if (facts.magLimit) {
    meta.push_back(realEntry("mag_limit", "MAGLIMIT", *facts.magLimit, "mag", "",
                             "only stars brighter than this in the band"));
  }
  meta.push_back(textEntry("band", "BAND", wordOf<MagnitudeBand>(bandWords, facts.band),
                           "the magnitude of the limit: red, blue, combined or listing"));
  // A cross-match ignores facts.sort. SortKey::catalogue is handled apart because its word in
  // sortWords is "none", while the meta says "catalogue".
  meta.push_back(textEntry(
      "sort", "SORT",
      crossMatch                         ? "target"
      : facts.sort == SortKey::catalogue ? "catalogue"
                                         : wordOf<SortKey>(sortWords, facts.sort),
      crossMatch ? "the order of the rows: by target, then distance" : "the order of the rows"));
  if (facts.maxRows) {
    meta.push_back(integerEntry("max_rows", "MAXROWS", *facts.maxRows, "at most this many rows"));
    // rowsFound without maxRows is not written at all.
    if (facts.rowsFound) {
      meta.push_back(integerEntry("rows_found", "NFOUND", *facts.rowsFound,
                                  "the rows found, before max_rows"));
      // Strictly more rows than the limit count as cut: with a limit of 100, 100 found gives "no"
      // and 101 gives "yes".
      meta.push_back(textEntry("max_cut", "MAXCUT",
                               *facts.rowsFound > *facts.maxRows ? "yes" : "no",
                               "whether max_rows left rows out"));
    }
  }
  // An empty directory becomes "." first, since realpath fails on an empty path and the entry
  // would come out empty.
  meta.push_back(textEntry("catalogue", "CATALOG",
                           resolvedPath(facts.catalogueDir.empty() ? "." : facts.catalogueDir),
                           "the directory of the catalogue's vesk.cfg"));
  if (!facts.catalogueSha256.empty()) {
    meta.push_back(
        textEntry("catalogue_sha256", "CATSHA", facts.catalogueSha256,
                  "the catalogue by its content: SHA-256 of its " + facts.catalogueSha256Of));
    meta.push_back(
        textEntry("catalogue_sha256_of", "CATSHAOF", facts.catalogueSha256Of, "the file digested"));
  }
  return meta;
}

}  // namespace vesk
