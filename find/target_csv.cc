#include "target_csv.h"

#include "target_rows.h"

namespace vesk {

TargetList readCsvTargets(const TargetSource& source) {
  targetFileFailed(source, "CSV target lists are not read yet");
}

}  // namespace vesk
