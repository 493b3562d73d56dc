/*
 * Reads a FITS table into a target list, a block of rows at a time. The file is opened and moved
 * to its first table, whose column names go to a TargetCollector, which finds the columns that a
 * target is made of; a ColumnReader is then made for each of these. For every block the readers
 * are filled first and then asked for their values row by row, which the collector takes. The
 * readers share the one open file and its current table, so the file must outlive them.
 */
#include "find/crossmatch/target_fits.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "find/crossmatch/target_rows.h"

namespace vesk {

namespace {

std::string fitsProblem(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return "cfitsio: " + std::string(text);
}

std::string lowered(std::string text) {
  // tolower is defined only for values of unsigned char (and EOF), so a byte above 127 in a header
  // must not reach it as a negative char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The FITS file, closed however the reading ends.
class FitsFile {
 public:
  explicit FitsFile(const TargetSource& source) : source_(source) {
    struct stat info {};
    // Asked before cfitsio, so that a missing file is told with the system's own cause and a
    // directory by name.
    if (::stat(source.path.c_str(), &info) != 0) {
      targetFileFailed(source, "cannot be opened (" + std::string(std::strerror(errno)) + ")");
    }
    if (S_ISDIR(info.st_mode)) targetFileFailed(source, "is a directory");
    int status = 0;
    if (fits_open_diskfile(&file_, source.path.c_str(), READONLY, &status) != 0) {
      file_ = nullptr;
      targetFileFailed(source, "is not a FITS file (" + fitsProblem(status) + ")");
    }
  }
  ~FitsFile() {
    int status = 0;
    if (file_ != nullptr) fits_close_file(file_, &status);
  }
  FitsFile(const FitsFile&) = delete;
  FitsFile& operator=(const FitsFile&) = delete;

  fitsfile* get() const { return file_; }

  // Ends the run when a call of cfitsio failed.
  void check(int status) const {
    if (status != 0) targetFileFailed(source_, "cannot be read (" + fitsProblem(status) + ")");
  }

 private:
  const TargetSource& source_;
  fitsfile* file_ = nullptr;
};

// A header keyword's text, empty when the header does not have it.
std::string keywordText(const FitsFile& file, const std::string& keyword) {
  char value[FLEN_VALUE] = {};
  // A status of its own: cfitsio calls do nothing when they are given a failed status, so a
  // missing keyword must not leave its error to the calls that follow.
  int status = 0;
  if (fits_read_key(file.get(), TSTRING, keyword.c_str(), value, nullptr, &status) != 0) return {};
  std::string text(value);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a column's values mean.
enum class Quantity { ra, dec, radius, name };

// One column of the table, read a block of rows at a time.
class ColumnReader {
 public:
  ColumnReader(const FitsFile& file, const TargetSource& source, int number, std::string name,
               Quantity quantity)
      : file_(file), number_(number), quantity_(quantity) {
    int status = 0;
    int type = 0;
    long repeat = 0;
    long width = 0;
    // The equivalent type takes the column's TSCALn and TZEROn into account. A negative type marks
    // a column of variable-length arrays.
    file.check(fits_get_eqcoltype(file.get(), number, &type, &repeat, &width, &status));
    const std::string column = "column " + name;
    if (type < 0) targetFileFailed(source, column + " holds arrays of varying length");
    // A name is read as text whatever the column's type, so a column of numbers can serve as
    // names; cfitsio then writes the numbers out.
    text_ = type == TSTRING || quantity == Quantity::name;
    // For texts in a binary table repeat counts characters and width those of one text: 12A gives
    // 12 and 12, one text a row, while 60A12 gives 60 and 12, several texts. For other types
    // repeat is the number of values itself.
    if (type == TSTRING ? width < repeat : repeat != 1) {
      targetFileFailed(source, column + " holds " + std::to_string(repeat) + " values a row");
    }
    if (!text_ && (type == TLOGICAL || type == TBIT || type == TCOMPLEX || type == TDBLCOMPLEX)) {
      targetFileFailed(source, column + " holds neither numbers nor texts");
    }
    if (text_) {
      int displayWidth = 0;
      file.check(fits_get_col_display_width(file.get(), number, &displayWidth, &status));
      // Room for the longer of the stored and the displayed text: a number read as a name has a
      // repeat of 1 but may be displayed in many more characters. At least 1 keeps a column of
      // zero width readable.
      width_ = static_cast<std::size_t>(std::max<long>(std::max<long>(repeat, displayWidth), 1));
      return;
    }
    const std::string unit = lowered(keywordText(file, "TUNIT" + std::to_string(number)));
    const bool degrees = unit.empty() || unit == "deg" || unit == "degree" || unit == "degrees";
    // A radius is scaled to arcseconds, not degrees: 0.5 arcmin becomes 30 and 0.5 deg becomes
    // 1800. Without a unit it counts as arcseconds already, so the empty unit must be kept apart
    // from the degrees that it means for a position.
    if (quantity == Quantity::radius) {
      if (unit == "arcmin")
        scale_ = 60;
      else if (degrees && !unit.empty())
        scale_ = 3600;
      else if (!(unit.empty() || unit == "arcsec"))
        unitRefused(source, column, unit);
    } else if (quantity == Quantity::ra && (unit == "h" || unit == "hourangle")) {
      // 24 hours are 360 degrees, so 1.5 h becomes 22.5.
      scale_ = 15;
    } else if (!degrees) {
      unitRefused(source, column, unit);
    }
  }

  // Replaces the block held before, so views given by text end here. firstRow counts from 1, as
  // cfitsio does.
  void read(long long firstRow, long long count) {
    int status = 0;
    int anyNull = 0;
    const auto n = static_cast<std::size_t>(count);
    if (text_) {
      // One more byte than the width for the closing zero of each text. The pointers are set again
      // for every block, since assign may move the storage.
      storage_.assign(n * (width_ + 1), '\0');
      pointers_.resize(n);
      for (std::size_t i = 0; i < n; ++i) pointers_[i] = storage_.data() + i * (width_ + 1);
      char nullText[] = "";
      file_.check(fits_read_col(file_.get(), TSTRING, number_, firstRow, 1, count, nullText,
                                pointers_.data(), &anyNull, &status));
      return;
    }
    numbers_.resize(n);
    // cfitsio puts this value in place of nulls. A NaN stays a NaN through the scaling in value,
    // so a null is still known as empty there.
    double nullValue = std::numeric_limits<double>::quiet_NaN();
    file_.check(fits_read_col(file_.get(), TDOUBLE, number_, firstRow, 1, count, &nullValue,
                              numbers_.data(), &anyNull, &status));
  }

  // The value of row i of the block.
  TargetValue value(std::size_t i) const {
    if (text_) {
      const std::string_view text = this->text(i);
      switch (quantity_) {
        case Quantity::ra:
          return targetRa(text);
        case Quantity::dec:
          return targetDec(text);
        default:
          return targetRadius(text);
      }
    }
    const double number = numbers_[i] * scale_;
    switch (quantity_) {
      case Quantity::ra:
        return targetRa(number);
      case Quantity::dec:
        return targetDec(number);
      default:
        return targetRadiusArcsec(number);
    }
  }

  // Drops the blanks that pad a cell, so a cell of blanks is empty. The view points into the
  // storage and holds until the next read.
  std::string_view text(std::size_t i) const {
    std::string_view text(pointers_[i]);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  }

 private:
  [[noreturn]] static void unitRefused(const TargetSource& source, const std::string& column,
                                       const std::string& unit) {
    targetFileFailed(source, column + " is in '" + unit +
                                 "' (vesk-find reads deg, or h for a right ascension; arcsec, "
                                 "arcmin or deg for a radius)");
  }

  const FitsFile& file_;
  int number_;
  Quantity quantity_;
  bool text_ = false;
  std::size_t width_ = 0;
  double scale_ = 1;  // to degrees (a radius: to arcseconds)
  std::vector<char> storage_;
  std::vector<char*> pointers_;
  std::vector<double> numbers_;
};

}  // namespace

TargetList readFitsTargets(const TargetSource& source) {
  const FitsFile file(source);
  int status = 0;
  int hduCount = 0;
  file.check(fits_get_num_hdus(file.get(), &hduCount, &status));
  int hduType = IMAGE_HDU;
  // HDU 1 is the primary one, which is no table. The loop ends at the first extension that is not
  // an image and leaves it current for the calls below; with images alone, or no extension,
  // hduType is still IMAGE_HDU.
  for (int hdu = 2; hdu <= hduCount && hduType == IMAGE_HDU; ++hdu) {
    file.check(fits_movabs_hdu(file.get(), hdu, &hduType, &status));
  }
  if (hduType == IMAGE_HDU) targetFileFailed(source, "holds no table");

  int columnCount = 0;
  long long rowCount = 0;
  file.check(fits_get_num_cols(file.get(), &columnCount, &status));
  file.check(fits_get_num_rowsll(file.get(), &rowCount, &status));
  std::vector<std::string> header;
  // A column without a name adds an empty text, so that header[c - 1] stays column c.
  for (int c = 1; c <= columnCount; ++c)
    header.push_back(keywordText(file, "TTYPE" + std::to_string(c)));

  TargetCollector collector(source, header, "", "row");
  const auto reader = [&](std::size_t index, Quantity quantity) {
    return ColumnReader(file, source, static_cast<int>(index) + 1, header[index], quantity);
  };
  ColumnReader ra = reader(collector.raColumn(), Quantity::ra);
  ColumnReader dec = reader(collector.decColumn(), Quantity::dec);
  std::vector<ColumnReader> optional;
  const bool named = collector.nameColumn() != noColumn;
  const bool radii = collector.radiusColumn() != noColumn;
  // The name goes in before the radius, so that front is the name when there is one and back is
  // the radius when there is one, also when only one of them is present.
  if (named) optional.push_back(reader(collector.nameColumn(), Quantity::name));
  if (radii) optional.push_back(reader(collector.radiusColumn(), Quantity::radius));

  long rowsPerRead = 0;
  file.check(fits_get_rowsize(file.get(), &rowsPerRead, &status));
  // cfitsio's advice on how many rows to read at once, kept to 1 to 65536: at least 1 so that the
  // loop moves on, at most 65536 to bound the memory.
  const long long block = std::clamp<long long>(rowsPerRead, 1, 65536);
  const TargetValue noRadius;
  for (long long first = 1; first <= rowCount; first += block) {
    // The last block may be short: 10 rows in blocks of 4 are read as 4, 4 and 2.
    const long long count = std::min(block, rowCount - first + 1);
    ra.read(first, count);
    dec.read(first, count);
    for (ColumnReader& column : optional) column.read(first, count);
    for (long long i = 0; i < count; ++i) {
      const auto r = static_cast<std::size_t>(i);
      const std::string_view name = named ? optional.front().text(r) : std::string_view();
      collector.add(first + i, ra.value(r), dec.value(r),
                    radii ? optional.back().value(r) : noRadius, name);
    }
  }
  return collector.take();
}

}  // namespace vesk
