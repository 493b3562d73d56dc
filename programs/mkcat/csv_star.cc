#include "mkcat/csv_star.h"

#include <algorithm>

#include "text/decimal_text.h"

namespace vesk {

namespace {

// Larger than any scaled value of interest, small enough for roundScaled.
constexpr std::int64_t farAway = 100000000000000000;
constexpr std::int64_t faintestTenths = 989;
constexpr std::int64_t brightestTenths = 1;

struct FieldValue {
  std::optional<DecimalText> number;
  std::string error;
};

// A position: a number, never missing.
FieldValue readPosition(std::string_view text, const std::string& label) {
  constexpr std::string_view onlyMagnitudes = " (only a magnitude may be missing)";
  if (text.empty()) return {std::nullopt, label + " is empty" + std::string(onlyMagnitudes)};
  std::optional<DecimalText> number = parseDecimal(text);
  if (!number) {
    return {std::nullopt, label + ": " + shownText(text) + " is not a number" +
                              (isMissingValue(text) ? std::string(onlyMagnitudes) : "")};
  }
  return {std::move(number), {}};
}

// A magnitude in tenths: 0 when the field holds no value (missing), else
// rounded from the text and held in 1 to 989, since 0 marks a missing
// magnitude and 990 and above mean something else to the listing.
std::optional<std::int32_t> magnitudeTenths(std::string_view text, const std::string& label,
                                            RowResult& result, std::int64_t& missing,
                                            std::int64_t& clamped) {
  if (isMissingValue(text)) {
    ++missing;
    return 0;
  }
  const std::optional<DecimalText> number = parseDecimal(text);
  if (!number) {
    result.error = label + ": " + shownText(text) + " is not a number";
    return std::nullopt;
  }
  const std::int64_t tenths = roundScaled(*number, 1, 1, farAway).value;
  const std::int64_t held = std::clamp(tenths, brightestTenths, faintestTenths);
  if (held != tenths) {
    ++clamped;
    if (!result.clamped.empty()) result.clamped += "; ";
    result.clamped +=
        label + ": " + shownText(text) + " held at " + (held == brightestTenths ? "0.1" : "98.9");
  }
  return static_cast<std::int32_t>(held);
}

}  // namespace

StarColumns starColumns(const std::array<std::size_t, 4>& index,
                        const std::vector<std::string>& names) {
  StarColumns columns;
  columns.index = index;
  columns.firstFour = index == std::array<std::size_t, 4>{0, 1, 2, 3};
  for (std::size_t role = 0; role < index.size(); ++role) {
    const std::size_t at = index[role];
    std::string name =
        at < names.size() && !names[at].empty() ? names[at] : std::string(csvFieldNames[role]);
    constexpr std::size_t longest = 40;
    if (name.size() > longest) name = name.substr(0, longest) + "...";
    columns.label[role] = "field " + std::to_string(at + 1) + " (" + name + ")";
  }
  return columns;
}

RowResult convertRow(const CsvRecord& record, const StarColumns& columns, StarCounts& counts) {
  RowResult result;
  if (!record.error.empty()) {
    result.error = std::string(record.error);
    return result;
  }
  std::array<std::string_view, 4> texts;
  std::array<std::string, 4> scratch;
  for (std::size_t role = 0; role < texts.size(); ++role) {
    const std::optional<std::string_view> text =
        fieldAt(record, columns.index[role], scratch[role]);
    if (!text) {
      const std::string count = std::to_string(record.allFields.size()) +
                                (record.allFields.size() == 1 ? " field" : " fields");
      result.error =
          columns.firstFour
              ? "has " + count + "; the first four must be ra_deg, dec_deg, blue_mag and red_mag"
              : "has " + count + "; " + columns.label[role] + " is not there";
      return result;
    }
    texts[role] = *text;
  }

  const FieldValue raField = readPosition(texts[0], columns.label[0]);
  if (!raField.number) {
    result.error = raField.error;
    return result;
  }
  std::int64_t ra = roundScaled(*raField.number, 36, 4, farAway).value;
  if (ra < 0 || ra > fullCircle) {
    result.error = columns.label[0] + ": " + shownText(texts[0]) + " lies outside 0 to 360 degrees";
    return result;
  }

  const FieldValue decField = readPosition(texts[1], columns.label[1]);
  if (!decField.number) {
    result.error = decField.error;
    return result;
  }
  const std::int64_t spd = roundScaled(*decField.number, 36, 4, farAway).value + equatorSpd;
  if (spd < 0 || spd > northPole) {
    result.error =
        columns.label[1] + ": " + shownText(texts[1]) + " lies outside -90 to 90 degrees";
    return result;
  }

  StarCounts local = counts;
  const std::optional<std::int32_t> blue =
      magnitudeTenths(texts[2], columns.label[2], result, local.blueMissing, local.blueClamped);
  if (!blue) return result;
  const std::optional<std::int32_t> red =
      magnitudeTenths(texts[3], columns.label[3], result, local.redMissing, local.redClamped);
  if (!red) {
    result.clamped.clear();
    return result;
  }

  if (ra == fullCircle) {
    ra = 0;
    ++local.raWrapped;
  }
  ++local.stars;
  counts = local;
  const auto spd32 = static_cast<std::int32_t>(spd);
  result.star = PlacedStar{{static_cast<std::int32_t>(ra), spd32, magWordOf(*blue, *red)},
                           zoneIndexOfSpd(spd32)};
  return result;
}

}  // namespace vesk
