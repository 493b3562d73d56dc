#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/layout.h"

// The catalogue's files as vesk and every tool read and write them. Each
// fact of the format is written here once.

namespace vesk {

// One star as a star file holds it: three signed 32-bit words, most
// significant byte first on disk, in host order once read. ra and spd (south
// polar distance: declination + 90 degrees) are in units of 1/360000 degree;
// magWord packs two magnitudes in the decimal digits of its absolute value.
struct StarRecord {
  std::int32_t ra;
  std::int32_t spd;
  std::int32_t magWord;
};
inline constexpr std::size_t recordBytes = 12;
static_assert(sizeof(StarRecord) == recordBytes);

// Positions: 1/360000 degree (0.01 arcsecond) a unit.
inline constexpr std::int32_t unitsPerDegree = 360000;
inline constexpr std::int32_t fullCircle = 360 * unitsPerDegree;  // right ascension 360 degrees
inline constexpr std::int32_t northPole = 180 * unitsPerDegree;   // spd; 0 is the south pole
inline constexpr std::int32_t equatorSpd = northPole / 2;

// Magnitude words: the absolute value of magWord holds the red magnitude in
// tenths in its units to hundreds (the red group) and the blue one in its
// thousands to hundred-thousands (the blue group). A group of 000 or 991 to
// 999 is a missing magnitude; 990 is exactly 99.0, neither present nor
// missing to the listing.
inline constexpr std::int32_t magnitudeGroups = 1000;
inline constexpr std::int32_t neitherGroup = 990;
// |magWord|, also of the most negative word.
constexpr std::uint32_t magWordMagnitude(std::int32_t magWord) {
  return magWord < 0 ? 0u - static_cast<std::uint32_t>(magWord)
                     : static_cast<std::uint32_t>(magWord);
}
constexpr std::int32_t redGroupOf(std::int32_t magWord) {
  return static_cast<std::int32_t>(magWordMagnitude(magWord) % magnitudeGroups);
}
constexpr std::int32_t blueGroupOf(std::int32_t magWord) {
  return static_cast<std::int32_t>(magWordMagnitude(magWord) / magnitudeGroups % magnitudeGroups);
}
// Whether a group is a magnitude that is there: 1 to 989.
constexpr bool groupPresent(std::int32_t group) {
  return group > 0 && group < neitherGroup;
}
// The word of two groups as the tools write it.
constexpr std::int32_t magWordOf(std::int32_t blueGroup, std::int32_t redGroup) {
  return blueGroup * magnitudeGroups + redGroup;
}

// Zones: 24 of 7.5 degrees of south polar distance, from the south pole. A
// zone's number, which names its files, is 75 times its index 0 to 23: its
// lower south polar distance in tenths of a degree. The north pole itself
// belongs to the last zone.
inline constexpr int zoneCount = 24;
inline constexpr double zoneHeightDeg = 7.5;
inline constexpr std::int32_t zoneHeight = 2700000;  // units
inline constexpr std::int32_t zoneNumberStep = 75;
constexpr std::int32_t zoneNumberOf(int zoneIndex) {
  return zoneNumberStep * zoneIndex;
}
// The index of a zone number 0, 75, ..., 1725; nothing for any other number.
constexpr std::optional<int> zoneIndexOf(std::int64_t zoneNumber) {
  if (zoneNumber < 0 || zoneNumber % zoneNumberStep != 0 ||
      zoneNumber / zoneNumberStep >= zoneCount) {
    return std::nullopt;
  }
  return static_cast<int>(zoneNumber / zoneNumberStep);
}
// The index of the zone that holds a south polar distance of 0 to northPole.
constexpr int zoneIndexOfSpd(std::int32_t spd) {
  const int index = spd / zoneHeight;
  return index < zoneCount ? index : zoneCount - 1;
}

// Bins: each zone's accelerator table counts the records of 96 bins of 3.75
// degrees of right ascension; bin k (from 1) runs from 3.75 (k - 1) degrees
// up to, not including, 3.75 k degrees.
inline constexpr int binCount = 96;
inline constexpr double binWidthDeg = 3.75;
inline constexpr std::int32_t binWidth = 1350000;  // units
static_assert(binCount * binWidth == fullCircle && zoneCount * zoneHeight == northPole);

// The bin (1 to 96) of a right ascension in degrees: trunc(raDeg / 3.75) + 1,
// limited to 1..96, so a value on a bin boundary belongs to the bin above it.
std::int32_t binOf(double raDeg);

// A zone's accelerator table: for each bin, the number (from 1) of its first
// record in the star file and its number of records. Each bin begins right
// after the one before.
struct AcceleratorTable {
  std::array<std::int32_t, binCount> accFirst{};
  std::array<std::int32_t, binCount> accCount{};
};

// An accelerator line as vesk reads it: the first record in columns 6 to 17
// and the count in columns 18 to 29; the rest of the line is not read.
inline constexpr Layout acceleratorLineLayout("(5X,2I12)");
// The bytes of one line as the tools write it: 29 columns and the line end.
inline constexpr std::size_t acceleratorLineBytes = 30;

// An accelerator file as the tools write it: 96 lines of bin number, first
// record and count ("(I5,2I12)"); an empty bin begins at the record the next
// bin begins at, so that the bins follow one another without a gap.
std::string acceleratorText(const std::array<std::int64_t, binCount>& binCounts);

// The configuration file, which vesk reads from its working directory: the
// catalogue directory, then one entry per zone of a disk number and the
// accelerator file's name.
inline constexpr std::string_view configurationFileName = "vesk.cfg";

// vesk.cfg as the tools write it: the prefix in apostrophes (an apostrophe in
// it doubled, so that any prefix reads back whole), then one line "<disk
// number> zoneNNNN.acc" for every zone, in zone order (disk numbers by zone
// index; 0: no disk request).
std::string configurationText(std::string_view prefix,
                              const std::array<std::int32_t, zoneCount>& diskNumbers);

// The request for the disk that holds a zone, as vesk shows it on the
// terminal: "Insert disk No.  3" (the number in two columns, asterisks when
// it does not fit) and "...... and press ENTER", each line then followed by a
// blank, CR and LF.
std::array<std::string, 2> diskRequestLines(std::int32_t diskNumber);

// vesk holds a file path in 80 characters; a catalogue directory of at most
// 68 leaves room for the 12 characters of a zone file's name.
inline constexpr std::size_t pathLength = 80;
inline constexpr std::size_t longestPrefix = 68;

// The names of a zone's files, from its zone number: 'zone0075.acc' (the
// accelerator file), 'zone0075.cat' (the star file) and 'zone0075.lut' (the
// lookup file, which a catalogue may have and no program reads).
std::string acceleratorFileName(std::int32_t zone);
std::string starFileName(std::int32_t zone);
std::string lookupFileName(std::int32_t zone);

// The star file's path from the accelerator file's path, which ends in its
// name 'zoneNNNN.acc': the final "acc" becomes "cat".
std::string starPathOf(std::string_view acceleratorPath);

}  // namespace vesk
