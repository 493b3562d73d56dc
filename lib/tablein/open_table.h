#pragma once

#include "tablein/table_reader.h"
#include "tablein/table_source.h"

namespace vesk {

// Opens source and reads what comes before its rows (a header line, an ECSV
// header, a VOTable's fields, a FITS table's header). Its format: the
// source's kind, else the name's extension (before a final .gz), else what
// the first bytes show, else CSV; a CSV or TSV whose first line is
// "# %ECSV" is ECSV. A gzip-compressed input is expanded as it is read.
OpenedTable openTable(const TableSource& source);

// The same for a table given as bytes (source.path names it in messages).
OpenedTable openTableBytes(const TableSource& source, std::string bytes);

// The format openTable reads a source in, once the first bytes are known.
TableKind kindToRead(const TableSource& source, std::string_view start);

}  // namespace vesk
