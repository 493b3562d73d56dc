/*
 * Checks the FITS table writer from the outside: each test feeds cells through begin, row and end,
 * and the tests that expect a table then reopen it with cfitsio and compare keywords and cells.
 * FileSink offers the path of a file and records what the writer hands back, while FitsReader
 * reads the finished extension. The reader must be opened after end. The last test looks only at
 * the failures the sink receives.
 */
#include "tableout/fits_table.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/support/scratch.h"

namespace vesk {
namespace {

// A sink that hands the writer an empty file by name, as the output does.
class FileSink : public TextSink {
 public:
  // The temporary ofstream creates the file empty and closes it at once, so it exists before the
  // writer asks for its name.
  explicit FileSink(std::string path) : path_(std::move(path)) { std::ofstream{path_}; }
  void write(std::string_view text) override { written += text; }
  std::string filePath() const override { return path_; }
  void fail(const std::string& cause) override { failures.push_back(cause); }
  // Stays empty for a FITS table, which goes in through the file's name and not through write.
  std::string written;
  std::vector<std::string> failures;

 private:
  std::string path_;
};

// The table extension of a FITS file, read with cfitsio.
class FitsReader {
 public:
  // cfitsio calls given a status above zero do nothing and leave it as it is, so the first failure
  // survives to the check at the end. The file is opened by its plain name, without cfitsio's
  // extended file name syntax. HDUs count from 1, so 2 is the extension after the empty primary
  // one.
  explicit FitsReader(const std::string& path) {
    fits_open_diskfile(&file_, path.c_str(), READONLY, &status_);
    int hdus = 0;
    fits_get_num_hdus(file_, &hdus, &status_);
    EXPECT_EQ(2, hdus);
    int type = 0;
    fits_movabs_hdu(file_, 2, &type, &status_);
    EXPECT_EQ(BINARY_TBL, type);
    EXPECT_EQ(0, status_);
  }
  ~FitsReader() {
    // A fresh status, apart from the one the reads have gathered. The file pointer is null when
    // the open failed, and then there is nothing to close.
    int status = 0;
    if (file_ != nullptr) fits_close_file(file_, &status);
  }
  FitsReader(const FitsReader&) = delete;
  FitsReader& operator=(const FitsReader&) = delete;

  // A keyword's card: "TFORM1  = 'K       '           / ...".
  std::string card(const std::string& keyword) {
    char text[FLEN_CARD] = {};
    // A local status keeps an absent keyword from spoiling the later reads: it gives "(none)",
    // which tests use to assert absence.
    int status = 0;
    fits_read_card(file_, keyword.c_str(), text, &status);
    return status == 0 ? text : "(none)";
  }
  std::string longText(const std::string& keyword) {
    // cfitsio allocates the joined text of the card and its CONTINUE cards. It is copied into the
    // string before being freed.
    char* text = nullptr;
    int status = 0;
    fits_read_key_longstr(file_, keyword.c_str(), &text, nullptr, &status);
    std::string value = status == 0 ? text : "(none)";
    if (text != nullptr) fits_free_memory(text, &status);
    return value;
  }
  long long rows() {
    long long count = -1;
    fits_get_num_rowsll(file_, &count, &status_);
    return count;
  }
  long long integer(int column, long long row) {
    long long value = 0;
    // Columns, rows and elements count from 1. With no null value given, cfitsio does not check
    // for nulls, so a missing integer comes back as the stored TNULL number.
    fits_read_col(file_, TLONGLONG, column, row, 1, 1, nullptr, &value, nullptr, &status_);
    return value;
  }
  double real(int column, long long row) {
    double value = 0;
    // A null value of 0 asks for the stored value, NaN included.
    fits_read_col(file_, TDOUBLE, column, row, 1, 1, nullptr, &value, nullptr, &status_);
    return value;
  }
  std::string text(int column, long long row) {
    char buffer[200] = {};
    // For TSTRING cfitsio wants an array of char pointers, here an array of one. The buffer must
    // hold the column's width and a closing zero, so a test with texts of 200 characters or more
    // needs a larger one.
    char* pointer = buffer;
    fits_read_col(file_, TSTRING, column, row, 1, 1, nullptr, &pointer, nullptr, &status_);
    return buffer;
  }
  int status() const { return status_; }

 private:
  fitsfile* file_ = nullptr;
  // Shared by the opening and the cell reads; a test checks it once, after its last read.
  int status_ = 0;
};

// Text and number are passed separately so that a test can make them differ and see which one is
// written.
Cell value(const char* text, double number) {
  return Cell{false, text, number};
}
Cell missing() {
  return Cell{true, "", 0};
}

// One row of values and one of missing cells cover the integer, real and text columns. The
// directory text holds a character of two UTF-8 bytes, which must become a single '?', and 80
// letters, too many for one card of 80 characters.
TEST(FitsTable, ColumnsKeywordsAndCells) {
  test::ScratchDir dir;
  FileSink sink(dir.file("t.fits"));
  const std::unique_ptr<TableWriter> table = makeFitsTable(sink);
  table->begin(TableDescription{
      {Column::id, Column::ra, Column::spectralClass, Column::magBlue, Column::pa},
      {textEntry("where", "WHERE", "/a/'b'/\xC3\xA9/" + std::string(80, 'x'), "the directory"),
       realEntry("radius", "RADIUS", 0.0002777777777777778, "deg", "", "the cone's radius"),
       integerEntry("max_rows", "MAXROWS", 10, "at most this many rows")}});
  // The real cells hold the value of their text, not their number.
  table->row({value("11000000001", 11000000001), value("279.0773500", 279.07735000001),
              value("F5", 0), value("13.1", 0), value("0.00", 0)});
  table->row({missing(), missing(), missing(), missing(), missing()});
  table->end();
  EXPECT_TRUE(sink.failures.empty());
  EXPECT_EQ("", sink.written);

  FitsReader fits(dir.file("t.fits"));
  EXPECT_EQ(2, fits.rows());
  // Whole cards are compared, padding included. The first one ends in mid-sentence because a card
  // stops at 80 characters.
  const char* const cards[] = {
      "TTYPE1  = 'id      '           / zone index x 1000000000 + record number in the",
      "TFORM1  = 'K       '           / data format of field: 8-byte INTEGER",
      "TNULL1  = -9223372036854775808 / value of a missing integer",
      "TDISP1  = 'I11     '           / display format",
      "TUCD1   = 'meta.id;meta.main'  / unified content descriptor",
      "TTYPE2  = 'ra      '           / right ascension",
      "TFORM2  = 'D       '           / data format of field: 8-byte DOUBLE",
      "TUNIT2  = 'deg     '           / physical unit of field",
      "TDISP2  = 'F11.7   '           / display format",
      "TTYPE3  = 'class   '           / rough spectral class from the colour",
      "TFORM3  = '2A      '           / data format of field: ASCII Character",
      "TUCD3   = 'src.spType'         / unified content descriptor",
      "TFORM4  = 'D       '           / data format of field: 8-byte DOUBLE",
      "TCOMM2  = 'right ascension'",
      "TCOMM3  = 'rough spectral class from the colour'",
      "RADIUS  = 0.0002777777777777778 / [deg] the cone's radius",
      "MAXROWS =                   10 / at most this many rows",
  };
  for (const char* want : cards) {
    // The keyword is what stands before the first space: "RADIUS  = 0.00..." gives "RADIUS".
    const std::string keyword = std::string(want).substr(0, std::string(want).find(' '));
    EXPECT_EQ(want, fits.card(keyword));
  }
  // Only the integer column has a TNULL, and the text column has no TDISP.
  EXPECT_EQ("(none)", fits.card("TNULL2"));
  EXPECT_EQ("(none)", fits.card("TDISP3"));
  // A long text goes on in CONTINUE cards; outside ASCII is '?'. So does a
  // long description, which TTYPE's comment cuts.
  EXPECT_EQ("/a/'b'/?/" + std::string(80, 'x'), fits.longText("WHERE"));
  EXPECT_EQ(
      "position angle from the search centre (in a cross-match, from the target), east of north",
      fits.longText("TCOMM5"));
  EXPECT_EQ("zone index x 1000000000 + record number in the zone's star file",
            fits.longText("TCOMM1"));

  // Above 2^32, so a column of 32 bits could not hold it.
  EXPECT_EQ(11000000001, fits.integer(1, 1));
  EXPECT_EQ(279.07735, fits.real(2, 1));
  EXPECT_EQ("F5", fits.text(3, 1));
  // The cell's number was 0, so 13.1 can only come from its text.
  EXPECT_EQ(13.1, fits.real(4, 1));
  // Written as a subtraction because 9223372036854775808 without its sign does not fit in a long
  // long.
  EXPECT_EQ(-9223372036854775807LL - 1, fits.integer(1, 2));
  EXPECT_TRUE(std::isnan(fits.real(2, 2)));
  EXPECT_EQ("", fits.text(3, 2));
  EXPECT_TRUE(std::isnan(fits.real(4, 2)));
  EXPECT_EQ(0, fits.status());
}

// A text longer than its column widens it, also when earlier blocks of rows
// are in the file already; the column ends as wide as its longest text.
TEST(FitsTable, ALongerTextWidensItsColumn) {
  test::ScratchDir dir;
  FileSink sink(dir.file("t.fits"));
  const std::unique_ptr<TableWriter> table = makeFitsTable(sink);
  table->begin(TableDescription{{Column::spectralClass, Column::dist}});
  const long long rows = 10000;
  for (long long row = 1; row <= rows; ++row) {
    // Row 6000 has a text of 24 characters, hence the 24A below. Every seventh row is empty, such
    // as 7 and 5999 (857 x 7).
    const std::string text = row == 6000 ? "a class of 23 characters" : row % 7 == 0 ? "" : "K5";
    table->row({value(text.c_str(), 0), value(std::to_string(row).c_str(), 0)});
  }
  table->end();
  EXPECT_TRUE(sink.failures.empty());
  FitsReader fits(dir.file("t.fits"));
  EXPECT_EQ(rows, fits.rows());
  EXPECT_EQ("TFORM1  = '24A     '           / data format of field: ASCII Character",
            fits.card("TFORM1"));
  // The neighbours of row 6000 show whether widening moved or damaged the rows beside it, and the
  // first and last rows show the ends.
  for (const long long row : {1LL, 7LL, 4096LL, 4097LL, 5999LL, 6000LL, 6001LL, rows}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(row == 6000    ? "a class of 23 characters"
              : row % 7 == 0 ? ""
                             : "K5",
              fits.text(1, row));
    // The second column holds the row's own number, so a row that landed in the wrong place shows
    // at once.
    EXPECT_EQ(static_cast<double>(row), fits.real(2, row));
  }
  EXPECT_EQ(0, fits.status());
}

// Even without a row call the file must be complete: the reader still expects two HDUs, the second
// a binary table.
TEST(FitsTable, NoRows) {
  test::ScratchDir dir;
  FileSink sink(dir.file("t.fits"));
  const std::unique_ptr<TableWriter> table = makeFitsTable(sink);
  table->begin(TableDescription{{Column::pa}});
  table->end();
  EXPECT_TRUE(sink.failures.empty());
  FitsReader fits(dir.file("t.fits"));
  EXPECT_EQ(0, fits.rows());
  EXPECT_EQ(0, fits.status());
}

TEST(FitsTable, FailuresGoToTheSink) {
  // No file to write into.
  {
    // Leaves filePath as the base class has it, unlike FileSink.
    class NoFile : public TextSink {
     public:
      void write(std::string_view) override {}
      void fail(const std::string& cause) override { failures.push_back(cause); }
      std::vector<std::string> failures;
    } sink;
    const std::unique_ptr<TableWriter> table = makeFitsTable(sink);
    table->begin(TableDescription{{Column::id}});
    table->row({value("1", 1)});
    table->end();
    // The whole list is compared, so the cause must arrive exactly once although row and end are
    // still called after the failure.
    EXPECT_EQ(std::vector<std::string>{"is not a regular file, which FITS needs"}, sink.failures);
  }
  // A file that has gone.
  {
    test::ScratchDir dir;
    FileSink sink(dir.file("t.fits"));
    // Removed after the sink has created it, so the writer gets a name that leads nowhere.
    std::remove(dir.file("t.fits").c_str());
    const std::unique_ptr<TableWriter> table = makeFitsTable(sink);
    table->begin(TableDescription{{Column::id}});
    table->row({value("1", 1)});
    table->end();
    EXPECT_EQ(std::vector<std::string>{"cannot be written (No such file or directory)"},
              sink.failures);
  }
}

}  // namespace
}  // namespace vesk
