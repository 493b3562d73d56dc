/*
 * Answers questions about table formats by name, file name and ability, and lends each thread a
 * reusable row buffer.
 */
#include "tableout/table_writer.h"

#include <algorithm>
#include <memory>

namespace vesk {

char* rowRoom(std::size_t bytes) {
  thread_local std::unique_ptr<char[]> room;
  thread_local std::size_t size = 0;
  if (size < bytes) {
    // At least doubling keeps reallocations few: with room for 100, a request for 120 makes 200.
    // The old contents are not carried over.
    size = std::max(bytes, 2 * size);
    room.reset(new char[size]);
  }
  return room.get();
}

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
