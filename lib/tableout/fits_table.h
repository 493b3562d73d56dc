#pragma once

#include <memory>

#include "tableout/table_writer.h"

namespace vesk {

// A FITS file written with cfitsio into the sink's regular file
// (TextSink::filePath): an empty primary HDU, then one binary table
// extension. Its columns are K (64-bit integer) for integer columns, D
// (double) for reals, L for booleans and nA for texts, n the column's width or the longest
// text when that is longer. Each column has TTYPE (its name, the
// description as comment), TUNIT, TDISP (the decimals of the text formats:
// F11.7), TUCD, TCOMM (the whole description, continued on CONTINUE cards
// when long), and for an integer column TNULL -9223372036854775808, the
// value of a missing integer; a missing real is NaN, a missing boolean 0 and
// a missing text empty. A number is the value of its cell's text, so that every format
// holds the same numbers. The meta entries follow as header keywords, in
// their order: texts as strings (a long one continued on CONTINUE cards),
// reals and integers as numbers, each with its comment and, in brackets, its
// unit (queryMeta's frame is RADESYS and EQUINOX). Header texts and column
// texts hold printable ASCII only: every other character is written as '?'.
// cfitsio reads and writes the file through a descriptor of the writer's
// (FitsDescriptorFile), and once the table is closed the file must hold
// exactly the blocks the table needs. A sink without a file, a failure of
// cfitsio or of a read or write beneath it, and a file of another size are
// handed to the sink (TextSink::fail) and the rest of the table is skipped.
std::unique_ptr<TableWriter> makeFitsTable(TextSink& sink);

}  // namespace vesk
