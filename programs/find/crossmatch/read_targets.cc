/*
 * Hands a FITS source to the cfitsio reader, which takes no thread count, and other formats to the
 * text reader.
 */
#include "find/crossmatch/read_targets.h"

#include "find/crossmatch/target_csv.h"
#include "find/crossmatch/target_fits.h"

namespace vesk {

TargetList readTargets(const TargetSource& source, int threads) {
  if (source.format == TargetFormat::fits) return readFitsTargets(source);
  return readCsvTargets(source, threads);
}

}  // namespace vesk
