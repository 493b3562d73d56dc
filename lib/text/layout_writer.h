#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/layout.h"
#include "text/out_stream.h"
#include "text/text_field.h"

namespace vesk {

// Writes one line under a layout, value by value, appending to out. Each put
// first writes the literals and moves ahead of the next value item, then the
// value under it; finish writes what follows, up to the next value item or
// the end of the layout. A pending move is carried out only before a
// character is written, so one at the end of the line writes nothing. The
// line starts at out's current end (column 1); values beyond the layout's
// value items are ignored. Until finish, out holds room for the rest of the
// line beyond it, so finish ends every write.
class LineWriter {
 public:
  LineWriter(const Layout& layout, LineBuffer& out);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void put(std::int32_t value);
  void put(float value) { putReal(static_cast<double>(value)); }
  void put(double value) { putReal(value); }
  void put(std::string_view value);
  template <std::size_t N>
  void put(const TextField<N>& value) {
    put(value.view());
  }
  void finish();

 private:
  // Writes what goes before the next value; gives its item, or null when the
  // layout has no value item left.
  const LayoutItem* next();
  void putReal(double value);

  const Layout& layout_;
  LineBuffer& out_;
  std::size_t pos_;  // where the next character goes
  int slot_ = 0;
  bool plus_ = false;
};

// One stream line under a layout: the values, then the line end.
template <typename... Values>
[[nodiscard]] bool writeLine(OutStream& stream, const Layout& layout, const Values&... values) {
  LineWriter writer(layout, stream.buffer());
  (writer.put(values), ...);
  writer.finish();
  return stream.endLine();
}

// The same line as a text, line end included (for a text that ends the run).
template <typename... Values>
std::string formatLine(const Layout& layout, const Values&... values) {
  LineBuffer line;
  LineWriter writer(layout, line);
  (writer.put(values), ...);
  writer.finish();
  line.push_back('\n');
  return std::string(line.view());
}

// A text field written under a layout: afterwards it holds exactly N
// characters, blank-filled behind what was written; nothing goes past N.
template <std::size_t N, typename... Values>
void writeField(TextField<N>& field, const Layout& layout, const Values&... values) {
  // One buffer for all such writes, so that a short field costs no allocation.
  static thread_local LineBuffer text;
  text.clear();
  LineWriter writer(layout, text);
  (writer.put(values), ...);
  writer.finish();
  field.assign(text.view());
}

// Free-format writing of one character value: a blank, the value, the line end.
[[nodiscard]] bool writeFree(OutStream& stream, std::string_view value);

}  // namespace vesk
