#include "listing/saveit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "format/catalogue_format.h"
#include "listing/magnitude_filter.h"
#include "listing/star_decoding.h"
#include "textfields/compiled_layout.h"
#include "textfields/layout_reader.h"
#include "textfields/layout_writer.h"
#include "textfields/run_end.h"

namespace vesk {

namespace {

constexpr Layout questionLayout("(' Enter Output File: ')");
constexpr Layout answerLayout("(A)");
constexpr Layout sexagesimalLayout(
    "(1X,I5.1,2I3.2,F7.3,1X,SP,I3.2,SS,I3.2,2F6.2,T40,A5,T46,A2,T48,2(1X,F5.2))");
constexpr Layout colourLayout("(SP,F5.2)");
constexpr Layout compactLayout("(F4.1,2F10.5)");
constexpr Layout plainLayout("(I10,2F12.5,5X,2F6.2)");

// Column 21 of a sexagesimal line holds the declination's sign.
constexpr std::size_t signColumn = 21;

// Whether the file of info is vesk.cfg or the accelerator or star file of a
// zone under the catalogue directory, whatever name it was opened under: a
// listing written there would destroy the catalogue.
bool isCatalogueFile(const RunState& run, const struct stat& info) {
  const auto same = [&info](const std::string& path) {
    struct stat other {};
    return ::stat(path.c_str(), &other) == 0 && other.st_dev == info.st_dev &&
           other.st_ino == info.st_ino;
  };
  if (same(std::string(configurationFileName))) return true;
  for (int k = 0; k < zoneCount; ++k) {
    const std::int32_t zone = zoneNumberOf(k);
    if (same(run.cataloguePrefix + acceleratorFileName(zone)) ||
        same(run.cataloguePrefix + starFileName(zone))) {
      return true;
    }
  }
  return false;
}

// Opens the listing file without emptying it; gives false when it cannot be
// opened for writing (no name, a NUL in the name, a directory, no such
// folder) or is a file of the catalogue, which is then left as it was.
bool openListing(RunState& run, std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && isCatalogueFile(run, info)) {
    ::close(fd);
    return false;
  }
  const bool regular = S_ISREG(info.st_mode);
  run.listing =
      OutStream(fd, path, regular ? OutStream::Kind::regularFile : OutStream::Kind::stream,
                ::isatty(fd) == 1, true);
  return true;
}

void askForListingFile(RunState& run) {
  for (;;) {
    mustWrite(writeLine(run.output, questionLayout), run.output);
    flushOutputs(run);
    TextField<64> answer;
    const ReadTarget target = ReadTarget::of(answer);
    const ReadStatus status = readLayout(run.input, answerLayout, {&target, 1}, {true, true});
    if (status < 0) endRun(0);
    if (status == readOk && openListing(run, answer.trimmed())) {
      run.openfile = true;
      return;
    }
  }
}

void listSexagesimal(RunState& run, const StarRecord& star) {
  const Magnitudes unpacked = unpackMagnitudes(star.magWord);
  const float magRed = markMissing(unpacked.magRed);
  const float magBlue = markMissing(unpacked.magBlue);
  const LineVariant variant = sexagesimalVariant(magRed, magBlue, run.maglim);
  if (variant == LineVariant::none) return;
  const bool full = variant == LineVariant::full;
  const bool onlyBlue = variant == LineVariant::onlyBlue;
  const float shown = onlyBlue ? magBlue : magRed;

  const SexagesimalPosition pos = sexagesimalPosition(star.ra, star.spd);
  const std::int32_t signedDegrees = pos.decNegative ? -pos.decDegrees : pos.decDegrees;
  OutStream& destination = run.dialogueMode() ? run.listing : run.output;
  LineBuffer& out = destination.buffer();
  const std::size_t lineStart = out.size();
  if (full) {
    const ColourClass colour = colourAndClass(magRed, magBlue);
    TextField<5> colourText;
    writeCompiled<colourLayout>(colourText, colour.colourIndex);
    writeCompiled<sexagesimalLayout>(out, run.query.nsav, pos.raHours, pos.raMinutes, pos.raSeconds,
                                     signedDegrees, pos.decMinutes, pos.decSeconds, shown,
                                     colourText.view(), colour.spectralCode, magBlue,
                                     combinedMagnitude(magRed, magBlue));
  } else {
    writeCompiled<sexagesimalLayout>(out, run.query.nsav, pos.raHours, pos.raMinutes, pos.raSeconds,
                                     signedDegrees, pos.decMinutes, pos.decSeconds, shown,
                                     std::string_view(" "),
                                     std::string_view(onlyBlue ? "XB" : "XR"));
  }
  // A declination between -1 and 0 degrees writes "+00"; the sign column
  // follows decNegative all the same.
  if (pos.decNegative && pos.decDegrees == 0) out[lineStart + signColumn - 1] = '-';
  // The line ends at its last character that is not a blank.
  std::size_t lineEnd = out.size();
  while (lineEnd > lineStart && out[lineEnd - 1] == ' ') --lineEnd;
  out.resize(lineEnd);
  ++run.query.nsav;
  mustWrite(destination.endLine(), destination);
}

void listDecimal(RunState& run, const StarRecord& star) {
  const DecimalPosition pos = decimalPosition(star.ra, star.spd);
  const Magnitudes unpacked = unpackMagnitudes(star.magWord);
  if (run.vyp.letter == 'S') {
    const float magCompact =
        compactMagnitude(markMissing(unpacked.magRed), markMissing(unpacked.magBlue));
    writeCompiled<compactLayout>(run.output.buffer(), magCompact, pos.raDecimalDeg,
                                 pos.decDecimalDeg);
    mustWrite(run.output.endLine(), run.output);
    return;
  }
  writeCompiled<plainLayout>(run.output.buffer(), run.query.nsav, pos.raDecimalDeg,
                             pos.decDecimalDeg, unpacked.magRed, unpacked.magBlue);
  mustWrite(run.output.endLine(), run.output);
  ++run.query.nsav;
}

}  // namespace

void saveit(RunState& run, const StarRecord& star) {
  if (run.dialogueMode() && !run.openfile) askForListingFile(run);
  if (run.vyp.digit == '1') {
    listSexagesimal(run, star);
  } else {
    listDecimal(run, star);
  }
}

void closeListing(RunState& run) {
  if (run.listing.isOpen()) mustWrite(run.listing.close(), run.listing);
}

}  // namespace vesk
