/*
 * Finds which column of a table holds a right ascension, a declination or a blue or red magnitude,
 * and words the message when none can be settled on. findUsualColumn takes the role's row of
 * usualColumns and tries its lists in turn, UCDs before names, accepting a list only when exactly
 * one column matches it. Otherwise it hands back the rival columns, or none, as candidates, from
 * which notFoundText chooses its wording. namedColumn instead looks up a name given by the caller.
 */
#include "tablein/column_roles.h"

#include <algorithm>
#include <cctype>

#include "csv/csv_scan.h"

namespace vesk {

namespace {

std::string lowered(std::string_view text) {
  std::string low(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII bytes.
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low;
}

// The words of a UCD, in lower case and in order: "pos.eq.ra;meta.main" and
// "meta.main; POS.EQ.RA" are one UCD.
std::vector<std::string> ucdWords(std::string_view ucd) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // With <=, an empty text or one ending in ';' gets one more pass, whose empty word is dropped
  // below. "a;b" has size 3: start goes 0, 2, then 4, which ends the loop.
  while (start <= ucd.size()) {
    std::size_t end = ucd.find(';', start);
    if (end == std::string_view::npos) end = ucd.size();
    std::string word = lowered(ucd.substr(start, end - start));
    word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
    if (!word.empty()) words.push_back(std::move(word));
    start = end + 1;
  }
  std::sort(words.begin(), words.end());
  return words;
}

// The whole lists of words must agree, so "pos.eq.ra" does not match "pos.eq.ra;meta.main". That
// is what keeps the main and the other UCDs apart.
bool sameUcd(std::string_view a, std::string_view b) {
  return ucdWords(a) == ucdWords(b);
}

std::vector<std::size_t> withUcd(const std::vector<TableColumn>& columns,
                                 const std::vector<std::string_view>& ucds) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    for (const std::string_view ucd : ucds) {
      if (!columns[i].ucd.empty() && sameUcd(columns[i].ucd, ucd)) {
        found.push_back(i);
        // Stops at the first match, so that a column is listed once and cannot look like two
        // rivals.
        break;
      }
    }
  }
  return found;
}

}  // namespace

std::string_view roleWords(ColumnRole role) {
  switch (role) {
    case ColumnRole::ra:
      return "right ascension";
    case ColumnRole::dec:
      return "declination";
    case ColumnRole::blue:
      return "blue magnitude";
    case ColumnRole::red:
      return "red magnitude";
  }
  return "";
}

// Built on the first call and kept, so the reference stays valid. Every role needs a row here,
// since findUsualColumn uses the row it looks up without checking that there is one.
const std::vector<UsualColumns>& usualColumns() {
  static const std::vector<UsualColumns> table = {
      {ColumnRole::ra,
       {"pos.eq.ra;meta.main", "POS_EQ_RA_MAIN"},
       {"pos.eq.ra", "POS_EQ_RA"},
       {"ra", "RA", "RAJ2000", "_RAJ2000", "RA_ICRS", "ra_deg", "RAdeg", "alpha"}},
      {ColumnRole::dec,
       {"pos.eq.dec;meta.main", "POS_EQ_DEC_MAIN"},
       {"pos.eq.dec", "POS_EQ_DEC"},
       {"dec", "DEC", "DEJ2000", "_DEJ2000", "DE_ICRS", "dec_deg", "DEdeg", "delta"}},
      {ColumnRole::blue,
       {"phot.mag;em.opt.B;meta.main"},
       {"phot.mag;em.opt.B", "PHOT_PHG_B"},
       {"blue", "Bmag", "B", "bmag", "mag_blue", "blue_mag"}},
      {ColumnRole::red,
       {"phot.mag;em.opt.R;meta.main"},
       {"phot.mag;em.opt.R", "PHOT_PHG_R"},
       {"red", "Rmag", "R", "rmag", "mag_red", "red_mag"}},
  };
  return table;
}

ColumnFound findUsualColumn(const std::vector<TableColumn>& columns, ColumnRole role) {
  const auto usual = std::find_if(usualColumns().begin(), usualColumns().end(),
                                  [role](const UsualColumns& u) { return u.role == role; });
  ColumnFound found;
  // Fills found only for a single candidate; otherwise found is left as it was for the next
  // attempt.
  const auto one = [&](const std::vector<std::size_t>& candidates, const std::string& how) {
    if (candidates.size() == 1) {
      found.index = candidates.front();
      found.how = how;
      return true;
    }
    return false;
  };
  // The UCDs first: the main one, then one not marked main; two that are
  // both main leave it to the names no more than to a guess.
  const std::vector<std::size_t> main = withUcd(columns, usual->mainUcds);
  if (one(main, "by its UCD " + columns[main.empty() ? 0 : main.front()].ucd)) return found;
  if (main.size() > 1) {
    found.candidates = main;
    return found;
  }
  const std::vector<std::size_t> other = withUcd(columns, usual->otherUcds);
  // Several matches here do not end the search, unlike several main ones: of two columns with
  // "pos.eq.ra", the one named "ra" can still be picked by its name.
  if (one(other, "by its UCD " + columns[other.empty() ? 0 : other.front()].ucd)) return found;

  std::vector<std::size_t> exact;
  std::vector<std::size_t> inCase;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& name = columns[i].name;
    for (const std::string_view usualName : usual->names) {
      if (name == usualName) {
        exact.push_back(i);
        break;
      }
    }
  }
  if (one(exact, "by its name")) return found;
  // A table with both "ra" and "RA" stops here, as both spellings are in the list.
  if (exact.size() > 1) {
    found.candidates = exact;
    return found;
  }
  // Another case will do for names of two letters and more ("Ra", "DEC"),
  // never for one ("b", galactic latitude, is not B).
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string low = lowered(columns[i].name);
    for (const std::string_view usualName : usual->names) {
      if (usualName.size() > 1 && low == lowered(usualName)) {
        inCase.push_back(i);
        break;
      }
    }
  }
  if (one(inCase, "by its name")) return found;
  // Here candidates is either empty or holds at least two columns.
  found.candidates = inCase;
  return found;
}

std::optional<std::size_t> namedColumn(const std::vector<TableColumn>& columns,
                                       std::string_view name) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const TableColumn& column : columns) names.push_back(column.name);
  return headerColumn(names, name);
}

// found must come from a search of these same columns, because its candidates are indexes into
// them.
std::string notFoundText(const ColumnFound& found, const std::vector<TableColumn>& columns,
                         ColumnRole role, std::string_view hint) {
  std::vector<std::string> names;
  if (found.candidates.size() > 1) {
    for (const std::size_t i : found.candidates) names.push_back(columns[i].name);
    const std::string count =
        found.candidates.size() == 2 ? "two" : std::to_string(found.candidates.size());
    return count + " columns could be the " + std::string(roleWords(role)) + ": " +
           shownNames(names) + " (" + std::string(hint) + ")";
  }
  for (const TableColumn& column : columns) names.push_back(column.name);
  return "no column is the " + std::string(roleWords(role)) + " by its UCD or its name (" +
         (names.empty() ? std::string("there are none") : "the columns: " + shownNames(names)) +
         "; " + std::string(hint) + ")";
}

}  // namespace vesk
