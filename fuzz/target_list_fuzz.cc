// Any bytes as a target list of vesk-find: the first byte picks CSV or TSV,
// the rest is scanned keeping every field. The scan must walk the bytes to
// the end, keep the records of the plain scan (lines, errors, the first four
// fields), and every field must read as a target's position or radius
// inside its range, or say what is wrong with it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "csv/csv_scan.h"
#include "fuzz/fuzz_support.h"
#include "tablein/target_values.h"

namespace {

void checkValue(const vesk::TargetValue& value, double low, double high, bool lowIncluded,
                const char* what) {
  if (!value.problem.empty()) {
    vesk::fuzz::check(value.degrees == 0, std::string(what) + ": a refused value has degrees");
    return;
  }
  vesk::fuzz::check(!value.empty, std::string(what) + ": an empty value without a problem");
  const bool above = lowIncluded ? value.degrees >= low : value.degrees > low;
  vesk::fuzz::check(above && value.degrees <= high,
                    std::string(what) + ": a value outside its range was taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char delimiter = data[0] % 2 == 0 ? ',' : '\t';
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  vesk::CsvScanner all(text, 1, true, vesk::CsvDialect{delimiter, true});
  vesk::CsvScanner plain(text, 1, true, vesk::CsvDialect{delimiter, false});
  vesk::CsvRecord record;
  vesk::CsvRecord first;
  while (all.next(record)) {
    vesk::fuzz::check(plain.next(first), "the plain scan ended first");
    vesk::fuzz::check(
        record.line == first.line && record.error == first.error && record.blank == first.blank,
        "the scans differ in a record's line, error or blankness");
    // A record cut short by an unclosed quote counts no field; its error is
    // all that is read of it.
    vesk::fuzz::check(
        !record.error.empty() || record.fieldCount == static_cast<int>(record.allFields.size()),
        "fieldCount is not the number of fields kept");
    vesk::fuzz::check(first.fieldCount == std::min(record.fieldCount, 5),
                      "the plain scan counts other fields");
    for (std::size_t i = 0; i < 4 && i < record.allFields.size(); ++i) {
      vesk::fuzz::check(
          record.fields[i] == record.allFields[i].text && first.fields[i] == record.fields[i],
          "a field of the first four differs between the scans");
    }
    for (const vesk::CsvField& field : record.allFields) {
      const std::string value = vesk::fieldText(field);
      vesk::fuzz::check(value.size() <= field.text.size(), "a field's value grew");
      checkValue(vesk::targetRa(value), 0, 360, true, "ra");
      vesk::fuzz::check(
          vesk::targetRa(value).degrees < 360 || !vesk::targetRa(value).problem.empty(),
          "ra: 360 was taken");
      checkValue(vesk::targetDec(value), -90, 90, true, "dec");
      checkValue(vesk::targetRadius(value, vesk::RadiusUnit::arcsec), 0, 180, false, "radius");
      checkValue(vesk::targetRa(value, vesk::RaUnit::hours), 0, 360, true, "ra in hours");
    }
  }
  vesk::fuzz::check(!plain.next(first), "the scan that keeps every field ended first");
  return 0;
}
