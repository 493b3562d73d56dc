#pragma once

#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "text/field_format.h"
#include "text/layout.h"
#include "text/line_buffer.h"
#include "text/text_field.h"

namespace vesk {

// Writes one line under a layout that is known when the program is built, as
// LineWriter does, for the lines written once per star: every text, column,
// width and count is then a constant of the code, so nothing of the layout is
// looked up while the line is written. The layout may hold no "A" without a
// width (its columns would not be constants).
template <const Layout& layout, typename... Values>
void writeCompiled(LineBuffer& out, const Values&... values);

namespace compiled {

template <const Layout& layout, int k, typename Value>
[[gnu::always_inline]] inline char* put(char* at, const Value& value) {
  constexpr ValueSlot slot = layout.slot(k);
  constexpr LayoutItem item = layout[slot.item];
  static_assert(item.kind != ItemKind::chars || item.width > 0, "A without a width");
  std::memcpy(at, layout.textWithMove(slot), slot.textWithMove);
  at += slot.textWithMove;
  if constexpr (item.kind == ItemKind::chars) {
    return formatChars(at, std::string_view(value), static_cast<std::size_t>(item.width));
  } else if constexpr (item.kind == ItemKind::fixed) {
    if constexpr (std::is_same_v<Value, float> || std::is_same_v<Value, double>) {
      return formatFixedOf<item.width, item.decimals, slot.plus>(at, value);
    } else {
      return formatFixed(at, static_cast<double>(value), item.width, item.decimals, slot.plus);
    }
  } else if constexpr (std::is_same_v<Value, std::int32_t>) {
    return formatIntegerOf<item.width, item.minDigits, slot.plus>(at, value);
  } else {
    return formatInteger(at, value, item.width, item.minDigits, slot.plus);
  }
}

// Writes the values and what follows them up to the next value item at at;
// gives the end of the line.
template <const Layout& layout, typename... Values>
[[gnu::always_inline]] inline char* line(char* at, const Values&... values) {
  static_assert(sizeof...(Values) <= static_cast<std::size_t>(layout.valueCount()),
                "more values than the layout has value items");
  [&]<int... k>(std::integer_sequence<int, k...>) {
    ((at = put<layout, k>(at, values)), ...);
  }
  (std::make_integer_sequence<int, sizeof...(Values)>{});
  constexpr ValueSlot tail = layout.slot(static_cast<int>(sizeof...(Values)));
  std::memcpy(at, layout.textWithMove(tail), tail.textLength);
  return at + tail.textLength;
}

}  // namespace compiled

template <const Layout& layout, typename... Values>
void writeCompiled(LineBuffer& out, const Values&... values) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(layout.staticWidth()) + lineSlack);
  char* end = compiled::line<layout>(out.data() + start, values...);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// The same into a text field of N characters, blank-filled behind the line.
template <const Layout& layout, std::size_t N, typename... Values>
void writeCompiled(TextField<N>& field, const Values&... values) {
  static_assert(static_cast<std::size_t>(layout.staticWidth()) <= N, "the field is too short");
  char text[N + lineSlack];
  const char* end = compiled::line<layout>(text, values...);
  field.assign(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace vesk
