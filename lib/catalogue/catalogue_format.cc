/*
 * Turns zone numbers, bin counts and disk numbers into the file names and text of a catalogue.
 * Fixed-width fields go through the layouts below and formatLine, while the configuration text is
 * joined by hand. The star, accelerator and lookup names share one stem, so a name can be derived
 * from another by replacing its last three characters.
 */
#include "catalogue/catalogue_format.h"

#include <algorithm>
#include <cmath>

#include "text/layout_writer.h"

namespace vesk {

namespace {

// I4.4 pads with zeros to four digits, so zone 75 gives zone0075.acc.
constexpr Layout acceleratorNameLayout("('zone',I4.4,'.acc')");
constexpr Layout starNameLayout("('zone',I4.4,'.cat')");
constexpr Layout acceleratorWriteLayout("(I5,2I12)");
constexpr Layout diskNumberLayout("(I2)");

std::string written(const Layout& layout, std::int32_t value) {
  std::string text = formatLine(layout, value);
  text.pop_back();  // the line end
  return text;
}

}  // namespace

std::int32_t binOf(double raDeg) {
  // 3.75 degrees gives 1 + 1 = bin 2, and 360 gives 97, which is limited to 96. The limit is
  // applied while the value is still a double, so a large one cannot overflow the conversion to an
  // integer.
  const double bin = std::trunc(raDeg / binWidthDeg) + 1;
  return static_cast<std::int32_t>(std::clamp(bin, 1.0, static_cast<double>(binCount)));
}

std::string acceleratorText(const std::array<std::int64_t, binCount>& binCounts) {
  std::string text;
  std::int64_t next = 1;
  for (int k = 0; k < binCount; ++k) {
    const std::int64_t count = binCounts[static_cast<std::size_t>(k)];
    // Counts of 2, 0 and 3 give first records 1, 3 and 3: the empty bin does not move next on.
    text += formatLine(acceleratorWriteLayout, std::int32_t{k + 1}, static_cast<std::int32_t>(next),
                       static_cast<std::int32_t>(count));
    next += count;
  }
  return text;
}

std::string configurationText(std::string_view prefix,
                              const std::array<std::int32_t, zoneCount>& diskNumbers) {
  std::string text = "'";
  for (const char c : prefix) {
    // The prefix o'b is written as 'o''b'.
    if (c == '\'') text.push_back('\'');
    text.push_back(c);
  }
  text += "'\n";
  for (int k = 0; k < zoneCount; ++k) {
    text += std::to_string(diskNumbers[static_cast<std::size_t>(k)]) + " " +
            acceleratorFileName(zoneNumberOf(k)) + "\n";
  }
  return text;
}

std::string acceleratorFileName(std::int32_t zone) {
  return written(acceleratorNameLayout, zone);
}

std::string starFileName(std::int32_t zone) {
  return written(starNameLayout, zone);
}

std::array<std::string, 2> diskRequestLines(std::int32_t diskNumber) {
  return {"Insert disk No. " + written(diskNumberLayout, diskNumber), "...... and press ENTER"};
}

std::string lookupFileName(std::int32_t zone) {
  std::string name = starFileName(zone);
  name.replace(name.size() - 3, 3, "lut");
  return name;
}

std::string starPathOf(std::string_view acceleratorPath) {
  std::string path(acceleratorPath);
  // The ending is not checked, only replaced; a path shorter than three characters comes back
  // unchanged.
  if (path.size() >= 3) path.replace(path.size() - 3, 3, "cat");
  return path;
}

}  // namespace vesk
