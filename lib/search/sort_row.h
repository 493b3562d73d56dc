#pragma once

#include <cstdint>

namespace vesk {

// A star as a sort holds it, in memory and in a sort's temporary file: 32
// bytes. key is sortKeyOf's (for the distance key: the distance's bits).
struct SortRow {
  std::uint64_t key;
  std::int64_t id;
  std::int32_t ra;
  std::int32_t spd;
  std::int32_t magWord;
  std::int32_t unused = 0;
};
static_assert(sizeof(SortRow) == 32);

// The order of a sort: by key, then by id.
struct SortRowBefore {
  bool operator()(const SortRow& a, const SortRow& b) const {
    return a.key != b.key ? a.key < b.key : a.id < b.id;
  }
};

}  // namespace vesk
