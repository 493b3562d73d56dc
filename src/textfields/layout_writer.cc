/*
 * Fills a layout one value at a time: each put plays the literals, moves and sign switches up to
 * the next value item, then formats the value there. The layout position, plus switch and pending
 * move last from one call to the next.
 */
#include "textfields/layout_writer.h"

#include "textfields/field_format.h"

namespace vesk {

void LineWriter::carryOutMove() {
  // Blanks are written only once text follows, and a negative move writes none, so a tab never
  // backs up.
  if (pendingMove_ > 0) out_.append(static_cast<std::size_t>(pendingMove_), ' ');
  pendingMove_ = 0;
}

const LayoutItem* LineWriter::nextValueItem() {
  while (next_ < layout_.size()) {
    const LayoutItem& item = layout_[next_];
    if (item.takesValue()) return &item;
    ++next_;
    switch (item.kind) {
      case ItemKind::literal:
        carryOutMove();
        out_.append(layout_.literal(item));
        break;
      case ItemKind::skip:
        pendingMove_ += item.width;
        break;
      case ItemKind::tab: {
        const int current = static_cast<int>(out_.size() - lineStart_);
        // Columns count from 1: a tab to 10 after 4 characters leaves 5 blanks and replaces any
        // pending move.
        pendingMove_ = item.width - current - 1;
        break;
      }
      case ItemKind::plusOn:
        plus_ = true;
        break;
      case ItemKind::plusOff:
        plus_ = false;
        break;
      default:
        break;
    }
  }
  // The layout is used up; the callers then drop their value.
  return nullptr;
}

void LineWriter::put(std::int32_t value) {
  const LayoutItem* item = nextValueItem();
  if (item == nullptr) return;
  ++next_;
  carryOutMove();
  if (item->kind == ItemKind::fixed) {
    appendFixed(out_, value, item->width, item->decimals, plus_);
  } else {
    appendInteger(out_, value, item->width, item->minDigits, plus_);
  }
}

void LineWriter::putReal(double value) {
  const LayoutItem* item = nextValueItem();
  if (item == nullptr) return;
  ++next_;
  carryOutMove();
  appendFixed(out_, value, item->width, item->decimals, plus_);
}

void LineWriter::put(std::string_view value) {
  const LayoutItem* item = nextValueItem();
  if (item == nullptr) return;
  ++next_;
  carryOutMove();
  appendChars(out_, value, item->kind == ItemKind::chars ? item->width : 0);
}

bool writeFree(OutStream& stream, std::string_view value) {
  std::string& out = stream.buffer();
  out.push_back(' ');
  out.append(value);
  return stream.endLine();
}

}  // namespace vesk
