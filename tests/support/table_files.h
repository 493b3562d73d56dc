#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Tables as other programs write them, byte by byte, for the tests of the
// readers of tables: FITS binary tables, VOTables, ECSV, and any of them
// gzip-compressed.

namespace vesk::test {

// One column of a FITS binary table.
struct FitsColumn {
  std::string name;
  char type;              // 'D' double, 'E' float, 'J' 32-bit integer, 'A' text
  std::size_t width = 0;  // 'A': characters
  std::string unit;
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

// The null of a 'J' column (TNULLn).
inline constexpr std::int32_t fitsNullInteger = -999;

// An 80-character header card: "KEYWORD = value", or the keyword alone when
// value is empty.
std::string fitsCard(const std::string& keyword, const std::string& value);
// A text value in quotes, padded to 8 characters as FITS writes it.
std::string fitsText(const std::string& text);
// A number right-aligned in 20 characters.
std::string fitsNumber(long long n);
// bytes padded to a whole number of 2880-byte blocks with fill.
std::string fitsBlocks(std::string bytes, char fill);

// A FITS file: a primary header without data, then (withTable) a binary
// table of the columns; extraCards go into its header before END.
std::string fitsFile(const std::vector<FitsColumn>& columns, bool withTable = true,
                     const std::string& extraCards = {});

// One FIELD of a VOTable and its values, a text a row ("" for a missing
// value).
struct VotableField {
  std::string name;
  std::string datatype;  // "double", "float", "int", "long", "char", ...
  std::string arraysize;
  std::string unit;
  std::string ucd;
  std::vector<std::string> values;
};

enum class VotableEncoding { tabledata, binary, binary2 };

// A VOTable of one TABLE with these fields in the encoding asked for.
std::string votableFile(const std::vector<VotableField>& fields, VotableEncoding encoding);

// One column of an ECSV table, its values as written ("" for a missing one).
struct EcsvColumn {
  std::string name;
  std::string datatype;  // "float64", "int64", "string", ...
  std::string unit;
  std::vector<std::string> values;
};

// An ECSV table as astropy writes one, with a blank or a comma between
// fields.
std::string ecsvFile(const std::vector<EcsvColumn>& columns, char delimiter = ' ');

// bytes gzip-compressed.
std::string gzipped(const std::string& bytes);

}  // namespace vesk::test
