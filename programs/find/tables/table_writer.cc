#include "find/tables/table_writer.h"

#include <cctype>
#include <string>

namespace vesk {

std::optional<TableFormat> formatNamed(std::string_view name) {
  if (name == "text") return TableFormat::text;
  if (name == "csv") return TableFormat::csv;
  if (name == "tsv") return TableFormat::tsv;
  if (name == "ecsv") return TableFormat::ecsv;
  if (name == "votable") return TableFormat::votable;
  if (name == "fits") return TableFormat::fits;
  return std::nullopt;
}

TableFormat formatOfFileName(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return TableFormat::text;
  }
  std::string extension(fileName.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "csv") return TableFormat::csv;
  if (extension == "tsv") return TableFormat::tsv;
  if (extension == "ecsv") return TableFormat::ecsv;
  if (extension == "vot" || extension == "xml") return TableFormat::votable;
  if (extension == "fits") return TableFormat::fits;
  return TableFormat::text;
}

bool needsRegularFile(TableFormat format) {
  return format == TableFormat::fits;
}
}  // namespace vesk
