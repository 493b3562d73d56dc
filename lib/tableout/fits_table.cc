#include "tableout/fits_table.h"

#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tableout/fits_descriptor.h"
#include "tableout/table_text.h"
#include "text/out_stream.h"

namespace vesk {

namespace {

constexpr long long integerNull = std::numeric_limits<long long>::min();
// Rows are handed to cfitsio a block at a time.
constexpr std::size_t blockRows = 4096;

// cfitsio creates a file only under a name that does not exist yet, and
// opens only a file that is FITS already; the sink's new file exists (it was
// made under a name of its own, which nobody else can have taken) and is
// empty. So it gets an empty primary HDU here, which cfitsio then opens to
// add the table, through a descriptor of the writer's (FitsDescriptorFile),
// so that every failure of a read or a write is seen.
std::string primaryHeader() {
  const char* const cards[] = {
      "SIMPLE  =                    T / file does conform to FITS standard",
      "BITPIX  =                    8 / number of bits per data pixel",
      "NAXIS   =                    0 / number of data axes",
      "EXTEND  =                    T / FITS dataset may contain extensions",
      "END",
  };
  std::string header;
  for (const char* card : cards) {
    header += card;
    header.resize((header.size() + 79) / 80 * 80, ' ');
  }
  header.resize(2880, ' ');
  return header;
}

// errno when it tells why a file operation of cfitsio failed.
bool isFileStatus(int status) {
  return status == FILE_NOT_OPENED || status == FILE_NOT_CREATED || status == WRITE_ERROR ||
         status == READ_ERROR || status == END_OF_FILE || status == SEEK_ERROR;
}

std::string causeOf(int status, int error) {
  if (error != 0 && isFileStatus(status)) {
    return "cannot be written (" + std::string(std::strerror(error)) + ")";
  }
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return "cannot be written (FITS error " + std::to_string(status) + ": " + text + ")";
}

void putBigEndian(unsigned char* at, std::uint64_t value) {
  for (int i = 7; i >= 0; --i) {
    at[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

std::string numbered(const char* keyword, std::size_t column) {
  return keyword + std::to_string(column + 1);
}

class FitsTable : public TableWriter {
 public:
  explicit FitsTable(TextSink& sink) : sink_(sink) {}
  ~FitsTable() override { close(); }
  FitsTable(const FitsTable&) = delete;
  FitsTable& operator=(const FitsTable&) = delete;

  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override;
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t rowCount) override;
  // The rows go into the file.
  bool rowsStandAlone() const override { return false; }

 private:
  // A column, with its cells of the rows not yet handed to cfitsio.
  struct PendingColumn {
    CellKind kind;
    long long width = 0;                   // texts: the column's width now
    long long startWidth = 0;              // texts: its width as made
    long long longest = 0;                 // texts: the longest text so far
    std::vector<long long> integers = {};  // integers; booleans: 'T', 'F' or 0 (missing)
    std::vector<double> reals = {};
    std::vector<std::string> texts = {};

    // The bytes of its value in a row.
    std::size_t bytes() const {
      return kind == CellKind::text      ? static_cast<std::size_t>(width)
             : kind == CellKind::boolean ? 1
                                         : 8;
    }
  };

  void writePending();
  // false after a failure, now or before: a failure of cfitsio (status_) or
  // of the file beneath it is handed to the sink, once, and the file closed.
  bool ok();
  void failWith(const std::string& cause);
  void close();

  TextSink& sink_;
  int fd_ = -1;  // the sink's new file, open for reading and writing
  std::optional<FitsDescriptorFile> descriptor_;
  fitsfile* file_ = nullptr;
  int status_ = 0;
  bool failed_ = false;
  std::vector<PendingColumn> columns_;
  std::vector<Column> names_;  // the table's columns
  std::size_t pendingRows_ = 0;
  long long rowsWritten_ = 0;
};

void FitsTable::begin(const TableDescription& table) {
  const std::string path = sink_.filePath();
  if (path.empty()) {
    failWith("is not a regular file, which FITS needs");
    return;
  }
  const std::string primary = primaryHeader();
  errno = 0;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0 || writeFully(fd_, primary.data(), primary.size()) != primary.size()) {
    failWith("cannot be written (" + std::string(std::strerror(errno != 0 ? errno : EIO)) + ")");
    return;
  }
  descriptor_.emplace(fd_);
  if (descriptor_->name().empty()) {
    failWith("cannot be written (too many FITS files open)");
    return;
  }
  errno = 0;
  fits_open_file(&file_, descriptor_->name().c_str(), READWRITE, &status_);
  if (!ok()) return;

  std::vector<std::string> names;
  std::vector<std::string> forms;
  std::vector<std::string> units;
  columns_.clear();
  names_ = table.columns;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& info = table.info(i);
    PendingColumn pending{info.kind};
    names.push_back(fitsAscii(info.name));
    units.push_back(fitsAscii(info.unit));
    switch (info.kind) {
      case CellKind::integer:
        forms.push_back("K");
        break;
      case CellKind::real:
        forms.push_back("D");
        break;
      case CellKind::text:
        pending.width = pending.startWidth = std::max(1, info.width);
        forms.push_back(std::to_string(pending.width) + "A");
        break;
      case CellKind::boolean:
        forms.push_back("L");
        break;
    }
    columns_.push_back(std::move(pending));
  }
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    return list;
  };
  std::vector<char*> namePointers = pointers(names);
  std::vector<char*> formPointers = pointers(forms);
  std::vector<char*> unitPointers = pointers(units);
  fits_create_tbl(file_, BINARY_TBL, 0, static_cast<int>(columns_.size()), namePointers.data(),
                  formPointers.data(), unitPointers.data(), nullptr, &status_);

  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& info = table.info(i);
    if (!info.description.empty()) {
      fits_modify_comment(file_, numbered("TTYPE", i).c_str(), fitsAscii(info.description).c_str(),
                          &status_);
    }
    if (info.kind == CellKind::integer) {
      long long nullValue = integerNull;
      fits_write_key(file_, TLONGLONG, numbered("TNULL", i).c_str(), &nullValue,
                     "value of a missing integer", &status_);
    }
    std::string display;
    if (info.kind == CellKind::integer && info.width > 0)
      display = "I" + std::to_string(info.width);
    if (info.kind == CellKind::real && info.width > 0) {
      display = "F" + std::to_string(info.width) + "." + std::to_string(info.decimals);
    }
    if (!display.empty()) {
      fits_write_key_str(file_, numbered("TDISP", i).c_str(), display.c_str(), "display format",
                         &status_);
    }
    if (!info.ucd.empty()) {
      fits_write_key_str(file_, numbered("TUCD", i).c_str(), fitsAscii(info.ucd).c_str(),
                         "unified content descriptor", &status_);
    }
    // The whole description, which the TTYPE card's comment may cut.
    if (!info.description.empty()) {
      fits_write_key_longstr(file_, numbered("TCOMM", i).c_str(),
                             fitsAscii(info.description).c_str(), "", &status_);
    }
  }

  for (const MetaEntry& entry : table.meta) {
    const std::string keyword = fitsAscii(entry.keyword);
    const std::string comment = fitsAscii(entry.comment);
    if (entry.kind == MetaKind::text) {
      fits_write_key_longstr(file_, keyword.c_str(), fitsAscii(entry.value).c_str(),
                             comment.c_str(), &status_);
    } else {
      // The number exactly as its text gives it.
      char card[FLEN_CARD] = {};
      std::string value = fitsAscii(entry.value);
      fits_make_key(keyword.c_str(), value.data(), comment.c_str(), card, &status_);
      fits_write_record(file_, card, &status_);
    }
    if (!entry.unit.empty()) {
      fits_write_key_unit(file_, keyword.c_str(), fitsAscii(entry.unit).c_str(), &status_);
    }
  }
  (void)ok();
}

void FitsTable::row(const std::vector<Cell>& cells) {
  if (failed_) return;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    PendingColumn& column = columns_[i];
    const char* const first = cell.text.data();
    const char* const last = first + cell.text.size();
    switch (column.kind) {
      case CellKind::integer: {
        long long value = integerNull;
        if (!cell.missing && std::from_chars(first, last, value).ptr != last) {
          value = static_cast<long long>(cell.number);
        }
        column.integers.push_back(value);
        break;
      }
      case CellKind::real: {
        double value = std::numeric_limits<double>::quiet_NaN();
        if (!cell.missing && std::from_chars(first, last, value).ptr != last) value = cell.number;
        column.reals.push_back(value);
        break;
      }
      case CellKind::text:
        column.texts.push_back(cell.missing ? std::string() : fitsAscii(cell.text));
        break;
      case CellKind::boolean:
        column.integers.push_back(cell.missing ? 0 : cell.number != 0 ? 'T' : 'F');
        break;
    }
  }
  if (++pendingRows_ == blockRows) writePending();
}

void FitsTable::formatRows(const StarBatch& batch, std::string& out) const {
  // The rows as the file holds them, as writePending makes them: numbers
  // big-endian, texts padded with NUL to the column's width.
  std::size_t rowBytes = 0;
  for (const PendingColumn& column : columns_) rowBytes += column.bytes();
  const std::size_t start = out.size();
  out.resize(start + rowBytes * batch.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data() + start);
  char text[longestStarCell];
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    unsigned char* at = bytes + r * rowBytes;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const PendingColumn& column = columns_[i];
      switch (column.kind) {
        case CellKind::integer:
          putBigEndian(at, static_cast<std::uint64_t>(star.id));
          at += 8;
          break;
        case CellKind::real: {
          const double value = starCellNumber(names_[i], star);
          std::uint64_t bits = 0;
          std::memcpy(&bits, &value, sizeof bits);
          putBigEndian(at, bits);
          at += 8;
          break;
        }
        case CellKind::text: {
          // A star's texts are printable ASCII no wider than their columns.
          const char* end = writeStarCell(names_[i], star, text);
          if (end != nullptr) std::memcpy(at, text, static_cast<std::size_t>(end - text));
          at += column.width;
          break;
        }
        case CellKind::boolean:
          at += 1;  // no star's column is one
          break;
      }
    }
  }
}

void FitsTable::writeRows(std::string_view formatted, std::size_t rowCount) {
  writePending();
  if (failed_ || rowCount == 0) return;
  errno = 0;
  fits_write_tblbytes(file_, rowsWritten_ + 1, 1, static_cast<long long>(formatted.size()),
                      reinterpret_cast<unsigned char*>(const_cast<char*>(formatted.data())),
                      &status_);
  rowsWritten_ += static_cast<long long>(rowCount);
  (void)ok();
}

void FitsTable::writePending() {
  if (failed_ || pendingRows_ == 0) return;
  errno = 0;
  const long long firstRow = rowsWritten_ + 1;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    PendingColumn& column = columns_[i];
    if (column.kind != CellKind::text) continue;
    for (const std::string& text : column.texts) {
      column.longest = std::max(column.longest, static_cast<long long>(text.size()));
    }
    // A longer text widens the column, which moves every row written: at
    // least doubled, so that it happens only a few times.
    if (column.longest > column.width) {
      column.width = std::max(column.longest, 2 * column.width);
      fits_modify_vector_len(file_, static_cast<int>(i + 1), column.width, &status_);
    }
  }
  // The rows as the file holds them, written in one piece: numbers
  // big-endian, texts padded with NUL (which readers drop, where cfitsio's
  // own padding with blanks would stay in the values).
  std::size_t rowBytes = 0;
  for (const PendingColumn& column : columns_) rowBytes += column.bytes();
  std::vector<unsigned char> bytes(rowBytes * pendingRows_, 0);
  std::size_t offset = 0;
  for (const PendingColumn& column : columns_) {
    for (std::size_t row = 0; row < pendingRows_; ++row) {
      unsigned char* const at = bytes.data() + row * rowBytes + offset;
      switch (column.kind) {
        case CellKind::integer:
          putBigEndian(at, static_cast<std::uint64_t>(column.integers[row]));
          break;
        case CellKind::real: {
          std::uint64_t bits = 0;
          std::memcpy(&bits, &column.reals[row], sizeof bits);
          putBigEndian(at, bits);
          break;
        }
        case CellKind::text:
          std::memcpy(at, column.texts[row].data(), column.texts[row].size());
          break;
        case CellKind::boolean:
          *at = static_cast<unsigned char>(column.integers[row]);
          break;
      }
    }
    offset += column.bytes();
  }
  for (PendingColumn& column : columns_) {
    column.integers.clear();
    column.reals.clear();
    column.texts.clear();
  }
  fits_write_tblbytes(file_, firstRow, 1, static_cast<long long>(bytes.size()), bytes.data(),
                      &status_);
  rowsWritten_ += static_cast<long long>(pendingRows_);
  pendingRows_ = 0;
  (void)ok();
}

void FitsTable::end() {
  writePending();
  if (failed_) return;
  errno = 0;
  // A widened column is made as narrow as its longest text.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const PendingColumn& column = columns_[i];
    const long long width = std::max(column.longest, column.startWidth);
    if (column.kind == CellKind::text && column.width > width) {
      fits_modify_vector_len(file_, static_cast<int>(i + 1), width, &status_);
    }
  }
  // Where the table ends, its rows padded to a whole block: the size the
  // file must have.
  LONGLONG headerStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  fits_get_hduaddrll(file_, &headerStart, &dataStart, &dataEnd, &status_);
  long long rowBytes = 0;
  for (const PendingColumn& column : columns_) {
    rowBytes += column.kind == CellKind::text ? std::max(column.longest, column.startWidth) : 8;
  }
  const long long tableEnd = dataStart + (rowBytes * rowsWritten_ + 2879) / 2880 * 2880;
  fits_close_file(file_, &status_);
  file_ = nullptr;
  if (!ok()) return;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    failWith("cannot be written (" + std::string(std::strerror(errno)) + ")");
    return;
  }
  if (status.st_size != tableEnd || status.st_size % 2880 != 0) {
    failWith("cannot be written (the file holds " + std::to_string(status.st_size) +
             " bytes where the table needs " + std::to_string(tableEnd) + ")");
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  descriptor_.reset();
  if (::close(fd) != 0) failWith("cannot be written (" + std::string(std::strerror(errno)) + ")");
}

bool FitsTable::ok() {
  if (failed_) return false;
  // A failure of the file beneath comes first: cfitsio may have passed over
  // it, or given it a status of its own.
  if (descriptor_ && descriptor_->error() != 0) {
    failWith("cannot be written (" + std::string(std::strerror(descriptor_->error())) + ")");
    return false;
  }
  if (status_ == 0) return true;
  failWith(causeOf(status_, errno));
  return false;
}

void FitsTable::failWith(const std::string& cause) {
  failed_ = true;
  sink_.fail(cause);
  close();
}

void FitsTable::close() {
  if (file_ != nullptr) {
    int status = 0;
    fits_close_file(file_, &status);
    file_ = nullptr;
    // cfitsio keeps its messages for a caller that asks; nobody will.
    fits_clear_errmsg();
  }
  descriptor_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace

std::unique_ptr<TableWriter> makeFitsTable(TextSink& sink) {
  return std::make_unique<FitsTable>(sink);
}

}  // namespace vesk
