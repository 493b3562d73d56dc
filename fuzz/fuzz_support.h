#pragma once

// What the fuzz targets share: a failed check that stops the fuzzer, streams
// over fuzzed bytes, a scratch directory, and small models of the text rules
// written from the rules themselves, against which the readers are compared.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::fuzz {

// Prints what did not hold and aborts, which libFuzzer reports as a finding.
[[noreturn]] void fail(const std::string& what);
inline void check(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// A descriptor positioned at the start of an in-memory file holding bytes.
int memoryFile(std::string_view bytes);

// A directory of the process's own under the temporary directory, created on
// the first call and removed when the process exits.
const std::string& scratchDirectory();

// Makes the scratch directory the working directory for the lifetime of the
// object, for the program's relative paths (vesk.cfg); libFuzzer's own paths
// stay relative to the directory it was started in.
class InScratchDirectory {
 public:
  InScratchDirectory();
  ~InScratchDirectory();
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  int previous_;
};
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

// The five lines of the unrecoverable diagnostic. unit is e.g. "11 named
// vesk.cfg" or "5 (unnamed)"; format is the layout text or "list io".
std::string diagnostic(std::string_view context, std::string_view what, std::string_view unit,
                       std::string_view format);

// The characters a text input delivers from raw bytes: a carriage return is
// dropped and the character after it comes in its place, unchanged; a Ctrl-Z
// ends the input. The end of the returned text is the end of the input.
std::string delivered(std::string_view raw);

// A model of the layout reads over delivered text: one line per read,
// characters taken one by one, the line end delivered again and again.
class LineModel {
 public:
  explicit LineModel(std::string text) : text_(std::move(text)) {}

  enum class Outcome {
    ok,        // status 0
    end,       // status -1 after the values were stored (the line had no line end)
    startEnd,  // the input had already ended when the read began ("read start")
    itemEnd,   // the input ended inside an item ("fmt"): that item stored nothing
    badChar,   // a field broke the integer rule; the value read so far was stored
  };

  // "(A)" into 64 characters (stored into value only when the 64 arrived).
  Outcome readA64(char value[64]);
  // "(5X,2I12)". stored tells how many of the two were stored.
  Outcome readAccLine(std::int32_t& first, std::int32_t& count, int& stored);
  // A free-format read with no values: one line.
  Outcome readNoValues();

  bool endMet() const { return endMet_; }

 private:
  static constexpr int lineEnd = '\n';
  static constexpr int endOfInput = -1;
  int next();
  bool finishLine();  // false when the input ends first

  std::string text_;
  std::size_t pos_ = 0;
  bool endMet_ = false;
  bool atLineEnd_ = false;
};

// The fixed-field integer rule on the characters taken for one field: leading
// blanks, an optional sign, digits with blanks among them ignored, saturated
// to 32 bits. False for any other character, with the value read before it.
bool fixedFieldInteger(std::string_view field, std::int32_t& value);

// Reads fuzzed bytes as values; past the end every value is 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::int16_t i16() {
    const auto high = static_cast<std::uint16_t>(byte());
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | byte()));
  }
  std::int32_t i32() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = u << 8 | byte();
    return static_cast<std::int32_t>(u);
  }
  std::string_view rest() {
    const std::string_view text(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return text;
  }
  std::size_t left() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace vesk::fuzz
