/*
 * Builds FITS, VOTable and ECSV files in memory from column descriptions, and compresses byte
 * strings with zlib. Each table writer goes over the columns first for the header and the row
 * count, then writes the values row by row. The row count is that of the longest column and values
 * are indexed without a check, so the columns of a table must be equally long. The binary forms
 * share one big-endian writer, which makes the bytes independent of the machine's own order.
 */
#include "tests/support/table_files.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vesk::test {

namespace {

// Writes the lowest size bytes of value, highest first: 0x0102 with size 2 uses shifts 8 and 0 and
// gives 01 02. Negative numbers must arrive already cast to the unsigned type of their width.
void appendBigEndian(std::string& bytes, std::uint64_t value, int size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// Covers both places it is used in, element text and attributes in double quotes; a '>' may stand
// as it is in either.
std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '<') {
      escaped += "&lt;";
    } else if (c == '&') {
      escaped += "&amp;";
    } else if (c == '"') {
      escaped += "&quot;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string base64(const std::string& bytes) {
  constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the rest of
    // the group.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += digits[group >> 18 & 63];
    text += digits[group >> 12 & 63];
    // A missing second or third byte is shown by '='. The single byte "A" (0x41) makes the group
    // 0x410000, whose first two digits are both 16, so the text is QQ==.
    text += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? digits[group & 63] : '=';
    // Breaks the line after each 57 bytes, which are 19 groups or 76 characters; i is 54 at the
    // last group of the first line.
    if (i % 57 == 54) text += '\n';
  }
  return text;
}

double numberOf(const std::string& text) {
  // A missing floating-point value is written as NaN, while text that is no number makes stod
  // throw.
  if (text.empty()) return std::numeric_limits<double>::quiet_NaN();
  return std::stod(text);
}

// One value of a field in BINARY.
void appendBinary(std::string& bytes, const VotableField& field, const std::string& value) {
  const std::string& type = field.datatype;
  if (type == "char") {
    if (field.arraysize == "*") {
      // A variable-length text carries its length in front as a 4-byte count.
      appendBigEndian(bytes, value.size(), 4);
      bytes += value;
    } else {
      std::string fixed = value;
      // A fixed-length text has no count, so it is cut or filled with zero bytes to exactly
      // arraysize.
      fixed.resize(static_cast<std::size_t>(std::stoul(field.arraysize)), '\0');
      bytes += fixed;
    }
  } else if (type == "double") {
    const double number = numberOf(value);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, 8);
    appendBigEndian(bytes, bits, 8);
  } else if (type == "float") {
    const auto number = static_cast<float>(numberOf(value));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &number, 4);
    appendBigEndian(bytes, bits, 4);
  } else if (type == "int") {
    // An empty value is written as 0, which plain BINARY cannot tell from a real 0; in BINARY2 the
    // row's flags mark it as missing. The cast turns -1 into FF FF FF FF.
    appendBigEndian(bytes, static_cast<std::uint32_t>(value.empty() ? 0 : std::stol(value)), 4);
  } else if (type == "long") {
    appendBigEndian(bytes, static_cast<std::uint64_t>(value.empty() ? 0 : std::stoll(value)), 8);
  } else if (type == "short") {
    appendBigEndian(bytes, static_cast<std::uint16_t>(value.empty() ? 0 : std::stoi(value)), 2);
  } else {
    throw std::invalid_argument("no binary writer for " + type);
  }
}

}  // namespace

// The keyword is cut or padded to 8 characters and the card to 80, so a value starts in column 11
// and one that is too long loses its end.
std::string fitsCard(const std::string& keyword, const std::string& value) {
  std::string line = keyword;
  line.resize(8, ' ');
  if (!value.empty()) line += "= " + value;
  line.resize(80, ' ');
  return line;
}

std::string fitsText(const std::string& text) {
  std::string value = "'" + text;
  // The count of 9 includes the opening quote: D becomes a quote, D, seven blanks and the closing
  // quote. Longer texts are left as they are.
  if (value.size() < 9) value.resize(9, ' ');
  return value + "'";
}

std::string fitsNumber(long long n) {
  std::string text = std::to_string(n);
  // The min keeps the unsigned subtraction from wrapping around. After the keyword and "= " the
  // last digit lands in column 30, where FITS wants fixed-format numbers to end.
  return std::string(20 - std::min<std::size_t>(text.size(), 20), ' ') + text;
}

std::string fitsBlocks(std::string bytes, char fill) {
  // Rounds up to whole blocks: 400 bytes become 2880 and 2881 become 5760, while 0 and exact
  // multiples stay unchanged.
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, fill);
  return bytes;
}

std::string fitsFile(const std::vector<FitsColumn>& columns, bool withTable,
                     const std::string& extraCards) {
  // Puts the T in column 30, the fixed place of a logical value.
  const std::string logicalTrue = std::string(19, ' ') + "T";
  std::string primary = fitsCard("SIMPLE", logicalTrue) + fitsCard("BITPIX", fitsNumber(8)) +
                        fitsCard("NAXIS", fitsNumber(0)) + fitsCard("EXTEND", logicalTrue) +
                        fitsCard("END", "");
  std::string file = fitsBlocks(primary, ' ');
  if (!withTable) return file;
  std::size_t rowBytes = 0;
  std::size_t rows = 0;
  for (const FitsColumn& c : columns) {
    // Must agree with the bytes written for each type below, since readers find rows by NAXIS1: a
    // 'D', an 'A' of width 5 and a 'J' make 8 + 5 + 4 = 17.
    rowBytes += c.type == 'D' ? 8 : c.type == 'A' ? c.width : 4;
    rows = std::max(rows, c.type == 'A' ? c.texts.size() : c.numbers.size());
  }
  std::string header = fitsCard("XTENSION", fitsText("BINTABLE")) +
                       fitsCard("BITPIX", fitsNumber(8)) + fitsCard("NAXIS", fitsNumber(2)) +
                       fitsCard("NAXIS1", fitsNumber(static_cast<long long>(rowBytes))) +
                       fitsCard("NAXIS2", fitsNumber(static_cast<long long>(rows))) +
                       fitsCard("PCOUNT", fitsNumber(0)) + fitsCard("GCOUNT", fitsNumber(1)) +
                       fitsCard("TFIELDS", fitsNumber(static_cast<long long>(columns.size())));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const FitsColumn& c = columns[i];
    const std::string n = std::to_string(i + 1);
    header += fitsCard("TTYPE" + n, fitsText(c.name));
    header += fitsCard("TFORM" + n, fitsText(c.type == 'A' ? std::to_string(c.width) + "A"
                                                           : std::string(1, c.type)));
    if (!c.unit.empty()) header += fitsCard("TUNIT" + n, fitsText(c.unit));
    // Only integer columns need a declared null; floating-point columns can use NaN.
    if (c.type == 'J') header += fitsCard("TNULL" + n, fitsNumber(fitsNullInteger));
  }
  // extraCards must consist of whole 80-character cards, as fitsCard makes them, or END would no
  // longer start on a card boundary.
  file += fitsBlocks(header + extraCards + fitsCard("END", ""), ' ');
  std::string data;
  for (std::size_t r = 0; r < rows; ++r) {
    for (const FitsColumn& c : columns) {
      if (c.type == 'A') {
        std::string text = c.texts[r];
        // Cut or filled to the declared width, so that each row keeps its length of rowBytes.
        text.resize(c.width, '\0');
        data += text;
      } else if (c.type == 'D') {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &c.numbers[r], 8);
        appendBigEndian(data, bits, 8);
      } else if (c.type == 'E') {
        const auto value = static_cast<float>(c.numbers[r]);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        appendBigEndian(data, bits, 4);
      } else {
        // The signed cast comes first because converting a negative double straight to an unsigned
        // type is undefined. The null -999 becomes FF FF FC 19.
        appendBigEndian(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(c.numbers[r])),
                        4);
      }
    }
  }
  return file + fitsBlocks(data, '\0');
}

std::string votableFile(const std::vector<VotableField>& fields, VotableEncoding encoding) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VOTABLE version=\"1.4\" xmlns=\"http://www.ivoa.net/xml/VOTable/v1.3\">\n"
      "<RESOURCE type=\"results\">\n<INFO name=\"QUERY_STATUS\" value=\"OK\"/>\n<TABLE>\n";
  std::size_t rows = 0;
  for (const VotableField& f : fields) {
    xml += "<FIELD name=\"" + xmlEscaped(f.name) + "\" datatype=\"" + f.datatype + "\"";
    if (!f.arraysize.empty()) xml += " arraysize=\"" + f.arraysize + "\"";
    if (!f.unit.empty()) xml += " unit=\"" + xmlEscaped(f.unit) + "\"";
    if (!f.ucd.empty()) xml += " ucd=\"" + f.ucd + "\"";
    xml += "><DESCRIPTION>the " + xmlEscaped(f.name) + " column</DESCRIPTION></FIELD>\n";
    rows = std::max(rows, f.values.size());
  }
  xml += "<DATA>\n";
  if (encoding == VotableEncoding::tabledata) {
    xml += "<TABLEDATA>\n";
    for (std::size_t r = 0; r < rows; ++r) {
      xml += "<TR>";
      for (const VotableField& f : fields) xml += "<TD>" + xmlEscaped(f.values[r]) + "</TD>";
      xml += "</TR>\n";
    }
    xml += "</TABLEDATA>\n";
  } else {
    const bool two = encoding == VotableEncoding::binary2;
    std::string bytes;
    for (std::size_t r = 0; r < rows; ++r) {
      if (two) {
        // One bit for each field, rounded up to whole bytes: 8 fields take 1 byte and 9 take 2.
        std::string flags((fields.size() + 7) / 8, '\0');
        for (std::size_t f = 0; f < fields.size(); ++f) {
          if (fields[f].values[r].empty()) {
            // Bits count from the highest one: field 0 sets 0x80 of the first byte, and field 9
            // sets 0x40 of the second.
            flags[f / 8] = static_cast<char>(flags[f / 8] | (0x80 >> (f % 8)));
          }
        }
        bytes += flags;
      }
      // A missing value still takes its place in the row, even when flagged, because readers find
      // the next field by the size of this one.
      for (const VotableField& f : fields) appendBinary(bytes, f, f.values[r]);
    }
    xml += two ? "<BINARY2>" : "<BINARY>";
    xml += "<STREAM encoding=\"base64\">\n" + base64(bytes) + "\n</STREAM>";
    xml += two ? "</BINARY2>\n" : "</BINARY>\n";
  }
  xml += "</DATA>\n</TABLE>\n</RESOURCE>\n</VOTABLE>\n";
  return xml;
}

std::string ecsvFile(const std::vector<EcsvColumn>& columns, char delimiter) {
  std::string text = "# %ECSV 1.0\n# ---\n# datatype:\n";
  std::size_t rows = 0;
  for (const EcsvColumn& c : columns) {
    text += "# - {name: " + c.name;
    if (!c.unit.empty()) text += ", unit: " + c.unit;
    text += ", datatype: " + c.datatype + "}\n";
    rows = std::max(rows, c.values.size());
  }
  // Blank is the delimiter ECSV assumes, so only another one has to be declared.
  if (delimiter != ' ') text += std::string("# delimiter: '") + delimiter + "'\n";
  text += "# schema: astropy-2.0\n";
  const auto field = [](const std::string& value) {
    // A bare empty field would vanish between two blanks and shift the columns after it, so it is
    // written as a pair of quotes.
    if (value.empty()) return std::string("\"\"");
    // Blanks and commas both cause quoting, whichever of them is the delimiter in this table.
    if (value.find_first_of(" ,\"") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
      quoted += c;
      // A quote inside a quoted field is doubled: a"b is written as "a""b".
      if (c == '"') quoted += '"';
    }
    return quoted + "\"";
  };
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) text += delimiter;
    text += columns[i].name;
  }
  text += "\n";
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) text += delimiter;
      text += field(columns[i].values[r]);
    }
    text += "\n";
  }
  return text;
}

std::string gzipped(const std::string& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own
  // wrapper.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer has room for the worst case, so a single deflate call with Z_FINISH can take all
  // the input and end the stream.
  std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the buffer to the bytes really produced; the unused tail would otherwise follow the gzip
  // trailer.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace vesk::test
