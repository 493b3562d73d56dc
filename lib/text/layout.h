#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vesk {

// One item of a parsed layout. Repeat counts and groups are expanded when the
// layout is parsed, so a layout is a flat list of items walked left to right.
enum class ItemKind : std::uint8_t {
  literal,  // characters between apostrophes
  skip,     // nX: move n columns right
  tab,      // Tc: column c is the next one written
  plusOn,   // SP
  plusOff,  // SS
  integer,  // Iw or Iw.m
  fixed,    // Fw.d
  chars,    // A or Aw
};

struct LayoutItem {
  ItemKind kind = ItemKind::literal;
  std::int16_t width = 0;       // w of I, F and Aw (0 for A); n of nX; c of Tc
  std::int16_t minDigits = -1;  // m of Iw.m, -1 without it
  std::int16_t decimals = 0;    // d of Fw.d
  std::uint16_t textStart = 0;  // literal: offset into Layout::literalText
  std::uint16_t textLength = 0;

  constexpr bool takesValue() const {
    return kind == ItemKind::integer || kind == ItemKind::fixed || kind == ItemKind::chars;
  }
};

// What a write does before one value item: the text of the literals and the
// moves carried out by them, then the pending move, which is carried out only
// when the value itself is written. The slot after the last value item holds
// what the walk writes after the last value.
struct ValueSlot {
  std::uint16_t textStart = 0;     // offset into the layout's prefix text
  std::uint16_t textLength = 0;    // without the pending move
  std::uint16_t textWithMove = 0;  // with the pending move's blanks, when the value is written
  std::int16_t item = -1;          // the value item; -1 after the last
  bool plus = false;               // plus mode for the value
};

// A layout in the notation "(1X,I5.1,2I3.2,F7.3,...)", parsed once. Declare
// layouts constexpr so that a mistyped one fails to compile.
// The widest integer or fixed-point field a layout may hold.
constexpr int maxFieldWidth = 100;

class Layout {
 public:
  static constexpr int maxItems = 64;
  static constexpr int maxLiteralText = 256;

  constexpr explicit Layout(std::string_view source) : source_(source) {
    std::size_t pos = 0;
    skipBlanks(pos);
    if (pos >= source.size() || source[pos] != '(') fail("layout must begin with '('");
    ++pos;
    parseList(pos, 1);
    skipBlanks(pos);
    if (pos != source.size()) fail("text after the closing ')'");
    plan();
  }

  constexpr std::string_view source() const { return source_; }
  constexpr int size() const { return count_; }
  constexpr const LayoutItem& operator[](int i) const {
    return items_[static_cast<std::size_t>(i)];
  }
  constexpr std::string_view literal(const LayoutItem& item) const {
    return {literalText_.data() + item.textStart, item.textLength};
  }

  // The write plan: slot k tells what comes before value k (counted from 0);
  // slot valueCount() what comes after the last value.
  constexpr int valueCount() const { return valueCount_; }
  constexpr const ValueSlot& slot(int k) const { return slots_[static_cast<std::size_t>(k)]; }
  constexpr std::string_view text(const ValueSlot& slot) const {
    return {prefixText_.data() + slot.textStart, slot.textLength};
  }
  // The same with the pending move's blanks; at least 16 characters can be
  // read from its start.
  constexpr const char* textWithMove(const ValueSlot& slot) const {
    return prefixText_.data() + slot.textStart;
  }
  // Columns of a whole line, not counting the characters of "A" values.
  constexpr int staticWidth() const { return staticWidth_; }

 private:
  [[noreturn]] static void fail(const char* why) { throw std::invalid_argument(why); }

  constexpr void skipBlanks(std::size_t& pos) const {
    while (pos < source_.size() && source_[pos] == ' ') ++pos;
  }

  constexpr bool atDigit(std::size_t pos) const {
    return pos < source_.size() && source_[pos] >= '0' && source_[pos] <= '9';
  }

  constexpr int number(std::size_t& pos) const {
    if (!atDigit(pos)) fail("number expected");
    int n = 0;
    while (atDigit(pos)) {
      n = n * 10 + (source_[pos++] - '0');
      if (n > 9999) fail("number too large");
    }
    return n;
  }

  constexpr char upper(std::size_t pos) const {
    if (pos >= source_.size()) fail("layout ends inside an item");
    const char c = source_[pos];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }

  constexpr void add(const LayoutItem& item) {
    if (count_ >= maxItems) fail("too many layout items");
    items_[static_cast<std::size_t>(count_++)] = item;
  }

  // Parses items up to the matching ')' (consumed) and appends them `times` times.
  constexpr void parseList(std::size_t& pos, int times) {
    const int first = count_;
    bool expectItem = true;
    for (;;) {
      skipBlanks(pos);
      if (pos >= source_.size()) fail("missing ')'");
      if (source_[pos] == ')') {
        if (expectItem && count_ > first) fail("empty item");
        ++pos;
        break;
      }
      if (!expectItem) {
        if (source_[pos] != ',') fail("',' expected between items");
        ++pos;
        expectItem = true;
        continue;
      }
      parseItem(pos);
      expectItem = false;
    }
    const int last = count_;
    for (int t = 1; t < times; ++t)
      for (int i = first; i < last; ++i) add(items_[static_cast<std::size_t>(i)]);
  }

  constexpr void parseItem(std::size_t& pos) {
    if (source_[pos] == '\'') {
      parseLiteral(pos);
      return;
    }
    const bool counted = atDigit(pos);
    const int count = counted ? number(pos) : 1;
    skipBlanks(pos);
    if (count < 1) fail("repeat count must be at least 1");
    if (pos < source_.size() && source_[pos] == '(') {
      if (!counted) fail("a group needs a repeat count");
      ++pos;
      parseList(pos, count);
      return;
    }
    LayoutItem item;
    const char letter = upper(pos++);
    int times = count;
    switch (letter) {
      case 'X':
        item.kind = ItemKind::skip;
        item.width = static_cast<std::int16_t>(count);
        times = 1;
        break;
      case 'T':
        if (counted) fail("T takes no repeat count");
        item.kind = ItemKind::tab;
        item.width = static_cast<std::int16_t>(number(pos));
        if (item.width < 1) fail("T column counts from 1");
        break;
      case 'S': {
        if (counted) fail("SP and SS take no repeat count");
        const char which = upper(pos++);
        if (which == 'P') {
          item.kind = ItemKind::plusOn;
        } else if (which == 'S') {
          item.kind = ItemKind::plusOff;
        } else {
          fail("SP or SS expected");
        }
        break;
      }
      case 'I':
        item.kind = ItemKind::integer;
        item.width = static_cast<std::int16_t>(number(pos));
        if (pos < source_.size() && source_[pos] == '.') {
          ++pos;
          item.minDigits = static_cast<std::int16_t>(number(pos));
        }
        if (item.width < 1 || item.width > maxFieldWidth) fail("I width out of range");
        break;
      case 'F':
        item.kind = ItemKind::fixed;
        item.width = static_cast<std::int16_t>(number(pos));
        if (pos >= source_.size() || source_[pos] != '.') fail("F needs w.d");
        ++pos;
        item.decimals = static_cast<std::int16_t>(number(pos));
        if (item.width < 1 || item.width > maxFieldWidth || item.decimals > 60) {
          fail("F width out of range");
        }
        break;
      case 'A':
        item.kind = ItemKind::chars;
        item.width = atDigit(pos) ? static_cast<std::int16_t>(number(pos)) : std::int16_t{0};
        break;
      default:
        fail("unknown layout item");
    }
    for (int t = 0; t < times; ++t) add(item);
  }

  constexpr void parseLiteral(std::size_t& pos) {
    LayoutItem item;
    item.kind = ItemKind::literal;
    item.textStart = static_cast<std::uint16_t>(literalUsed_);
    ++pos;  // opening apostrophe
    for (;;) {
      if (pos >= source_.size()) fail("unterminated literal");
      if (source_[pos] == '\'') {
        if (pos + 1 < source_.size() && source_[pos + 1] == '\'') {
          pos += 2;
          appendLiteral('\'');
          continue;
        }
        ++pos;
        break;
      }
      appendLiteral(source_[pos++]);
    }
    item.textLength = static_cast<std::uint16_t>(literalUsed_ - item.textStart);
    add(item);
  }

  constexpr void appendLiteral(char c) {
    if (literalUsed_ >= maxLiteralText) fail("literals too long");
    literalText_[static_cast<std::size_t>(literalUsed_++)] = c;
  }

  constexpr void appendPrefix(char c, int n) {
    for (int i = 0; i < n; ++i) {
      if (prefixUsed_ >= maxPrefixText) fail("layout text too long");
      prefixText_[static_cast<std::size_t>(prefixUsed_++)] = c;
    }
  }

  // Columns are known while the layout is parsed, since every value item but
  // "A" writes exactly its width: what goes before each value is worked out
  // once, here.
  constexpr void plan() {
    int current = 0;
    int pending = 0;
    bool plus = false;
    bool columnsKnown = true;
    int start = 0;
    int slot = 0;
    for (int i = 0; i < count_; ++i) {
      const LayoutItem& item = items_[static_cast<std::size_t>(i)];
      switch (item.kind) {
        case ItemKind::literal: {
          if (pending > 0) appendPrefix(' ', pending);
          current += pending > 0 ? pending : 0;
          pending = 0;
          for (std::uint16_t c = 0; c < item.textLength; ++c) {
            appendPrefix(literalText_[static_cast<std::size_t>(item.textStart + c)], 1);
          }
          current += item.textLength;
          break;
        }
        case ItemKind::skip:
          pending += item.width;
          break;
        case ItemKind::tab:
          if (!columnsKnown) fail("T after an A without a width is not supported");
          pending = item.width - current - 1;
          break;
        case ItemKind::plusOn:
          plus = true;
          break;
        case ItemKind::plusOff:
          plus = false;
          break;
        default: {
          ValueSlot& s = slots_[static_cast<std::size_t>(slot++)];
          s.textStart = static_cast<std::uint16_t>(start);
          s.textLength = static_cast<std::uint16_t>(prefixUsed_ - start);
          if (pending > 0) appendPrefix(' ', pending);
          s.textWithMove = static_cast<std::uint16_t>(prefixUsed_ - start);
          s.item = static_cast<std::int16_t>(i);
          s.plus = plus;
          current += (pending > 0 ? pending : 0) + item.width;
          if (item.kind == ItemKind::chars && item.width == 0) columnsKnown = false;
          pending = 0;
          start = prefixUsed_;
        }
      }
    }
    ValueSlot& last = slots_[static_cast<std::size_t>(slot)];
    last.textStart = static_cast<std::uint16_t>(start);
    last.textLength = static_cast<std::uint16_t>(prefixUsed_ - start);
    last.plus = plus;
    valueCount_ = slot;
    staticWidth_ = current;
  }

  static constexpr int maxPrefixText = 512;

  std::string_view source_;
  std::array<LayoutItem, maxItems> items_{};
  int count_ = 0;
  std::array<char, maxLiteralText> literalText_{};
  int literalUsed_ = 0;
  std::array<ValueSlot, maxItems + 1> slots_{};
  int valueCount_ = 0;
  std::array<char, maxPrefixText + 16> prefixText_{};
  int prefixUsed_ = 0;
  int staticWidth_ = 0;
};

}  // namespace vesk
