#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tableout/table_writer.h"

// The formats of an answer, by the words and media types that RESPONSEFORMAT
// takes: one table that the request reader, the capabilities and the form
// all read.

namespace vesk {

struct ResponseFormat {
  TableFormat table = TableFormat::votable;
  bool binary2 = false;  // a VOTable's rows in BINARY2 rather than TABLEDATA
  bool page = false;     // an HTML page of the rows, for a browser (table is text)
  std::string_view word = "votable";
  std::string_view mediaType = "application/x-votable+xml";
};

struct ResponseFormatEntry {
  ResponseFormat format;
  // Media types that ask for it as well, in lower case without blanks.
  std::string_view alsoAsked[3];
};

inline constexpr ResponseFormatEntry responseFormats[] = {
    {{TableFormat::votable, false, false, "votable", "application/x-votable+xml"},
     {"application/x-votable+xml", "text/xml",
      "application/x-votable+xml;serialization=tabledata"}},
    {{TableFormat::votable, true, false, "votable-binary2",
      "application/x-votable+xml;serialization=binary2"},
     {"application/x-votable+xml;serialization=binary2"}},
    {{TableFormat::csv, false, false, "csv", "text/csv"}, {"text/csv"}},
    {{TableFormat::tsv, false, false, "tsv", "text/tab-separated-values"},
     {"text/tab-separated-values"}},
    {{TableFormat::ecsv, false, false, "ecsv", "text/x-ecsv"}, {"text/x-ecsv"}},
    {{TableFormat::fits, false, false, "fits", "application/fits"}, {"application/fits"}},
    {{TableFormat::text, false, true, "html", "text/html; charset=utf-8"}, {"text/html"}},
};

// The format that text names: a word (in any case) or one of the media types
// (in any case, blanks dropped); nothing for another text.
std::optional<ResponseFormat> responseFormatNamed(std::string_view text);

// "votable, votable-binary2, csv, tsv, ecsv, fits or html".
std::string responseFormatWords();

}  // namespace vesk
