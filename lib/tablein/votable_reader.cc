/*
 * Streams the first TABLE of an XML document into batches of rows. openVotable builds the reader
 * and runs start, which feeds the input to expat piece by piece until DATA closes the list of
 * columns; next then feeds until enough rows wait in pending_. Expat calls back into onStart,
 * onEnd and onText, which share flags and an element depth to tell where they are. Text cells go
 * through addTextCell; base64 goes through decodeBase64 to takeBinaryRows and addBinaryRow. A
 * failure inside a callback cannot be returned through expat, so it is kept in failure_ and handed
 * out by feed.
 */
#include "tablein/votable_reader.h"

#include <expat.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace vesk {

namespace {

constexpr std::size_t chunkBytes = std::size_t{1} << 16;

// The parser is made without namespace handling, so a prefix stays in the name: "vot:TABLE" gives
// "TABLE", and a name without a colon comes back whole.
std::string_view localName(const XML_Char* name) {
  std::string_view text(name);
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// Expat passes names and values by turns, ended by a null pointer, hence the step of two. A
// missing attribute gives null, which callers must tell from an empty value.
const XML_Char* attribute(const XML_Char** attributes, std::string_view name) {
  for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
    if (localName(a[0]) == name) return a[1];
  }
  return nullptr;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The primitive types of VOTable, and the bytes of one value in BINARY.
enum class Primitive {
  boolean,
  bit,
  unsignedByte,
  shortInt,
  intInt,
  longInt,
  character,
  unicodeChar,
  floatReal,
  doubleReal,
  floatComplex,
  doubleComplex,
};

struct PrimitiveName {
  std::string_view name;
  Primitive type;
  std::size_t bytes;
};
// These sizes set the offsets in binary rows. A bit has 0 because its values are packed eight to a
// byte and sized apart, as (count + 7) / 8.
constexpr PrimitiveName primitives[] = {
    {"boolean", Primitive::boolean, 1},
    {"bit", Primitive::bit, 0},
    {"unsignedByte", Primitive::unsignedByte, 1},
    {"short", Primitive::shortInt, 2},
    {"int", Primitive::intInt, 4},
    {"long", Primitive::longInt, 8},
    {"char", Primitive::character, 1},
    {"unicodeChar", Primitive::unicodeChar, 2},
    {"float", Primitive::floatReal, 4},
    {"double", Primitive::doubleReal, 8},
    {"floatComplex", Primitive::floatComplex, 8},
    {"doubleComplex", Primitive::doubleComplex, 16},
};

// How a FIELD's values are laid out.
struct FieldLayout {
  Primitive type = Primitive::character;
  std::size_t bytes = 1;  // one value's (bit: 0)
  std::size_t count = 1;  // values a row when fixed
  bool variable = false;  // a count of values leads each row's values
  std::string nullText;   // VALUES null
  bool hasNull = false;
};

// "*", "10*", "3x4", "2x*": the values a row, and whether their number varies.
bool readArraySize(std::string_view text, FieldLayout& layout) {
  // An empty or absent arraysize leaves one fixed value. For "3x4" the loop multiplies 3 and 4 to
  // a count of 12; for "2x*" it stops with variable set, and the count that leads each binary row
  // is used instead of layout.count.
  layout.count = 1;
  layout.variable = false;
  if (text.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t x = text.find('x', start);
    std::string_view part = text.substr(start, x == std::string_view::npos ? x : x - start);
    if (part.ends_with('*')) {
      if (x != std::string_view::npos) return false;  // only the last may vary
      layout.variable = true;
      part.remove_suffix(1);
      if (part.empty()) return true;
    }
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (error != std::errc{} || end != part.data() + part.size()) return false;
    if (!layout.variable) {
      // Divides before multiplying so that the product cannot overflow: "2000000x2000000" fails
      // since 2000000 is more than 2^40 / 2000000 = 549755. A zero is let through and makes the
      // count 0.
      if (n != 0 && layout.count > (std::size_t{1} << 40) / n) return false;
      layout.count *= n;
    }
    if (x == std::string_view::npos) return true;
    start = x + 1;
  }
}

// Must agree with binaryCell, which gives a number only for a fixed count of 1 and a text for
// arrays, bits and complex values. An arraysize of "1*" is therefore text, although a row may hold
// just one value.
ColumnType columnTypeOf(const FieldLayout& layout) {
  const bool text = layout.type == Primitive::character || layout.type == Primitive::unicodeChar;
  if (text) return ColumnType::text;
  if (layout.variable || layout.count != 1) return ColumnType::text;
  switch (layout.type) {
    case Primitive::boolean:
      return ColumnType::boolean;
    case Primitive::unsignedByte:
    case Primitive::shortInt:
    case Primitive::intInt:
    case Primitive::longInt:
      return ColumnType::integer;
    case Primitive::floatReal:
    case Primitive::doubleReal:
      return ColumnType::real;
    default:
      return ColumnType::text;
  }
}

// The first byte is the highest: 01 02 gives 1 * 256 + 2 = 258. At most eight bytes fit.
std::uint64_t bigEndian(const unsigned char* bytes, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

void appendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string numberText(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

class VotableReader : public TableReader {
 public:
  VotableReader(const TableSource& source, std::unique_ptr<InputBytes> input)
      : limits_(source.limits), input_(std::move(input)) {
    parser_ = XML_ParserCreate(nullptr);
    // Expat hands this pointer back to the static handlers, so the object must keep its address
    // for as long as parser_ lives.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &VotableReader::started, &VotableReader::ended);
    XML_SetCharacterDataHandler(parser_, &VotableReader::characters);
  }
  ~VotableReader() override { XML_ParserFree(parser_); }
  VotableReader(const VotableReader&) = delete;
  VotableReader& operator=(const VotableReader&) = delete;

  // Reads on until the first table's fields are known.
  std::optional<TableFailure> start() {
    // DATA ends the wait, and so does the end of the table or of the input, as a TABLE may have no
    // DATA. The piece that holds the FIELDs can already hold rows; they stay in pending_ for next.
    while (!dataBegun_ && !finished_) {
      if (auto failure = feed()) return failure;
    }
    if (!tableSeen_) return fileFailure("holds no TABLE");
    return std::nullopt;
  }

  std::optional<TableFailure> next(TableBatch& batch) override {
    // One piece of input can bring many rows, so a batch may hold more than batchRows. On a
    // failure the rows already waiting are not handed out, and batch is left as it was.
    while (pending_.size() < batchRows && !finished_) {
      if (auto failure = feed()) return failure;
    }
    std::swap(batch, pending_);
    pending_.clear();
    return std::nullopt;
  }

 private:
  enum class Data { none, tabledata, binary, binary2 };

  // One more piece of the input through the XML parser.
  std::optional<TableFailure> feed() {
    std::array<char, chunkBytes> chunk;
    std::size_t got = 0;
    if (auto failure = input_->read(chunk.data(), chunk.size(), got)) return failure;
    // A read of no bytes means the end of the input, which expat must be told with the final flag
    // so that it can report elements left open.
    const bool last = got == 0;
    if (XML_Parse(parser_, chunk.data(), static_cast<int>(got), last ? 1 : 0) == XML_STATUS_ERROR) {
      // XML_StopParser makes XML_Parse return an error too. A kept failure says why; once the
      // first table has ended, the error is only the stop asked for by onEnd and is ignored.
      if (failure_) return failure_;
      if (!tableDone_) {
        return fileFailure("is not a VOTable (line " +
                           std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                           XML_ErrorString(XML_GetErrorCode(parser_)) + ")");
      }
    }
    if (failure_) return failure_;
    if (tableDone_ || last) {
      if (inBinaryStream_ && streamPartial_) {
        return rowFailure("row", rowCount_ + 1, {}, "the BINARY stream ends inside the row");
      }
      finished_ = true;
      dataBegun_ = true;
    }
    return std::nullopt;
  }

  // Keeps the first failure, as expat may still deliver a callback after being stopped, and that
  // one could fail again. XML_FALSE makes the stop final: the parser cannot be resumed.
  void fail(TableFailure failure) {
    if (!failure_) failure_ = std::move(failure);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL started(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<VotableReader*>(self)->onStart(localName(name), attributes);
  }
  static void XMLCALL ended(void* self, const XML_Char* name) {
    static_cast<VotableReader*>(self)->onEnd(localName(name));
  }
  static void XMLCALL characters(void* self, const XML_Char* text, int size) {
    static_cast<VotableReader*>(self)->onText(
        std::string_view(text, static_cast<std::size_t>(size)));
  }

  void onStart(std::string_view name, const XML_Char** attributes) {
    if (tableDone_) return;
    // Nothing before the first TABLE counts towards depth_. The TABLE itself leaves it at 0, so
    // its children are at 1.
    if (!tableSeen_) {
      if (name == "TABLE") tableSeen_ = true;
      return;
    }
    ++depth_;
    if (name == "FIELD" && depth_ == 1 && !dataBegun_) {
      TableColumn column;
      FieldLayout layout;
      const XML_Char* fieldName = attribute(attributes, "name");
      const XML_Char* id = attribute(attributes, "ID");
      column.name = fieldName != nullptr ? fieldName : id != nullptr ? id : "";
      const XML_Char* datatype = attribute(attributes, "datatype");
      bool known = false;
      for (const PrimitiveName& p : primitives) {
        if (datatype != nullptr && p.name == datatype) {
          layout.type = p.type;
          layout.bytes = p.bytes;
          known = true;
        }
      }
      if (!known) {
        return fail(fileFailure("FIELD " + shownName(column.name) + " has the datatype '" +
                                std::string(datatype != nullptr ? datatype : "") +
                                "', which VOTable does not have"));
      }
      const XML_Char* arraySize = attribute(attributes, "arraysize");
      if (!readArraySize(arraySize != nullptr ? arraySize : "", layout)) {
        return fail(fileFailure("FIELD " + shownName(column.name) + " has the arraysize '" +
                                std::string(arraySize) + "', which is not one"));
      }
      if (const XML_Char* unit = attribute(attributes, "unit")) column.unit = unit;
      if (const XML_Char* ucd = attribute(attributes, "ucd")) column.ucd = ucd;
      column.type = columnTypeOf(layout);
      column.arraySize = layout.variable ? 0 : layout.count;
      // columns_ and layouts_ must grow together: the same index means the same field in both, and
      // rows are decoded by that order.
      columns_.push_back(std::move(column));
      layouts_.push_back(std::move(layout));
      // Keeps a DESCRIPTION of the table itself from being added to the last column.
      inField_ = true;
    } else if (inField_ && name == "DESCRIPTION") {
      inDescription_ = true;
    } else if (inField_ && name == "VALUES") {
      if (const XML_Char* null = attribute(attributes, "null")) {
        layouts_.back().nullText = null;
        layouts_.back().hasNull = true;
      }
    } else if (name == "DATA" && depth_ == 1) {
      dataBegun_ = true;
    } else if (dataBegun_ && depth_ == 2 && name == "TABLEDATA") {
      // Inside the TABLE, DATA is at depth 1, the element of the format at 2, TR or STREAM at 3
      // and TD at 4; the same names at other depths do not start rows or cells.
      data_ = Data::tabledata;
    } else if (dataBegun_ && depth_ == 2 && (name == "BINARY" || name == "BINARY2")) {
      data_ = name == "BINARY" ? Data::binary : Data::binary2;
    } else if (dataBegun_ && depth_ == 2 && name == "FITS") {
      fail(
          fileFailure("holds its rows as FITS, which is not read (write them as TABLEDATA, "
                      "BINARY or BINARY2)"));
    } else if (data_ == Data::tabledata && depth_ == 3 && name == "TR") {
      pending_.beginRow(++rowCount_);
      cellIndex_ = 0;
    } else if (data_ == Data::tabledata && depth_ == 4 && name == "TD") {
      inCell_ = true;
      cellText_.clear();
    } else if ((data_ == Data::binary || data_ == Data::binary2) && depth_ == 3 &&
               name == "STREAM") {
      const XML_Char* encoding = attribute(attributes, "encoding");
      if (encoding == nullptr || std::string_view(encoding) != "base64") {
        return fail(
            fileFailure("holds a BINARY stream that is not base64 (an external one is "
                        "not read)"));
      }
      inBinaryStream_ = true;
    }
  }

  void onEnd(std::string_view name) {
    if (tableDone_ || !tableSeen_) return;
    // The start of the TABLE did not add to depth_, so an end met at depth 0 is its own.
    if (depth_ == 0) {
      // The end of the first table: what follows is not read.
      tableDone_ = true;
      dataBegun_ = true;
      XML_StopParser(parser_, XML_FALSE);
      return;
    }
    if (name == "FIELD" && inField_) inField_ = false;
    if (name == "DESCRIPTION") inDescription_ = false;
    if (name == "TD" && inCell_) {
      inCell_ = false;
      addTextCell(cellIndex_++);
    }
    if (name == "STREAM") inBinaryStream_ = false;
    --depth_;
  }

  void onText(std::string_view text) {
    if (inDescription_ && !columns_.empty()) {
      columns_.back().description += text;
    } else if (inCell_) {
      // Expat may cut one text into several calls, at line ends, entities or the end of a piece,
      // so cellText_ grows by parts and the limit is checked before each append.
      if (cellText_.size() + text.size() > limits_.recordBytes) {
        return fail(
            rowFailure("row", rowCount_, {},
                       "a cell holds more than " + std::to_string(limits_.recordBytes) + " bytes"));
      }
      cellText_.append(text);
    } else if (inBinaryStream_) {
      decodeBase64(text);
    }
  }

  void addTextCell(std::size_t index) {
    TableCell cell;
    // Cells past the last FIELD have no layout: they are trimmed, and only an empty one is null.
    // In character cells blanks are kept, so a cell of one blank is text unless VALUES names it as
    // the null.
    const bool isText = index < layouts_.size() && (layouts_[index].type == Primitive::character ||
                                                    layouts_[index].type == Primitive::unicodeChar);
    const std::string_view text = isText ? std::string_view(cellText_) : trimmed(cellText_);
    cell.text = pending_.keep(text);
    cell.kind = TableCell::Kind::text;
    if (text.empty()) cell.kind = TableCell::Kind::null;
    if (index < layouts_.size()) {
      const FieldLayout& layout = layouts_[index];
      if (layout.hasNull && text == layout.nullText) cell.kind = TableCell::Kind::null;
      if (!isText && (text == "NaN" || text == "nan")) cell.kind = TableCell::Kind::null;
    }
    pending_.addCell(cell);
  }

  // quad_ and quadCount_ live across calls, because a group of four characters may be split
  // between two pieces of text.
  void decodeBase64(std::string_view text) {
    for (const char c : text) {
      int value = -1;
      if (c >= 'A' && c <= 'Z')
        value = c - 'A';
      else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        value = c - '0' + 52;
      else if (c == '+')
        value = 62;
      else if (c == '/')
        value = 63;
      if (value < 0) continue;  // blanks, line ends, the padding
      quad_ = quad_ << 6 | static_cast<std::uint32_t>(value);
      if (++quadCount_ == 4) {
        bytes_.push_back(static_cast<unsigned char>(quad_ >> 16));
        bytes_.push_back(static_cast<unsigned char>(quad_ >> 8));
        bytes_.push_back(static_cast<unsigned char>(quad_));
        quad_ = 0;
        quadCount_ = 0;
      }
    }
    // "==" and "=" padding end the stream with one or two bytes.
    if (text.find('=') != std::string_view::npos && quadCount_ > 1) {
      // For "Zg==" the two values 25 and 32 make 25 * 64 + 32 = 1632, and 1632 >> 4 is 102, the
      // byte of "f". Three values carry 18 bits, of which the lowest two are dropped.
      if (quadCount_ == 2) bytes_.push_back(static_cast<unsigned char>(quad_ >> 4));
      if (quadCount_ == 3) {
        bytes_.push_back(static_cast<unsigned char>(quad_ >> 10));
        bytes_.push_back(static_cast<unsigned char>(quad_ >> 2));
      }
      quad_ = 0;
      quadCount_ = 0;
    }
    takeBinaryRows();
  }

  // The whole rows among the bytes decoded so far.
  void takeBinaryRows() {
    std::size_t at = 0;
    for (;;) {
      const std::size_t size = binaryRowSize(at);
      if (size == rowTooLong) {
        return fail(
            rowFailure("row", rowCount_ + 1, {},
                       "the row is longer than " + std::to_string(limits_.recordBytes) + " bytes"));
      }
      if (size == 0) break;
      addBinaryRow(bytes_.data() + at);
      at += size;
      if (failure_) return;
    }
    // Erased once for the whole call, as each erase moves the bytes that stay. What stays is the
    // beginning of a row that later text may complete.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    streamPartial_ = !bytes_.empty();
    if (bytes_.size() > limits_.recordBytes) {
      fail(rowFailure("row", rowCount_ + 1, {},
                      "the row is longer than " + std::to_string(limits_.recordBytes) + " bytes"));
    }
  }

  std::size_t nullFlagBytes() const {
    return data_ == Data::binary2 ? (layouts_.size() + 7) / 8 : 0;
  }

  static constexpr std::size_t rowTooLong = static_cast<std::size_t>(-1);

  // The bytes of the row at `at`, 0 while they are not all there,
  // rowTooLong for one longer than the limit.
  std::size_t binaryRowSize(std::size_t at) const {
    std::size_t size = nullFlagBytes();
    for (const FieldLayout& layout : layouts_) {
      std::size_t count = layout.count;
      if (layout.variable) {
        if (at + size + 4 > bytes_.size()) return 0;
        count = static_cast<std::size_t>(bigEndian(bytes_.data() + at + size, 4));
        size += 4;
      }
      const std::size_t bytes =
          layout.type == Primitive::bit ? (count + 7) / 8 : count * layout.bytes;
      // Tested before asking whether the bytes are there, so a huge count fails at once instead of
      // being buffered. The product cannot overflow 64 bits: a leading count is below 2^32, a
      // fixed one at most 2^40, and a value has at most 16 bytes.
      if (bytes > limits_.recordBytes) return rowTooLong;
      size += bytes;
      if (size > limits_.recordBytes) return rowTooLong;
      if (at + size > bytes_.size()) return 0;
    }
    return size;
  }

  // Relies on binaryRowSize having found the whole row in bytes_: nothing here checks for the end.
  // The steps over flags, counts and values must match the ones there.
  void addBinaryRow(const unsigned char* row) {
    pending_.beginRow(++rowCount_);
    const std::size_t flags = nullFlagBytes();
    std::size_t at = flags;
    for (std::size_t f = 0; f < layouts_.size(); ++f) {
      const FieldLayout& layout = layouts_[f];
      std::size_t count = layout.count;
      if (layout.variable) {
        count = static_cast<std::size_t>(bigEndian(row + at, 4));
        at += 4;
      }
      // The flags run from the top bit: for f = 9 the flag is in byte 1, shifted down by 7 - 1 =
      // 6. For BINARY flags is 0, and the first bytes of the row are not flags.
      const bool flaggedNull = flags > 0 && (row[f / 8] >> (7 - f % 8) & 1) != 0;
      const std::size_t bytes =
          layout.type == Primitive::bit ? (count + 7) / 8 : count * layout.bytes;
      TableCell cell = binaryCell(layout, row + at, count);
      // A flagged field still takes up its bytes, so it is decoded and stepped over like the
      // others, and the flag then overrides the kind.
      if (flaggedNull) cell.kind = TableCell::Kind::null;
      pending_.addCell(cell);
      at += bytes;
    }
  }

  // One value of a primitive as a number: integer or real.
  static TableCell numberCell(const FieldLayout& layout, const unsigned char* value) {
    TableCell cell;
    const std::uint64_t bits = bigEndian(value, layout.bytes);
    switch (layout.type) {
      case Primitive::boolean: {
        const char c = static_cast<char>(value[0]);
        cell.kind = TableCell::Kind::integer;
        if (c == 'T' || c == 't' || c == '1')
          cell.integer = 1;
        else if (c == 'F' || c == 'f' || c == '0')
          cell.integer = 0;
        else
          cell.kind = TableCell::Kind::null;
        return cell;
      }
      case Primitive::unsignedByte:
        cell.kind = TableCell::Kind::integer;
        cell.integer = static_cast<std::int64_t>(bits);
        return cell;
      case Primitive::shortInt:
        cell.kind = TableCell::Kind::integer;
        // The cast to the narrow signed type brings back the sign: FF FF gives 65535 and then -1.
        // An unsignedByte has no such cast, and FF stays 255.
        cell.integer = static_cast<std::int16_t>(bits);
        return cell;
      case Primitive::intInt:
        cell.kind = TableCell::Kind::integer;
        cell.integer = static_cast<std::int32_t>(bits);
        return cell;
      case Primitive::longInt:
        cell.kind = TableCell::Kind::integer;
        cell.integer = static_cast<std::int64_t>(bits);
        return cell;
      case Primitive::floatReal:
        cell.kind = TableCell::Kind::real;
        cell.real = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        break;
      default:
        cell.kind = TableCell::Kind::real;
        cell.real = std::bit_cast<double>(bits);
        break;
    }
    if (std::isnan(cell.real)) cell.kind = TableCell::Kind::null;
    return cell;
  }

  static std::string cellAsText(const TableCell& cell) {
    switch (cell.kind) {
      case TableCell::Kind::integer:
        return std::to_string(cell.integer);
      case TableCell::Kind::real:
        return numberText(cell.real);
      default:
        // A missing value inside an array keeps its place in the text, so the ones after it do not
        // shift.
        return "NaN";
    }
  }

  TableCell binaryCell(const FieldLayout& layout, const unsigned char* value, std::size_t count) {
    TableCell cell;
    if (layout.type == Primitive::character || layout.type == Primitive::unicodeChar) {
      std::string text;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t code = layout.type == Primitive::character
                                       ? value[i]
                                       : static_cast<std::uint32_t>(bigEndian(value + 2 * i, 2));
        // A zero ends the text early, as in a fixed field filled up with zeros; addBinaryRow still
        // steps over the full count.
        if (code == 0) break;
        if (layout.type == Primitive::character) {
          text += static_cast<char>(code);
        } else {
          appendUtf8(text, code);
        }
      }
      cell.kind = TableCell::Kind::text;
      cell.text = pending_.keep(text);
      if (layout.hasNull && text == layout.nullText) cell.kind = TableCell::Kind::null;
      return cell;
    }
    const bool complex =
        layout.type == Primitive::floatComplex || layout.type == Primitive::doubleComplex;
    if (count == 1 && !layout.variable && !complex && layout.type != Primitive::bit) {
      cell = numberCell(layout, value);
      // The null is compared as text, so "-99" matches the integer -99. A boolean has been judged
      // by its byte alone, and a NaN is already null.
      if (cell.kind == TableCell::Kind::integer && layout.hasNull &&
          layout.type != Primitive::boolean && std::to_string(cell.integer) == layout.nullText) {
        cell.kind = TableCell::Kind::null;
      }
      return cell;
    }
    // An array, a complex value or bits: their texts apart by blanks.
    std::string text;
    if (layout.type == Primitive::bit) {
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        // Bits are packed from the top: the byte A0 with a count of 3 gives "1 0 1".
        text += (value[i / 8] >> (7 - i % 8) & 1) != 0 ? '1' : '0';
      }
    } else {
      FieldLayout part = layout;
      std::size_t values = count;
      if (complex) {
        part.type =
            layout.type == Primitive::floatComplex ? Primitive::floatReal : Primitive::doubleReal;
        // A floatComplex of 8 bytes is read as two floats of 4, so a count of 3 gives 6 numbers in
        // the text.
        part.bytes = layout.bytes / 2;
        values = count * 2;
      }
      for (std::size_t i = 0; i < values; ++i) {
        if (i > 0) text += ' ';
        text += cellAsText(numberCell(part, value + i * part.bytes));
      }
    }
    // An array of no values is missing, not an empty text.
    cell.kind = count == 0 ? TableCell::Kind::null : TableCell::Kind::text;
    cell.text = pending_.keep(text);
    return cell;
  }

  TableLimits limits_;
  std::unique_ptr<InputBytes> input_;
  XML_Parser parser_ = nullptr;
  std::optional<TableFailure> failure_;
  std::vector<FieldLayout> layouts_;
  TableBatch pending_;
  bool tableSeen_ = false;
  bool tableDone_ = false;
  bool dataBegun_ = false;
  bool finished_ = false;
  int depth_ = 0;  // elements open inside the TABLE
  bool inField_ = false;
  bool inDescription_ = false;
  bool inCell_ = false;
  bool inBinaryStream_ = false;
  bool streamPartial_ = false;
  Data data_ = Data::none;
  std::int64_t rowCount_ = 0;
  std::size_t cellIndex_ = 0;
  std::string cellText_;
  std::vector<unsigned char> bytes_;  // decoded, not yet made rows
  std::uint32_t quad_ = 0;
  int quadCount_ = 0;
};

}  // namespace

OpenedTable openVotable(const TableSource& source, std::unique_ptr<InputBytes> input) {
  auto reader = std::make_unique<VotableReader>(source, std::move(input));
  // On a failure the reader is destroyed on return, and its parser and input with it.
  if (auto failure = reader->start()) return {nullptr, failure};
  return {std::move(reader), std::nullopt};
}

}  // namespace vesk
