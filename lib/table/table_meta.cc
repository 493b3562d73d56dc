#include "table/table_meta.h"

#include <charconv>

namespace vesk {

MetaEntry textEntry(std::string name, std::string keyword, std::string value, std::string comment) {
  return MetaEntry{std::move(name),   std::move(keyword), MetaKind::text, std::move(value), {}, {},
                   std::move(comment)};
}

MetaEntry realEntry(std::string name, std::string keyword, double value, std::string unit,
                    std::string ucd, std::string comment) {
  // Fixed notation, so that every reader takes it for a real: YAML wants a
  // point, and an exponent is not read as a number by every YAML reader.
  char buffer[400];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, end.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return MetaEntry{std::move(name), std::move(keyword), MetaKind::real,    std::move(text),
                   std::move(unit), std::move(ucd),     std::move(comment)};
}

MetaEntry integerEntry(std::string name, std::string keyword, std::int64_t value,
                       std::string comment) {
  return MetaEntry{
      std::move(name),   std::move(keyword), MetaKind::integer, std::to_string(value), {}, {},
      std::move(comment)};
}

}  // namespace vesk
