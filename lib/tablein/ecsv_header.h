#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tablein/table_reader.h"

// The header of an ECSV table: the YAML text of its comment lines after
// "# %ECSV 1.0" (their "# " taken off), read with libyaml.

namespace vesk {

struct EcsvHeader {
  std::vector<TableColumn> columns;  // from its datatype list
  char delimiter = ' ';              // ' ' (blanks) or ','
  std::string problem;               // empty when the header was understood
};

// The columns (name, datatype, unit, description, and the UCD of their
// meta) and the delimiter of an ECSV header; a header that is not YAML, has
// no datatype list or names a delimiter other than a blank or a comma gives
// a problem in words.
EcsvHeader readEcsvHeader(std::string_view yaml);

}  // namespace vesk
