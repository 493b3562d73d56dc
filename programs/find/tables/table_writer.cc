/*
 * Finds the table format for a format word or a file name, with text for a name that tells
 * nothing, and says which formats carry meta entries or need a regular file.
 */
#include "find/tables/table_writer.h"

namespace vesk {

std::optional<TableFormat> formatNamed(std::string_view name) {
  return chosen<TableFormat>(tableFormatWords, name);
}

TableFormat formatOfFileName(std::string_view fileName) {
  return kindOfFileName<TableFormat>(tableFormatExtensions, fileName).value_or(TableFormat::text);
}

bool carriesMeta(TableFormat format) {
  return format == TableFormat::ecsv || format == TableFormat::votable ||
         format == TableFormat::fits;
}

bool needsRegularFile(TableFormat format) {
  return format == TableFormat::fits;
}
}  // namespace vesk
