#pragma once

#include <memory>

#include "tablein/input_bytes.h"
#include "tablein/table_reader.h"

// VOTables, read with expat as they stream in: the first TABLE's FIELDs
// (name, datatype, arraysize, unit, ucd, DESCRIPTION, VALUES null) and its
// rows in TABLEDATA, BINARY or BINARY2 (base64). Missing values: an empty
// TD, a VALUES null, a NaN, BINARY2's null flags. An array or a complex
// value comes as a text of its values apart by blanks, as TABLEDATA writes
// it. A row of BINARY data holds at most the source's record limit.

namespace vesk {

OpenedTable openVotable(const TableSource& source, std::unique_ptr<InputBytes> input);

}  // namespace vesk
