// A whole query, in-process, over small catalogues made from the fuzzed
// bytes, compared with a simple model of the scan. The bytes give:
// - a header of 13 bytes: style and mode (command line or dialogue, whose
//   answers come on standard input), the catalogue prefix, the centre, the
//   half-size and the magnitude limit, each written as the user would type
//   it;
// - for each zone band of the query, in order: which files are missing, a
//   disk number of 0 or less, the records (placed on and around the box
//   limits, or anywhere), whether they are sorted, changes to the table
//   derived from them, and a cut or a tail of the star file.
// There is no console, and no disk is requested. The model lists, for every
// band and segment, exactly the in-box records of the selected bins before
// the first record past the segment's end, filtered by the style and the
// magnitude limit, and ends the run where a file is missing, the table
// describes no records or the file is shorter than the table. The program's
// output must hold the same lines in the same order: prompts and failure
// lines exactly; listing lines with their counter, position, magnitudes and
// class read back from their columns.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "fuzz/fuzz_support.h"
#include "sky/corner.h"
#include "text/run_end.h"
#include "vesk/square.h"

namespace vesk::fuzz {
namespace {

constexpr int bins = binCount;
constexpr std::int64_t chunk = chunkRecords;
constexpr double unitsPerDeg = unitsPerDegree;

// One star as the star file holds it: three 32-bit words, 12 bytes in all. ra and spd are angles
// in units of unitsPerDeg, and spd counts from the south pole, so declination -90 is 0. magWord
// packs both magnitudes; unpack takes it apart.
struct Record {
  std::int32_t ra;
  std::int32_t spd;
  std::int32_t magWord;
};

// What a listing line holds and which records get one. Plain and compact list every in-box record,
// whatever its magnitude; sexagesimal alone applies the magnitude limit. Compact lines carry no
// counter.
enum class Style { plain, compact, sexagesimal };

struct Segment {
  double raStart;
  double raEnd;
};

struct Band {
  std::int32_t zone;
  double decLow;
  double decHigh;
};

// The box limits of one band and segment in record units.
struct Box {
  // Both ends are inclusive: the model drops a record only when it is below a low limit or above a
  // high one. The 64 bits leave room for the offsets that readZone adds.
  std::int64_t raLow, raHigh, spdLow, spdHigh;
};

// Truncates towards zero, so 7.9 gives 7 and -0.5 gives 0. A rounded limit could move by one unit
// and let in or drop a record that lies right on the edge.
std::int64_t cut(double value) {
  return static_cast<std::int64_t>(std::trunc(value));
}

Box boxOf(const Segment& s, const Band& b) {
  return {cut(s.raStart * unitsPerDeg), cut(s.raEnd * unitsPerDeg),
          cut((b.decLow + 90) * unitsPerDeg), cut((b.decHigh + 90) * unitsPerDeg)};
}

// Keeps the low 32 bits, so a coordinate pushed out of range turns into another valid word:
// 2147483648 becomes INT32_MIN.
std::int32_t wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Saturates where wrap32 wraps: INT32_MAX plus 5 stays INT32_MAX, so a nudged table entry does not
// jump to the other end of the range.
std::int32_t clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string zoneFile(std::int32_t zone, std::string_view extension) {
  return extension == "acc" ? acceleratorFileName(zone) : starFileName(zone);
}

// Pads to 80 columns with blanks and never shortens: a longer text comes back whole.
std::string padded80(std::string text) {
  text.resize(std::max<std::size_t>(text.size(), 80), ' ');
  return text;
}

// The query as typed, and what it means.
struct Query {
  bool dialogue = false;
  Style style = Style::plain;
  std::vector<std::string> arguments;
  std::string input;
  std::string prefix;
  double alpha = 0, delta = 0, size = 0;
  float maglim = 99.99f;
};

// Takes 13 bytes in a fixed order, whatever their values, so the zone data starts at the same
// offset in every input. Each value is built twice, as typed text and as the number the model
// uses, and the two must agree.
Query readQuery(ByteReader& bytes) {
  Query q;
  const std::uint8_t flags = bytes.byte();
  q.dialogue = (flags & 4) != 0;
  q.prefix = (flags & 8) != 0 ? "" : "cat/";
  // Declarators in one declaration are evaluated from left to right, so the bytes are taken in the
  // written order. Moving these reads into the arguments of one call would lose that guarantee.
  const int hours = bytes.byte() % 24, raMinutes = bytes.byte() % 60, raSeconds = bytes.byte() % 60;
  const bool south = (bytes.byte() & 1) != 0;
  const int degrees = bytes.byte() % 90, decMinutes = bytes.byte() % 60,
            decSeconds = bytes.byte() % 60;
  const int sizeDegrees = bytes.byte() % 4, sizeMinutes = bytes.byte() % 60,
            sizeSeconds = bytes.byte() % 60;
  const int limitWhole = bytes.byte() % 30, limitHundredths = bytes.byte() % 100;
  const std::string alphaText =
      std::to_string(hours) + ":" + twoDigits(raMinutes) + ":" + twoDigits(raSeconds);
  const std::string deltaText = std::string(south ? "-" : "") + std::to_string(degrees) + ":" +
                                twoDigits(decMinutes) + ":" + twoDigits(decSeconds);
  const std::string sizeText =
      std::to_string(sizeDegrees) + ":" + twoDigits(sizeMinutes) + ":" + twoDigits(sizeSeconds);
  const std::string limitText = std::to_string(limitWhole) + "." + twoDigits(limitHundredths);
  // Hours (or degrees), minutes and seconds summed in this order.
  q.alpha = (hours + raMinutes / 60.0) + raSeconds / 3600.0;
  // The sign multiplies the whole sum and is not carried by the degrees: -0:30:00 has 0 degrees
  // and must still give -0.5.
  q.delta = (south ? -1.0 : 1.0) * ((degrees + decMinutes / 60.0) + decSeconds / 3600.0);
  q.size = (sizeDegrees + sizeMinutes / 60.0) + sizeSeconds / 3600.0;
  // Goes through the typed text and then narrows to float, because the model compares the limit
  // with float magnitudes.
  const float limit = static_cast<float>(std::strtod(limitText.c_str(), nullptr));

  const int choice = flags & 3;
  if (q.dialogue) {
    // Choice 1 passes no argument at all, and only "-0" leaves the sexagesimal style. In a
    // dialogue the limit comes from the fourth answer for every choice.
    const char* const words[] = {"-0", nullptr, "-S", "x"};
    if (words[choice] != nullptr) q.arguments.push_back(words[choice]);
    q.style = choice == 0 ? Style::plain : Style::sexagesimal;
    q.maglim = limit;
    q.input = alphaText + "\n" + deltaText + "\n" + sizeText + "\n" + limitText + "\nlist.txt\n";
  } else {
    q.arguments = {alphaText, deltaText, sizeText};
    if (choice == 0) q.arguments.push_back("-0");  // also read as the limit: -0
    if (choice == 1) q.arguments.push_back(limitText);
    if (choice == 2) q.arguments.insert(q.arguments.end(), {"-0", "-S"});
    if (choice == 3) q.arguments.insert(q.arguments.end(), {"-1", "-b"});
    // Choices 1 and 3 are both sexagesimal: 1 with the typed limit, 3 with the default of 99.99.
    // The -0 limit of choice 0 has no effect in the model, since plain lines are not filtered by
    // magnitude.
    q.style = choice == 0 ? Style::plain : choice == 2 ? Style::compact : Style::sexagesimal;
    q.maglim = choice == 0 ? -0.0f : choice == 1 ? limit : 99.99f;
  }
  return q;
}

// The plan: segments of right ascension and zone bands, from the planner
// itself, which has tests of its own; what the model checks is the scan and
// the listing of every band and segment.
void plan(const Query& q, std::vector<Segment>& segments, std::vector<Band>& bands) {
  RegionPlan state;
  // A refused plan leaves both lists empty. No zone is then read or written, and the model expects
  // no listing: just the illegal size line for a size of 0, or nothing beyond the prompts.
  if (corner(state, q.alpha, q.delta, q.size) != PlanStatus::ok) return;
  for (int j = 0; j < state.segmentCount; ++j) {
    const auto at = static_cast<std::size_t>(j);
    segments.push_back({state.raStart[at], state.raEnd[at]});
  }
  for (int i = 0; i < state.bandCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    bands.push_back({state.zoneNumber[at], state.decLow[at], state.decHigh[at]});
  }
}

// One zone's files as written.
struct Zone {
  // A missing file is simply not written. Its entry in vesk.cfg stays, so the run finds the zone's
  // name and fails on opening the file.
  bool accMissing = false;
  bool starMissing = false;
  int diskNumber = 0;
  // Table entries count records from 1, so an empty bin at the start of the file has first 1 and
  // count 0.
  std::vector<std::int32_t> first = std::vector<std::int32_t>(bins, 1);
  std::vector<std::int32_t> count = std::vector<std::int32_t>(bins, 0);
  std::string starBytes;
};

// Packed magnitude words for the branches of unpack, marked and the filter. For example, 131123
// gives red 12.3 and blue 13.1, 131000 has a red of 0 that counts as absent, and 0 has neither
// magnitude.
const std::int32_t interestingWords[] = {131123,  131999,    999123, 123,    131000, 990123,
                                         123990,  999999,    0,      100100, 123123, 15001,
                                         -131123, INT32_MIN, 200100, 101002};

// Writes each word most significant byte first by shifting, so the bytes do not depend on the
// host's byte order. word() is the inverse.
std::string recordBytes(const Record& r) {
  std::string bytes;
  for (const std::int32_t word : {r.ra, r.spd, r.magWord}) {
    const auto u = static_cast<std::uint32_t>(word);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(u >> shift));
  }
  return bytes;
}

// The number of bytes taken depends on the bytes themselves, so zones must be read in band order:
// each one starts where the one before stopped.
Zone readZone(ByteReader& bytes, const Query& q, const std::vector<Segment>& segments,
              const Band& band, int bandIndex) {
  Zone z;
  // Bits 1 and 2 together drop the accelerator file, 4 and 8 together the star file, so each is
  // missing for one flag value in four. 16 sorts the records, 32 cuts or extends the star file, 64
  // sets the disk number.
  const std::uint8_t flags = bytes.byte();
  z.accMissing = (flags & 3) == 3;
  z.starMissing = (flags & 12) == 12;
  if ((flags & 64) != 0) z.diskNumber = -bytes.byte();
  std::vector<Record> records(bytes.byte() % 40);
  std::int64_t lastRa = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::uint8_t kind = bytes.byte();
    // The top bit of kind picks the first or second segment; with a single segment the minimum
    // falls back to it.
    const Segment& s = segments[std::min<std::size_t>(kind >> 7, segments.size() - 1)];
    const Box box = boxOf(s, band);
    const std::int64_t raMid = (box.raLow + box.raHigh) / 2;
    const std::int64_t spdMid = (box.spdLow + box.spdHigh) / 2;
    std::int64_t ra = raMid;
    std::int64_t spd = spdMid;
    switch (kind & 3) {
      // Moves one coordinate and leaves the other in the middle of the box, so a single limit
      // decides whether the record is listed. The offset runs from -128 to 127, with 0 exactly on
      // the limit.
      case 0: {  // on a limit, or a few units beside it
        const auto offset = static_cast<std::int8_t>(bytes.byte());
        const int which = (kind >> 2) & 3;
        if (which == 0) ra = box.raLow + offset;
        if (which == 1) ra = box.raHigh + offset;
        if (which == 2) spd = box.spdLow + offset;
        if (which == 3) spd = box.spdHigh + offset;
        break;
      }
      case 1: {  // around the middle of the box, at any scale
        // Powers of four from 1 to 16384: bits worth 3 give 64, so a 16-bit offset of 100 moves
        // the record by 6400 units.
        const std::int64_t scale = std::int64_t{1} << (2 * ((kind >> 2) & 7));
        ra = raMid + bytes.i16() * scale;
        spd = spdMid + bytes.i16() * scale;
        break;
      }
      case 2:  // anywhere
        ra = bytes.i32();
        spd = bytes.i32();
        break;
      // Gives runs of equal right ascension, which a scan must not reorder. For the first record
      // lastRa is still 0.
      default:  // the right ascension of the record before
        ra = lastRa;
        spd = spdMid + bytes.i16() * 64;
        break;
    }
    lastRa = ra;
    records[r].ra = wrap32(ra);
    records[r].spd = wrap32(spd);
    const std::uint8_t mag = bytes.byte();
    if (q.style == Style::plain) {
      // The plain line shows both magnitudes: they tell which record it is.
      const std::int32_t identity = (bandIndex + 1) * 1000 + static_cast<std::int32_t>(r) + 1;
      // Band 1, record 4 (both from 0) gets 2005, read back as red 0.5 and blue 0.2. With at most
      // 39 records the record part stays below 1000 and cannot run into the band part. The sign is
      // free because unpack ignores it.
      records[r].magWord = (mag & 1) != 0 ? -identity : identity;
    } else if (mag % 4 == 0) {
      records[r].magWord = bytes.i32();
    } else if (mag % 4 == 2) {
      // The cast to unsigned keeps the remainder from 0 to 999; a negative remainder would upset
      // the packing blue * 1000 + red.
      const int red = static_cast<std::uint16_t>(bytes.i16()) % 1000;
      const int blue = static_cast<std::uint16_t>(bytes.i16()) % 1000;
      records[r].magWord = (mag & 128) != 0 ? -(blue * 1000 + red) : blue * 1000 + red;
    } else {
      records[r].magWord = interestingWords[(mag >> 2) % 16];
    }
  }
  // Without this bit the records stay in the order read, and an early record past the segment's
  // end hides in-box records behind it. The stable sort keeps records of equal right ascension in
  // their read order.
  if ((flags & 16) != 0) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.ra < b.ra; });
  }
  // The table that the records give: bin k + 1 takes the run of records
  // below 3.75 (k + 1) degrees, the last bin all the rest.
  std::size_t i = 0;
  std::int32_t next = 1;
  // One pass in file order. In an unsorted file a record too high for the current bin holds back
  // the lower ones behind it, and they land in its bin or a later one. As the last bin takes the
  // rest, the counts add up to the number of records.
  for (int k = 0; k < bins; ++k) {
    const std::int64_t binEnd = std::int64_t{k + 1} * binWidth;
    std::int32_t n = 0;
    while (i < records.size() && (records[i].ra < binEnd || k == bins - 1)) ++i, ++n;
    z.first[static_cast<std::size_t>(k)] = next;
    z.count[static_cast<std::size_t>(k)] = n;
    next += n;
  }
  for (int changes = bytes.byte() % 4; changes > 0; --changes) {
    const std::uint8_t where = bytes.byte();
    // The top bit picks the table and the remainder the entry: with 96 bins, 200 changes the count
    // at index 8, which is bin 9. The reference lets the cases below write straight into the zone.
    std::int32_t& entry = ((where & 128) != 0 ? z.count : z.first)[where % bins];
    const std::uint8_t how = bytes.byte();
    if (how % 4 == 0) entry = bytes.i32();
    if (how % 4 == 1) entry = static_cast<std::int8_t>(bytes.byte());
    if (how % 4 == 2) entry = clamp32(std::int64_t{entry} + static_cast<std::int8_t>(bytes.byte()));
    if (how % 4 == 3) {
      const std::int32_t values[] = {INT32_MAX, INT32_MIN, -1, 0, 640000, 640001, 1};
      entry = values[bytes.byte() % 7];
    }
  }
  // The records are written unchanged by the table edits above, so a raised count or first can
  // point beyond the end of the file.
  for (const Record& r : records) z.starBytes += recordBytes(r);
  if ((flags & 32) != 0) {
    // The length runs from 0 to 12 bytes past the present size: a 24-byte file ends up with 0 to
    // 36 bytes. Adding 13 also keeps the divisor above zero for an empty file.
    const std::size_t length = static_cast<std::uint16_t>(bytes.i16()) % (z.starBytes.size() + 13);
    if (length <= z.starBytes.size()) {
      z.starBytes.resize(length);
    } else {
      z.starBytes.append(length - z.starBytes.size(), static_cast<char>(bytes.byte()));
    }
  }
  return z;
}

// One line the program must write: a text, or a listing line of a record.
struct Line {
  std::string text;  // when record is unset
  std::optional<Record> record;
  std::int32_t nsav = 0;
  // Points at string literals, so copying a Line is enough to keep it valid.
  std::string_view variant;  // sexagesimal: "full", "XB" or "XR"
  float shown = 0;           // sexagesimal: the magnitude column
  Style style = Style::plain;
};

// What the run must leave behind: output is standard output, listing is list.txt. asked says that
// the file name was requested, and with it that list.txt must exist, even if no line reaches it.
struct Expected {
  std::vector<Line> output;
  std::vector<Line> listing;
  bool asked = false;
  int status = 0;
};

struct Magnitudes {
  float red, blue;
};

// The last three digits are red in tenths, the three before them blue in tenths; higher digits are
// dropped. 131123 gives r = 123 and b = 131000, so 12.3 and 13.1. Widening before llabs matters
// for INT32_MIN, whose absolute value does not fit in 32 bits.
Magnitudes unpack(std::int32_t word) {
  const std::int64_t w = std::llabs(std::int64_t{word});
  const std::int64_t r = w % 1000;
  const std::int64_t b = w % 1000000 - r;
  return {static_cast<float>(r) * 0.1f, static_cast<float>(b) * 0.0001f};
}

// A magnitude of 0 stands for none and becomes 99.99, which puts it on the "absent" side of the
// comparisons with 99.
float marked(float m) {
  return m > 0 ? m : 99.99f;
}

// Lies three eighths of the way from red to blue: red 12.3 and blue 13.1 give 12.6.
float combined(float red, float blue) {
  const auto r = static_cast<double>(red);
  return static_cast<float>(r + 0.375 * (static_cast<double>(blue) - r));
}

// With one magnitude absent the result is the other: red 99.99 is capped to 99.9, and blue 13.1 is
// smaller, so 13.1 is shown. With both absent the cap wins and the column reads 99.9.
float compactOf(float red, float blue) {
  if (blue > 99.9f || red > 99.9f) {
    const float c = red <= 99.9f ? red : 99.9f;
    return c > blue ? blue : c;
  }
  return combined(red, blue);
}

// Needs four bytes from at on; the model checks the length of a whole chunk before it calls this.
// The unsigned char cast stops a byte of 128 or more from spreading its sign over the higher bits.
std::int32_t word(const std::string& bytes, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u = u << 8 | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int32_t>(u);
}

// Replays the run and returns at the first failure with the lines gathered so far, since what was
// listed before a failure must still appear. zones[i] holds the files of bands[i], so the two
// lists must have the same length and order.
Expected model(const Query& q, const std::vector<Segment>& segments, const std::vector<Band>& bands,
               const std::vector<Zone>& zones) {
  Expected e;
  const auto text = [&e](std::string line) {
    Line exact;
    exact.text = std::move(line);
    e.output.push_back(exact);
  };
  if (q.dialogue) {
    text(" Enter Alpha [hh:mm:ss.ss]: ");
    text(" Enter Delta [dd:mm:ss.ss]: ");
    text(" Enter  Size [d.d]: ");
    text("  Enter Magnitude limit [mag.mag]: ");
  }
  // The size is never negative here, so this is reached for 0:00:00 alone and the number in the
  // line can be fixed text. In a dialogue the four prompts come first.
  if (!(q.size > 0)) {
    text(" Illegal Size=   .000000");
    e.status = 1;
    return e;
  }
  std::int32_t nsav = 1;
  std::int32_t loaded = -1;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Zone& z = zones[i];
    for (const Segment& s : segments) {
      // The table is loaded once per zone, so a second segment of the same band skips the
      // accelerator check. The star file is checked again for every segment.
      if (bands[i].zone != loaded) {
        if (z.accMissing) {
          text(" Cannot Open or Read file: " + padded80(q.prefix + zoneFile(bands[i].zone, "acc")));
          e.status = 1;
          return e;
        }
        loaded = bands[i].zone;
      }
      const std::string starPath = q.prefix + zoneFile(bands[i].zone, "cat");
      if (z.starMissing) {
        // The star path appears as it is, while the accelerator path above is padded to 80
        // columns. Lines are compared exactly, so the difference counts.
        text(" Cannot Open or Read file: " + starPath);
        e.status = 1;
        return e;
      }
      // Gives a bin number from 1. At 3.75 degrees a bin, 10 degrees falls in bin 3, and 360 would
      // give 97 and is held at the last bin.
      const auto binOf = [](double raDeg) {
        return static_cast<std::size_t>(
            std::clamp(std::trunc(raDeg / binWidthDeg) + 1, 1.0, double{bins}));
      };
      const std::size_t binFirst = binOf(s.raStart);
      const std::size_t binLast = binOf(s.raEnd);
      // Turns the first record number, counted from 1, into a count of records to skip. A changed
      // table can hold any 32-bit value, so this and the sum below need 64 bits.
      const std::int64_t recordBase = std::int64_t{z.first[binFirst - 1]} - 1;
      std::int64_t total = 0;
      for (std::size_t k = binFirst; k <= binLast; ++k) total += z.count[k - 1];
      if (total < 0) {
        text(" Fatal Error Accessing " + starPath);
        e.status = 1;
        return e;
      }
      // Rounds up: chunk records make one chunk, chunk + 1 make two, the second with one record. A
      // total of 0 still gives one chunk, of no records, because -1 / chunk truncates to 0; it
      // reads nothing and is no failure.
      const std::int64_t chunkCount = (total - 1) / chunk + 1;
      const Box box = boxOf(s, bands[i]);
      const auto fileLength = static_cast<std::int64_t>(z.starBytes.size());
      // A base of 0 or less starts at the beginning of the file.
      std::int64_t position = recordBase > 0 ? recordBase * 12 : 0;
      bool pastTheEnd = false;
      for (std::int64_t c = 1; c <= chunkCount && !pastTheEnd; ++c) {
        const std::int64_t n = c == chunkCount ? total - (chunkCount - 1) * chunk : chunk;
        // The whole chunk must be there before any of its records is listed. A short file
        // therefore keeps the lines of earlier chunks and loses all of the failing one; if the
        // scan has already passed the segment's end, the shortage goes unnoticed.
        if (n > 0 && fileLength - position < n * 12) {
          text(" Fatal Error Accessing " + starPath);
          e.status = 1;
          return e;
        }
        for (std::int64_t r = 0; r < n; ++r) {
          const auto at = static_cast<std::size_t>(position + 12 * r);
          const Record rec{word(z.starBytes, at), word(z.starBytes, at + 4),
                           word(z.starBytes, at + 8)};
          if (rec.ra < box.raLow) continue;
          // Ends this segment for good, later chunks included, even if an unsorted file has in-box
          // records further on. The next segment starts again from its own bins.
          if (rec.ra > box.raHigh) {
            pastTheEnd = true;
            break;
          }
          if (rec.spd < box.spdLow || rec.spd > box.spdHigh) continue;
          // Asked once per run, at the first in-box record and before the magnitude filter. A run
          // whose records are all too faint still asks and leaves an empty list.txt.
          if (q.dialogue && !e.asked) {
            text(" Enter Output File: ");
            e.asked = true;
          }
          Line line;
          line.record = rec;
          line.style = q.style;
          if (q.style == Style::sexagesimal) {
            const Magnitudes m = unpack(rec.magWord);
            const float red = marked(m.red);
            const float blue = marked(m.blue);
            // Both comparisons are strict, so a magnitude of exactly 99 counts as neither present
            // nor absent and its record is dropped.
            const bool full = red < 99 && blue < 99;
            const bool onlyBlue = red > 99 && blue < 99;
            const bool onlyRed = red < 99 && blue > 99;
            line.shown = onlyBlue ? blue : red;
            if (!(full || onlyBlue || onlyRed) || !(line.shown < q.maglim)) continue;
            line.variant = full ? "full" : onlyBlue ? "XB" : "XR";
            // Counted after the filter, so the numbers have no gaps, and they run on across
            // segments and bands.
            line.nsav = nsav++;
            (q.dialogue ? e.listing : e.output).push_back(line);
          } else {
            if (q.style == Style::plain) line.nsav = nsav++;
            // Plain lines go to standard output even in a dialogue, where list.txt is then created
            // but stays empty.
            e.output.push_back(line);
          }
        }
        position += n * 12;
      }
    }
  }
  return e;
}

// Accepts a number with blanks around it. A blank field or one with other trailing characters
// gives nullopt, which equals no number, so the comparisons in matches fail.
std::optional<double> number(std::string_view field) {
  const std::string text(field);
  if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (std::string_view(end).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return value;
}

// halfUnit is half of the last printed digit: with two decimals, 0.005, so 12.30 is accepted for
// 12.304 but not for 12.31. The small extra terms absorb floating-point error at the exact half.
bool near(std::string_view field, double want, double halfUnit) {
  const std::optional<double> got = number(field);
  return got && std::fabs(*got - want) <= halfUnit * 1.0001 + 1e-9 * std::fabs(want);
}

// A position field: the value, or asterisks when a negative value does not fit.
bool position(std::string_view field, double want, double smallest) {
  // A ten-column field with five decimals holds -999.99999 at the least; from -999.999995 down the
  // rounded value needs eleven characters. Asterisks for a larger value are an error.
  if (field.find_first_not_of('*') == std::string_view::npos) return want <= smallest;
  return near(field, want, 0.000005);
}

std::string describe(const Line& line) {
  if (!line.record) return "'" + line.text + "'";
  return "a listing line " + std::to_string(line.nsav) + " of ra " +
         std::to_string(line.record->ra) + " spd " + std::to_string(line.record->spd) +
         " magWord " + std::to_string(line.record->magWord);
}

bool matches(const Line& want, const std::string& got) {
  if (!want.record) return got == want.text;
  const Record& r = *want.record;
  const double raDeg = r.ra / unitsPerDeg;
  const double decDeg = r.spd / unitsPerDeg - 90;
  const Magnitudes m = unpack(r.magWord);
  if (want.style == Style::plain) {
    // The columns add up to the length: 10 + 12 + 12 + 5 + 6 + 6 = 51. The magnitudes are compared
    // unmarked, so an absent one reads as 0 here.
    return got.size() == 51 && number(got.substr(0, 10)) == want.nsav &&
           near(got.substr(10, 12), raDeg, 0.000005) &&
           near(got.substr(22, 12), decDeg, 0.000005) && got.substr(34, 5) == "     " &&
           near(got.substr(39, 6), static_cast<double>(m.red), 0.005) &&
           near(got.substr(45, 6), static_cast<double>(m.blue), 0.005);
  }
  if (want.style == Style::compact) {
    return got.size() == 24 &&
           near(got.substr(0, 4), static_cast<double>(compactOf(marked(m.red), marked(m.blue))),
                0.05) &&
           position(got.substr(4, 10), raDeg, -999.999995) &&
           position(got.substr(14, 10), decDeg, -999.999995);
  }
  const bool full = want.variant == "full";
  if (got.size() != (full ? 59u : 47u) || number(got.substr(1, 5)) != want.nsav ||
      !near(got.substr(32, 6), static_cast<double>(want.shown), 0.005)) {
    return false;
  }
  if (!full && (got.substr(39, 5) != "     " || got.substr(45, 2) != want.variant)) return false;
  // Hours are compared as whole numbers, and only while they fit two digits; arbitrary record
  // words can lie far outside 0 to 24 hours.
  const long double hours = (static_cast<long double>(r.ra) / unitsPerDegree) / 15;
  const auto wholeHours = static_cast<std::int64_t>(hours);
  if (wholeHours > -100 && wholeHours < 100 && number(got.substr(6, 3)) != wholeHours) return false;
  const long double dec = static_cast<long double>(r.spd) / unitsPerDegree - 90;
  const auto wholeDegrees = static_cast<std::int64_t>(std::fabs(dec));
  if (wholeDegrees < 100) {
    // The sign has its own column and check, because the whole degrees lose it: -0.5 has 0 whole
    // degrees but must show a minus.
    if (got[20] != (dec < 0 ? '-' : '+')) return false;
    if (number(got.substr(21, 2)) != wholeDegrees) return false;
  }
  return true;
}

void compare(const std::vector<Line>& want, const std::string& got, const std::string& what) {
  check(got.empty() || got.back() == '\n', what + " does not end with a line end");
  std::vector<std::string> lines;
  // Relies on the final line end checked above: without one, find returns npos, and end + 1 wraps
  // round to 0, the start of the text.
  for (std::size_t start = 0; start < got.size();) {
    const std::size_t end = got.find('\n', start);
    lines.push_back(got.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < std::max(want.size(), lines.size()); ++i) {
    check(i < want.size(), what + ": unexpected line '" + lines[i] + "'");
    check(i < lines.size(), what + ": missing " + describe(want[i]));
    check(matches(want[i], lines[i]), what + " line " + std::to_string(i + 1) + " '" + lines[i] +
                                          "', wanted " + describe(want[i]));
  }
}

std::string contents(int fd) {
  std::string text;
  // Reads from the beginning, wherever the run's writes left the offset.
  check(::lseek(fd, 0, SEEK_SET) == 0, "lseek failed");
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Outlives a single input because one process runs many. A file left over would be found where the
// next input says it is missing.
std::vector<std::string> written;  // files of the last input, removed before the next

void writeCatalogue(const Query& q, const std::vector<Band>& bands,
                    const std::vector<Zone>& zones) {
  std::string configuration = "'" + q.prefix + "'\n";
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Zone& z = zones[i];
    const std::string accName = zoneFile(bands[i].zone, "acc");
    configuration += std::to_string(z.diskNumber) + " " + accName + "\n";
    if (!z.accMissing) {
      std::string table;
      char line[64];
      for (std::size_t k = 0; k < bins; ++k) {
        // The widest 32-bit value, -2147483648, has 11 characters, so the 12-column fields keep a
        // blank between numbers and each line is 30 characters with its line end.
        std::snprintf(line, sizeof line, "%5zu%12d%12d\n", k + 1, z.first[k], z.count[k]);
        table += line;
      }
      writeFile(q.prefix + accName, table);
      written.push_back(q.prefix + accName);
    }
    if (!z.starMissing) {
      writeFile(q.prefix + zoneFile(bands[i].zone, "cat"), z.starBytes);
      written.push_back(q.prefix + zoneFile(bands[i].zone, "cat"));
    }
  }
  // Rewritten for every input, so it need not be listed in written.
  writeFile("vesk.cfg", configuration);
}

void runQuery(ByteReader& bytes) {
  // Must come before anything is written. list.txt goes too, since its existence is compared with
  // the model after the run.
  for (const std::string& path : written) ::unlink(path.c_str());
  written.clear();
  ::unlink("list.txt");

  const Query q = readQuery(bytes);
  std::vector<Segment> segments;
  std::vector<Band> bands;
  plan(q, segments, bands);
  std::vector<Zone> zones;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    zones.push_back(readZone(bytes, q, segments, bands[i], static_cast<int>(i)));
  }
  writeCatalogue(q, bands, zones);
  const Expected expected = model(q, segments, bands, zones);

  const int inputFd = memoryFile(q.input);
  const int outputFd = memoryFile("");
  int status = -1;
  {
    RunState run(q.arguments, inputFd, outputFd, false);
    run.consoleFd = -1;
    // Stands for a normal return. square may instead throw a RunEnd, which replaces this one, and
    // both ways go through finishRun.
    RunEnd end{0, EndChannel::none, {}};
    try {
      square(run);
    } catch (const RunEnd& early) {
      end = early;
    }
    // The model has no diagnostics, so any text meant for the error stream is a failure whatever
    // the input.
    check(end.channel != EndChannel::errorStream, "the run ended with a diagnostic:\n" + end.text);
    check(end.status == 0 || end.status == 1, "run end status " + std::to_string(end.status));
    check((end.status == 0) == end.text.empty(),
          "a run end with status " + std::to_string(end.status) + " and text '" + end.text + "'");
    status = finishRun(run, end);
  }
  check(status == expected.status,
        "exit status " + std::to_string(status) + ", model " + std::to_string(expected.status));
  const std::string output = contents(outputFd);
  // VESK_FUZZ_SHOW=1 shows each run, to look at what a seed does.
  if (std::getenv("VESK_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "-- status %d, %zu zone bands, %zu segments\n%s", status, bands.size(),
                 segments.size(), output.c_str());
    if (expected.asked) std::fprintf(stderr, "-- list.txt\n%s", readFile("list.txt").c_str());
  }
  compare(expected.output, output, "standard output");
  // Tells a file that was never created from an empty one, which comparing the contents alone
  // could not do.
  const bool listingExists = ::access("list.txt", F_OK) == 0;
  check(listingExists == expected.asked,
        "the listing file exists: " + std::string(listingExists ? "yes" : "no"));
  if (listingExists) compare(expected.listing, readFile("list.txt"), "the listing file");
  ::close(inputFd);
  ::close(outputFd);
}

}  // namespace
}  // namespace vesk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::fuzz::ByteReader bytes(data, size);
  // Must be constructed before runQuery, whose file names are all relative, and must live until it
  // returns.
  const vesk::fuzz::InScratchDirectory inScratch;
  vesk::fuzz::runQuery(bytes);
  return 0;
}
