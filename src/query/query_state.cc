#include "query/query_state.h"

namespace vesk {

// The buffer's pages are touched only as far as a chunk fills them.
QueryState::QueryState() : stars(std::make_unique_for_overwrite<StarRecord[]>(chunkRecords)) {}

}  // namespace vesk
