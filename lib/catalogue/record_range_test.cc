/*
 * Checks the summing of bin counts into a selection, and the piecewise reading of a star file
 * against a small one written to a scratch directory. Each reading case goes through a helper that
 * gathers the status and the pieces handed over, so that a failed read still shows what came
 * before it.
 */
#include "catalogue/record_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/cio.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk {
namespace {

using test::ScratchDir;
using test::writeStarFile;

TEST(SelectBinRange, CountsTheRecordsOfTheBins) {
  AcceleratorTable table;
  std::int32_t next = 1;
  for (std::size_t k = 0; k < table.accCount.size(); ++k) {
    table.accFirst[k] = next;
    table.accCount[k] = static_cast<std::int32_t>(k % 3);  // 0, 1, 2, 0, 1, 2, ...
    next += table.accCount[k];
  }
  struct Case {
    std::int32_t binFirst, binLast;
    std::int64_t recordBase, totalRecords;
  };
  // Bins are numbered from 1 and the table's entries from 0, so bin 4 is entry 3: empty, with a
  // first record number of 4. Bins 4 to 6 hold 0 + 1 + 2 records behind the 3 of bins 1 to 3,
  // hence a base of 3 and a total of 3.
  const Case cases[] = {{1, 1, 0, 0}, {2, 3, 0, 3}, {3, 3, 1, 2}, {4, 6, 3, 3}, {1, 96, 0, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binFirst);
    const BinSelection selection = selectBinRange(table, c.binFirst, c.binLast);
    EXPECT_EQ(c.binFirst, selection.binFirst);
    EXPECT_EQ(c.binLast, selection.binLast);
    EXPECT_EQ(c.recordBase, selection.recordBase);
    EXPECT_EQ(c.totalRecords, selection.totalRecords);
  }
  // Entry 10 is bin 11. The sum is passed on below zero, not cut to 0; readRecordRange answers
  // such a count with cannotRead.
  table.accCount[10] = -5;
  EXPECT_EQ(-3, selectBinRange(table, 11, 12).totalRecords);  // -5 + 2
}

struct Piece {
  std::int64_t count;
  std::int64_t firstNumber;
  // Copied out during the visit, since the next piece overwrites the same buffer.
  std::vector<std::int32_t> ras;  // in host order
  bool operator==(const Piece&) const = default;
};

struct Read {
  ScanStatus status;
  std::vector<Piece> pieces;
};

Read readOf(const std::string& path, std::int64_t base, std::int64_t count, std::int64_t capacity) {
  std::vector<StarRecord> buffer(static_cast<std::size_t>(capacity));
  Read read{ScanStatus::ok, {}};
  read.status =
      readRecordRange(path, base, count, buffer.data(), capacity,
                      [&](const StarRecord* records, std::int64_t n, std::int64_t firstNumber) {
                        Piece piece{n, firstNumber, {}};
                        for (std::int64_t i = 0; i < n; ++i)
                          piece.ras.push_back(fromDiskOrder(records[i].ra));
                        read.pieces.push_back(piece);
                      });
  return read;
}

TEST(ReadRecordRange, HandsOverEveryRecordInPiecesOfTheBuffer) {
  ScratchDir dir;
  std::vector<StarRecord> stars;
  for (std::int32_t i = 1; i <= 8; ++i) stars.push_back({i * 100, 5, 7});
  writeStarFile(dir.file("zone0000.cat"), stars);
  const std::string path = dir.file("zone0000.cat");

  struct Case {
    std::int64_t base, count, capacity;
    ScanStatus status;
    std::vector<Piece> pieces;
  };
  // Eight records with room for three come as 3, 3 and 2, numbered from 1, 4 and 7. A base of 8 is
  // the file's end: the move there succeeds, and it is the read that fails.
  const Case cases[] = {
      {0,
       8,
       3,
       ScanStatus::ok,
       {{3, 1, {100, 200, 300}}, {3, 4, {400, 500, 600}}, {2, 7, {700, 800}}}},
      {2, 4, 4, ScanStatus::ok, {{4, 3, {300, 400, 500, 600}}}},
      {7, 1, 1, ScanStatus::ok, {{1, 8, {800}}}},
      {3, 0, 2, ScanStatus::ok, {}},
      // The file ends in the second piece: only the first is handed over.
      {4, 6, 3, ScanStatus::cannotRead, {{3, 5, {500, 600, 700}}}},
      {8, 1, 1, ScanStatus::cannotRead, {}},
      {0, -1, 1, ScanStatus::cannotRead, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.count));
    const Read read = readOf(path, c.base, c.count, c.capacity);
    EXPECT_EQ(c.status, read.status);
    EXPECT_EQ(c.pieces, read.pieces);
  }
  EXPECT_EQ(ScanStatus::cannotOpen, readOf(dir.file("zone0075.cat"), 0, 1, 1).status);
}

}  // namespace
}  // namespace vesk
