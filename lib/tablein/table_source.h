#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/choices.h"

// The tables people hand us (archive exports, catalogue services' TSV,
// astropy's files), as vesk-mkcat takes its stars and vesk-find its target
// lists: which format a table is in, and how it is to be read.

namespace vesk {

enum class TableKind { csv, tsv, fits, votable, ecsv };

// The formats by the words that name them on a command line, and by the
// extensions of a file's name (in any case, before a final ".gz").
inline constexpr Choice<TableKind> tableKindWords[] = {{"csv", TableKind::csv},
                                                       {"tsv", TableKind::tsv},
                                                       {"fits", TableKind::fits},
                                                       {"votable", TableKind::votable},
                                                       {"ecsv", TableKind::ecsv}};
inline constexpr Choice<TableKind> tableKindExtensions[] = {
    {"csv", TableKind::csv},     {"tsv", TableKind::tsv},     {"tab", TableKind::tsv},
    {"fits", TableKind::fits},   {"fit", TableKind::fits},    {"fts", TableKind::fits},
    {"vot", TableKind::votable}, {"xml", TableKind::votable}, {"votable", TableKind::votable},
    {"ecsv", TableKind::ecsv}};

// The format a word names, if it is one.
std::optional<TableKind> tableKindNamed(std::string_view word);
// The format that a file's name asks for (a final ".gz" left out), if any.
std::optional<TableKind> tableKindOfFileName(std::string_view fileName);
// The format that the first bytes of a table show: FITS ("SIMPLE  ="), a
// VOTable (an XML declaration or a VOTABLE element) or ECSV ("# %ECSV");
// nothing for anything else.
std::optional<TableKind> tableKindOfContent(std::string_view start);

// The delimiters of a delimited table by their words ("whitespace": a run
// of blanks and tabs, as CsvDialect takes ' ').
inline constexpr Choice<char> tableDelimiterWords[] = {
    {"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}, {"whitespace", ' '}};

// A delimiter by its word, or written as the character itself (",", ";",
// a tab, a blank); nothing for another text.
std::optional<char> delimiterNamed(std::string_view text);

// Whether the first line of a delimited table names its columns.
enum class HeaderRule {
  required,  // it must: a table without one is refused
  detect,    // it does when one of its fields is neither a number, a position nor missing
  present,
  absent,
};

// What no single table may exceed, so that a hostile or mistaken input ends
// in an error rather than in memory or time without bound.
struct TableLimits {
  std::size_t recordBytes = std::size_t{1} << 20;        // one CSV record
  std::size_t textWidth = std::size_t{1} << 16;          // one text cell of a FITS table
  std::uint64_t inMemoryBytes = std::uint64_t{1} << 30;  // a table read whole (FITS, expanded)
};

// Runs work(begin, end) over the parts of 0 to count, on as many threads as
// the caller likes; returns once every part is done.
using ParallelRun = std::function<void(std::size_t count,
                                       const std::function<void(std::size_t, std::size_t)>& work)>;

// Where a table comes from and how it is read.
struct TableSource {
  std::string path;               // "-" is standard input
  std::optional<TableKind> kind;  // nothing: by the name, else by the content, else CSV
  std::optional<char> delimiter;  // a delimited table's: ',', ';', '\t' or ' ' (blanks);
                                  // nothing: by the extension, else by the first line
  HeaderRule header = HeaderRule::required;
  // With HeaderRule::detect, the fields (from 0) that tell: the first line is
  // a header when one of them is no value. Empty: every field.
  std::vector<std::size_t> headerEvidenceFields;
  std::vector<std::string> nullTexts;  // missing values besides the usual ones
  TableLimits limits;
  // Where a delimited table's rows may be scanned in parts on several
  // threads (a text without quotes); empty: on the calling thread.
  ParallelRun parallel;
};

// How a message names the file: "standard input" for "-".
std::string displayName(std::string_view path);

}  // namespace vesk
