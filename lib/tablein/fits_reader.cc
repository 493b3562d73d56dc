/*
 * Reads the first table of a FITS file through cfitsio and hands it out as batches of typed cells.
 * start() first runs checkFitsHeaders over the bytes, from disk or from memory, and opens the file
 * with cfitsio only when that finds no failure. It then moves to the table the check found and
 * settles for each column one way of reading it. next() follows that plan: it fills every column's
 * buffers for a block of rows, then walks the rows to build cells. Both depend on the reader's
 * open file and its row position, so start() must succeed before next() is called.
 */
#include "tablein/fits_reader.h"

#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "tablein/fits_check.h"

namespace vesk {

namespace {

std::string fitsProblem(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return "cfitsio: " + std::string(text);
}

std::string numberText(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// How a column is read.
enum class Reading { text, integer, logical, raw, scaled, array, none };

// One column's plan and its buffers, which are refilled for every block. Only the buffers its
// reading needs are filled: nulls, for example, stays empty for raw and array columns. pointers
// lead into storage and are set again whenever storage is.
struct FitsColumn {
  int number = 0;
  Reading reading = Reading::none;
  std::size_t repeat = 1;
  std::size_t width = 0;  // a text's characters
  std::vector<char> storage;
  std::vector<char*> pointers;
  std::vector<long long> integers;
  std::vector<double> reals;
  std::vector<char> logicals;
  std::vector<char> nulls;
};

class FitsReader : public TableReader {
 public:
  // Closing happens here, before the members are destroyed, because a file opened from memory
  // still reads out of memory_.
  ~FitsReader() override {
    int status = 0;
    if (file_ != nullptr) fits_close_file(file_, &status);
  }

  std::optional<TableFailure> start(const TableSource& source, std::unique_ptr<InputBytes> input);
  std::optional<TableFailure> next(TableBatch& batch) override;

 private:
  // Wraps a cfitsio call, which returns its status: 0 means success, and anything else becomes a
  // failure with cfitsio's own words.
  std::optional<TableFailure> check(int status) const {
    if (status == 0) return std::nullopt;
    return fileFailure("cannot be read (" + fitsProblem(status) + ")");
  }
  // Uses a status of its own, so a missing keyword gives an empty text and does not disturb the
  // status that start() passes from call to call.
  std::string keyword(const std::string& name) const {
    char value[FLEN_VALUE] = {};
    int status = 0;
    if (fits_read_key(file_, TSTRING, name.c_str(), value, nullptr, &status) != 0) return {};
    std::string text(value);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::optional<TableFailure> readColumn(FitsColumn& column, long long first, long long count);

  // Null unless an open succeeded; start() sets it back to null after a failed open, so the
  // destructor has nothing to close.
  fitsfile* file_ = nullptr;
  std::string memory_;  // the file's bytes when it is read from memory
  // cfitsio keeps the addresses of this pointer and of the size below for as long as the file is
  // open, so both are members and not locals of start().
  void* memoryPointer_ = nullptr;
  std::size_t memorySize_ = 0;
  // One entry for each of columns_, in the same order, columns that are not read included.
  std::vector<FitsColumn> reading_;
  long long rows_ = 0;
  // Rows count from 1, as in cfitsio; the table is finished once this passes rows_.
  long long nextRow_ = 1;
  long long block_ = 1;
};

std::optional<TableFailure> FitsReader::start(const TableSource& source,
                                              std::unique_ptr<InputBytes> input) {
  const TableLimits& limits = source.limits;
  int status = 0;
  FitsCheck checked;
  if (input->plainFile()) {
    const int fd = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return fileFailure("cannot be opened (" + std::string(std::strerror(errno)) + ")");
    }
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0;
    // pread may give fewer bytes than asked, so the loop goes on until the buffer is full. An
    // interrupted call is repeated; the end of the file or another error ends the loop with the
    // count so far.
    const FitsReadAt readAt = [fd](std::uint64_t offset, char* buffer, std::size_t size) {
      std::size_t done = 0;
      while (done < size) {
        const ssize_t n =
            ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      return done;
    };
    checked =
        checkFitsHeaders(readAt, sized ? static_cast<std::uint64_t>(info.st_size) : 0, limits);
    ::close(fd);
    if (checked.failure) return checked.failure;
    // fits_open_diskfile takes the path literally, where fits_open_file would read brackets in a
    // name as a filter or an extension.
    if (fits_open_diskfile(&file_, source.path.c_str(), READONLY, &status) != 0) {
      file_ = nullptr;
      return fileFailure("is not a FITS file (" + fitsProblem(status) + ")");
    }
  } else {
    if (auto failure = input->readAll(limits.inMemoryBytes, memory_)) return failure;
    const FitsReadAt readAt = [this](std::uint64_t offset, char* buffer, std::size_t size) {
      // Must come before the subtraction below, which is unsigned: offset 2900 in 2880 bytes would
      // wrap round to a huge count.
      if (offset >= memory_.size()) return std::size_t{0};
      const std::size_t n = std::min<std::size_t>(size, memory_.size() - offset);
      std::memcpy(buffer, memory_.data() + offset, n);
      return n;
    };
    checked = checkFitsHeaders(readAt, memory_.size(), limits);
    if (checked.failure) return checked.failure;
    memoryPointer_ = memory_.data();
    memorySize_ = memory_.size();
    if (fits_open_memfile(&file_, "table", READONLY, &memoryPointer_, &memorySize_, 0, nullptr,
                          &status) != 0) {
      file_ = nullptr;
      return fileFailure("is not a FITS file (" + fitsProblem(status) + ")");
    }
  }
  int hduType = 0;
  if (auto failure = check(fits_movabs_hdu(file_, checked.tableHdu, &hduType, &status))) {
    return failure;
  }
  int columnCount = 0;
  if (auto failure = check(fits_get_num_cols(file_, &columnCount, &status))) return failure;
  if (auto failure = check(fits_get_num_rowsll(file_, &rows_, &status))) return failure;

  std::size_t elementsPerRow = 0;
  std::vector<std::string> unread;
  for (int c = 1; c <= columnCount; ++c) {
    const std::string n = std::to_string(c);
    TableColumn column;
    column.name = keyword("TTYPE" + n);
    column.unit = keyword("TUNIT" + n);
    column.ucd = keyword("TUCD" + n);
    column.description = keyword("TCOMM" + n);
    FitsColumn reading;
    reading.number = c;
    int type = 0;
    int rawType = 0;
    long repeat = 0;
    long width = 0;
    if (auto failure = check(fits_get_eqcoltype(file_, c, &type, &repeat, &width, &status))) {
      return failure;
    }
    // The equivalent type above has TSCAL and TZERO applied, the raw type is the one stored. A
    // 16-bit integer column with TSCAL 0.1 is thus real by the first and integer by the second,
    // and is read as scaled.
    if (auto failure = check(fits_get_coltype(file_, c, &rawType, nullptr, nullptr, &status))) {
      return failure;
    }
    reading.repeat = static_cast<std::size_t>(std::max<long>(repeat, 1));
    if (type == TSTRING) {
      int displayWidth = 0;
      if (auto failure = check(fits_get_col_display_width(file_, c, &displayWidth, &status))) {
        return failure;
      }
      reading.reading = Reading::text;
      reading.width = static_cast<std::size_t>(std::max<long>({repeat, long{displayWidth}, 1}));
      column.type = ColumnType::text;
      // Texts are weighed in units of eight characters, about the size of a double, plus one: a
      // width of 8 counts as 2, a width of 80 as 11.
      elementsPerRow += reading.width / 8 + 1;
    } else if (type < 0 || type == TBIT || type == TCOMPLEX || type == TDBLCOMPLEX) {
      // A negative type is cfitsio's mark for an array of varying length. The column keeps its
      // place in columns_ and adds nothing to elementsPerRow, as no buffer is filled for it.
      reading.reading = Reading::none;
      unread.push_back(column.name);
    } else if (repeat != 1) {
      reading.reading = Reading::array;
      column.type = ColumnType::text;
      column.arraySize = reading.repeat;
      elementsPerRow += reading.repeat;
    } else if (type == TLOGICAL) {
      reading.reading = Reading::logical;
      column.type = ColumnType::boolean;
      elementsPerRow += 1;
    } else if (type == TFLOAT || type == TDOUBLE) {
      // A float or a double as it is (a NaN a null, an infinity itself);
      // scaled integers with their TNULL.
      reading.reading = rawType == TFLOAT || rawType == TDOUBLE ? Reading::raw : Reading::scaled;
      column.type = ColumnType::real;
      elementsPerRow += 1;
    } else {
      // Integers moved by TZERO alone can land here too: 16-bit values with TZERO 32768 are
      // equivalent to unsigned ones, and cfitsio adds the offset while reading.
      reading.reading = Reading::integer;
      column.type = ColumnType::integer;
      elementsPerRow += 1;
    }
    columns_.push_back(std::move(column));
    reading_.push_back(std::move(reading));
  }
  if (!unread.empty()) {
    notes_.push_back("the columns " + shownNames(unread) +
                     " hold arrays of varying length, complex values or bits, which are not read");
  }
  long rowsPerRead = 0;
  if (auto failure = check(fits_get_rowsize(file_, &rowsPerRead, &status))) return failure;
  // A block of rows holds at most about 4 M values of every column.
  const long long byValues = std::max<long long>(
      1, static_cast<long long>((std::size_t{4} << 20) / std::max<std::size_t>(elementsPerRow, 1)));
  // The smallest of cfitsio's preferred row count, batchRows and byValues. With 1048576 values a
  // row, byValues is 4194304 / 1048576 = 4 rows; for still wider rows it stops at 1, so a block is
  // never empty and the clamp's bounds stay in order.
  block_ = std::clamp<long long>(rowsPerRead, 1, std::min<long long>(batchRows, byValues));
  return std::nullopt;
}

std::optional<TableFailure> FitsReader::readColumn(FitsColumn& column, long long first,
                                                   long long count) {
  int status = 0;
  int anyNull = 0;
  const auto n = static_cast<std::size_t>(count);
  switch (column.reading) {
    case Reading::text: {
      // Each row gets width + 1 characters, the last for the terminating NUL that next() relies on
      // to find the text's end.
      column.storage.assign(n * (column.width + 1), '\0');
      column.pointers.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        column.pointers[i] = column.storage.data() + i * (column.width + 1);
      }
      char nullText[] = "";
      return check(fits_read_col(file_, TSTRING, column.number, first, 1, count, nullText,
                                 column.pointers.data(), &anyNull, &status));
    }
    case Reading::integer:
      column.integers.resize(n);
      column.nulls.assign(n, 0);
      return check(fits_read_colnull(file_, TLONGLONG, column.number, first, 1, count,
                                     column.integers.data(), column.nulls.data(), &anyNull,
                                     &status));
    case Reading::logical:
      column.logicals.resize(n);
      column.nulls.assign(n, 0);
      return check(fits_read_colnull(file_, TLOGICAL, column.number, first, 1, count,
                                     column.logicals.data(), column.nulls.data(), &anyNull,
                                     &status));
    case Reading::raw: {
      column.reals.resize(n);
      // A null value of 0 tells cfitsio not to look for nulls, so a NaN arrives unchanged and
      // next() decides what it means.
      double noCheck = 0;
      return check(fits_read_col(file_, TDOUBLE, column.number, first, 1, count, &noCheck,
                                 column.reals.data(), &anyNull, &status));
    }
    case Reading::scaled:
      column.reals.resize(n);
      // The flags are needed because TNULL is compared with the stored integer; once scaled, a
      // null would look like an ordinary number.
      column.nulls.assign(n, 0);
      return check(fits_read_colnull(file_, TDOUBLE, column.number, first, 1, count,
                                     column.reals.data(), column.nulls.data(), &anyNull, &status));
    case Reading::array: {
      column.reals.resize(n * column.repeat);
      double noCheck = 0;
      return check(fits_read_col(file_, TDOUBLE, column.number, first, 1,
                                 count * static_cast<long long>(column.repeat), &noCheck,
                                 column.reals.data(), &anyNull, &status));
    }
    case Reading::none:
      return std::nullopt;
  }
  return std::nullopt;
}

// The end of the table is an empty batch without a failure. All columns are read before the first
// row is begun, so a failed read also leaves the batch empty, and nextRow_ stays where it was.
std::optional<TableFailure> FitsReader::next(TableBatch& batch) {
  batch.clear();
  if (nextRow_ > rows_) return std::nullopt;
  // The last block may be shorter: with 2500 rows, a block of 1000 and nextRow_ at 2001, min(1000,
  // 500) gives 500.
  const long long count = std::min(block_, rows_ - nextRow_ + 1);
  for (FitsColumn& column : reading_) {
    if (auto failure = readColumn(column, nextRow_, count)) return failure;
  }
  std::string text;
  for (long long r = 0; r < count; ++r) {
    const auto i = static_cast<std::size_t>(r);
    batch.beginRow(nextRow_ + r);
    for (const FitsColumn& column : reading_) {
      TableCell cell;
      switch (column.reading) {
        case Reading::text: {
          std::string_view value(column.pointers[i]);
          while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
          // FITS pads texts with spaces, so a text that is blank throughout becomes a null.
          cell.kind = value.empty() ? TableCell::Kind::null : TableCell::Kind::text;
          cell.text = value;
          break;
        }
        case Reading::integer:
          cell.kind = column.nulls[i] != 0 ? TableCell::Kind::null : TableCell::Kind::integer;
          cell.integer = column.integers[i];
          break;
        case Reading::logical:
          cell.kind = column.nulls[i] != 0 ? TableCell::Kind::null : TableCell::Kind::integer;
          cell.integer = column.logicals[i] != 0 ? 1 : 0;
          break;
        case Reading::raw:
        case Reading::scaled:
          // The test below checks for a scaled column before it looks at nulls[i], since a raw
          // column's nulls is empty.
          cell.real = column.reals[i];
          cell.kind =
              std::isnan(cell.real) || (column.reading == Reading::scaled && column.nulls[i] != 0)
                  ? TableCell::Kind::null
                  : TableCell::Kind::real;
          break;
        case Reading::array: {
          text.clear();
          for (std::size_t k = 0; k < column.repeat; ++k) {
            if (k > 0) text += ' ';
            // Values lie row after row: with repeat 3, element 1 of row 2 (both from 0) is at 2 *
            // 3 + 1 = 7.
            const double value = column.reals[i * column.repeat + k];
            text += std::isnan(value) ? std::string("NaN") : numberText(value);
          }
          cell.kind = TableCell::Kind::text;
          // text is cleared for the next array, so the cell takes what batch.keep returns and not
          // text itself.
          cell.text = batch.keep(text);
          break;
        }
        case Reading::none:
          // A cell is added even here, so that the cells of a row stay in step with columns_.
          cell.kind = TableCell::Kind::null;
          break;
      }
      batch.addCell(cell);
    }
  }
  nextRow_ += count;
  return std::nullopt;
}

}  // namespace

// input lasts only until start() returns, so the reader works on from its own open file or from
// memory_. When start() fails, the reader is destroyed here and closes whatever it had opened.
OpenedTable openFitsTable(const TableSource& source, std::unique_ptr<InputBytes> input) {
  auto reader = std::make_unique<FitsReader>();
  if (auto failure = reader->start(source, std::move(input))) return {nullptr, failure};
  return {std::move(reader), std::nullopt};
}

}  // namespace vesk
