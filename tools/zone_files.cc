/*
 * Makes the two file names of a zone by formatting its number with a fixed layout and cutting off
 * the line end.
 */
#include "zone_files.h"

#include "textfields/layout.h"
#include "textfields/layout_writer.h"

namespace vesk {

namespace {

// I4.4 pads with zeros to four digits, so zone 0 gives "zone0000.acc".
constexpr Layout acceleratorNameLayout("('zone',I4.4,'.acc')");
constexpr Layout starNameLayout("('zone',I4.4,'.cat')");

std::string written(const Layout& layout, std::int32_t zone) {
  std::string name = formatLine(layout, zone);
  name.pop_back();  // the line end
  return name;
}

}  // namespace

std::string acceleratorFileName(std::int32_t zone) {
  return written(acceleratorNameLayout, zone);
}

std::string starFileName(std::int32_t zone) {
  return written(starNameLayout, zone);
}

}  // namespace vesk
