// The committed sample catalogue: rebuilt from its CSV byte for byte, clean,
// and answering a query around Orion's belt.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/tools/tools_test_support.h"

namespace vesk {
namespace {

using tooltest::CsvStar;
using tooltest::namesIn;
using tooltest::readFile;
using tooltest::runProgram;
using tooltest::TempDir;

const std::string sampleDir = VESK_SAMPLE_DIR;

TEST(Sample, RebuildsByteForByteFromItsCsv) {
  TempDir dir;
  const tooltest::ProgramRun built =
      runProgram(VESK_MKCAT_BINARY, {"-o", dir.file("sample"), sampleDir + "/bright.csv"});
  ASSERT_EQ(0, built.status) << built.errors;
  EXPECT_NE(std::string::npos, built.output.find("  stars written:    15544\n"));
  EXPECT_EQ(readFile(dir.file("sample/vesk.cfg")), readFile(sampleDir + "/vesk.cfg"));
  // The 48 zone files and SHA256SUMS.
  const std::set<std::string> names = namesIn(dir.file("sample/zones"));
  ASSERT_EQ(49u, names.size());
  EXPECT_EQ(names, namesIn(sampleDir + "/zones"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Compared as a whole; a difference shows as the file's name.
    EXPECT_TRUE(readFile(dir.file("sample/zones/" + name)) ==
                readFile(sampleDir + "/zones/" + name));
  }

  // The manifest is one that sha256sum -c takes, and every file matches it.
  const tooltest::ProgramRun sums = runProgram(
      "/usr/bin/sha256sum", {"--check", "--strict", "SHA256SUMS"}, dir.file("sample/zones"));
  EXPECT_EQ(0, sums.status) << sums.output << sums.errors;
  EXPECT_EQ("", sums.errors);
  EXPECT_EQ(48, std::count(sums.output.begin(), sums.output.end(), '\n'));
  EXPECT_NE(std::string::npos, sums.output.find("zone0000.acc: OK\nzone0000.cat: OK\n"));
}

TEST(Sample, ChecksClean) {
  const tooltest::ProgramRun run = runProgram(VESK_CHECK_BINARY, {}, sampleDir);
  EXPECT_EQ("vesk-check: 24 zones, 15544 records: no problems\n", run.output);
  EXPECT_EQ(0, run.status);
}

// Tenths of a magnitude from a text with at most two decimals, a half going
// up, held in 1 to 989; 0 for an empty text.
int tenthsOf(const std::string& text) {
  if (text.empty()) return 0;
  const bool negative = text[0] == '-';
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  fraction.resize(2, '0');
  const int hundredths = std::stoi(whole) * 100 + std::stoi(fraction);
  const int tenths = negative ? -((hundredths + 4) / 10) : (hundredths + 5) / 10;
  return std::clamp(tenths, 1, 989);
}

struct SampleRow {
  CsvStar star;
  std::string sourceId;
};

std::vector<SampleRow> sampleRows() {
  std::istringstream csv(readFile(sampleDir + "/bright.csv"));
  std::string line;
  std::getline(csv, line);  // the header
  std::vector<SampleRow> rows;
  while (std::getline(csv, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    fields.resize(6);
    // Six decimals of a degree times 360000 lie at least 0.02 from a half.
    const auto ra = static_cast<std::int32_t>(std::llround(std::stod(fields[0]) * 360000.0));
    const auto dec = static_cast<std::int32_t>(std::llround(std::stod(fields[1]) * 360000.0));
    rows.push_back(
        {{ra % 129600000, dec + 32400000, tenthsOf(fields[2]), tenthsOf(fields[3])}, fields[4]});
  }
  return rows;
}

TEST(Sample, ListsOrionsBelt) {
  const std::vector<SampleRow> rows = sampleRows();
  ASSERT_EQ(15544u, rows.size());
  // 5:36 and -1:12 are 5.6 hours and -1.2 degrees.
  std::vector<CsvStar> stars;
  for (const SampleRow& row : rows) stars.push_back(row.star);
  int ambiguous = 0;
  const std::vector<CsvStar> listed = tooltest::starsInBox({5.6, -1.2, 1.5}, stars, ambiguous);
  ASSERT_EQ(0, ambiguous);
  // Mintaka, Alnilam and Alnitak.
  std::set<std::string> inside;
  for (const SampleRow& row : rows) {
    for (const CsvStar& star : listed) {
      if (star.ra == row.star.ra && star.spd == row.star.spd) inside.insert(row.sourceId);
    }
  }
  for (const char* belt : {"stars.dat:L86", "stars.dat:L42", "stars.dat:L44"}) {
    EXPECT_EQ(1u, inside.count(belt)) << belt;
  }

  const tooltest::ProgramRun run =
      runProgram(VESK_BINARY, {"5:36", "-1:12", "1.5", "-0"}, sampleDir);
  EXPECT_EQ(tooltest::decimalListing(listed), run.output);
  EXPECT_EQ("", run.errors);
  EXPECT_EQ(0, run.status);
}

}  // namespace
}  // namespace vesk
