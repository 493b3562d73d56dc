/*
 * Builds a line by walking the layout's value slots. The constructor grows the buffer ahead of the
 * writing; each put copies the text before its value, then formats the value at pos_. finish adds
 * the closing text and cuts the buffer back to the characters written.
 */
#include "text/layout_writer.h"

#include <cstring>

#include "text/field_format.h"

namespace vesk {

LineWriter::LineWriter(const Layout& layout, LineBuffer& out)
    : layout_(layout), out_(out), pos_(out.size()) {
  out_.resize(pos_ + static_cast<std::size_t>(layout.staticWidth()) + lineSlack);
}

const LayoutItem* LineWriter::next() {
  // Surplus values leave slot_ at valueCount(), which finish still uses as an index for the text
  // behind the last value.
  if (slot_ >= layout_.valueCount()) return nullptr;
  const ValueSlot& slot = layout_.slot(slot_++);
  char* at = out_.data() + pos_;
  // Most texts between values are short: copy 16 characters at once into the
  // room ahead, and let the value overwrite what is too many.
  if (slot.textWithMove <= 16) {
    // The source must have 16 readable characters however short the text is; pos_ advances by the
    // real length only.
    std::memcpy(at, layout_.textWithMove(slot), 16);
  } else {
    std::memcpy(at, layout_.textWithMove(slot), slot.textWithMove);
  }
  pos_ += slot.textWithMove;
  plus_ = slot.plus;
  return &layout_[slot.item];
}

void LineWriter::put(std::int32_t value) {
  const LayoutItem* item = next();
  if (item == nullptr) return;
  char* at = out_.data() + pos_;
  char* end = item->kind == ItemKind::fixed
                  ? formatFixed(at, value, item->width, item->decimals, plus_)
                  : formatInteger(at, value, item->width, item->minDigits, plus_);
  pos_ += static_cast<std::size_t>(end - at);
}

void LineWriter::putReal(double value) {
  const LayoutItem* item = next();
  if (item == nullptr) return;
  char* at = out_.data() + pos_;
  pos_ += static_cast<std::size_t>(formatFixed(at, value, item->width, item->decimals, plus_) - at);
}

void LineWriter::put(std::string_view value) {
  const LayoutItem* item = next();
  if (item == nullptr) return;
  // A: every character, which takes room the plan did not count.
  const auto width = static_cast<std::size_t>(item->kind == ItemKind::chars ? item->width : 0);
  // Growing by the value's length keeps the room planned for the rest of the line. It may move the
  // storage, so the pointer is taken afterwards.
  if (width == 0) out_.resize(out_.size() + value.size());
  char* at = out_.data() + pos_;
  pos_ += static_cast<std::size_t>(formatChars(at, value, width == 0 ? value.size() : width) - at);
}

void LineWriter::finish() {
  // Unlike textWithMove, this text lacks a pending move at the end: ('a',5X) gives just "a".
  const std::string_view text = layout_.text(layout_.slot(slot_));
  std::memcpy(out_.data() + pos_, text.data(), text.size());
  out_.resize(pos_ + text.size());
}

bool writeFree(OutStream& stream, std::string_view value) {
  LineBuffer& out = stream.buffer();
  out.push_back(' ');
  out.append(value);
  return stream.endLine();
}

}  // namespace vesk
