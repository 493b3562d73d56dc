#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "search/star_batch.h"
#include "table/star_columns.h"

// A search's rows as the Python module hands them to numpy: one array a
// column, each value as vesk-find's FITS table holds it. id is an int64;
// every real column a float64, the double nearest to the cell's text (NaN
// when the cell is missing); a text column fixed-width, zeros after its
// characters, empty when the cell is missing: ASCII bytes ('S12', as FITS
// holds them) or UCS-4 ('<U12', as a Table's text columns are).

namespace vesk {

struct ArrayColumn {
  Column column;
  std::size_t itemBytes;  // the bytes of one value in its array
  std::size_t width;      // text columns: characters a value holds
  bool wide;              // text columns: UCS-4, else bytes
};

// The columns of the arrays, in their order, with the sizes of their values;
// texts wide (UCS-4) or not (bytes).
std::vector<ArrayColumn> arrayColumns(const std::vector<Column>& columns, bool wideTexts);

// The bytes of one row in every column.
std::size_t rowBytes(const std::vector<ArrayColumn>& columns);

// Writes the values of every row of batch into out, column after column
// (all the rows of the first column, then those of the second, ...), as the
// arrays hold them. batch needs its distances for dist and its position
// angles for pa. A cross-match's batch: the column target holds each row's
// target by its index in the list (from 0), a row of id 0 (a target
// without a star) has every star column missing (its id 0), and n_matches
// and dist_next come from the batch's measures. Allocates only out.
void writeColumns(const std::vector<ArrayColumn>& columns, const StarBatch& batch,
                  std::string& out);

// Copies count rows, from row first, of a block that writeColumns wrote for
// rows rows, into the arrays at (one a column, each with room for row at +
// count), at row at.
void copyRows(const std::vector<ArrayColumn>& columns, const std::string& block, std::size_t rows,
              std::size_t first, std::size_t count, const std::vector<char*>& arrays,
              std::size_t at);

}  // namespace vesk
