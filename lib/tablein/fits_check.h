#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "tablein/table_failure.h"
#include "tablein/table_source.h"

// Every header of a FITS file up to its first table, checked before cfitsio
// reads any of them, so that a damaged or hostile file is refused in words
// rather than read past a buffer: each card printable ASCII with a keyword
// FITS allows; each value a number, T, F or a text closed by its quote; an
// END card; the mandatory keywords in their places with sane values; the
// data within the file's size; and in the table, TFIELDS, each TFORMn (and
// an ASCII table's TBCOLn) within NAXIS1, texts no wider than the limit.

namespace vesk {

// Reads up to size bytes at offset into buffer; gives how many it read.
using FitsReadAt = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)>;

struct FitsCheck {
  std::optional<TableFailure> failure;
  int tableHdu = 0;  // the first table's header and data unit, from 1 (the primary)
  bool asciiTable = false;
};

FitsCheck checkFitsHeaders(const FitsReadAt& readAt, std::uint64_t fileSize,
                           const TableLimits& limits);

}  // namespace vesk
