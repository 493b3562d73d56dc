/*
 * Stores cells by column as parallel arrays of kind, 64-bit word and text size, with the text
 * bytes run together beside them. Rows added singly collect in a column's loose vectors; addRows
 * first seals those into a segment, then builds one new segment per column in two passes that can
 * run in parallel. Segments therefore stay sorted by first row, with loose rows after them, which
 * is what cell relies on to find a row. Evidence gathered as cells arrive lets shownType answer
 * without reading them again. reset has to come first, since it sets the number of columns.
 */
#include "tablein/kept_columns.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace vesk {

namespace {

// Rows a thread takes at once when rows are added together.
constexpr std::size_t partRows = 4096;

// A cell as it is kept: its kind (absent and null both null), its eight
// bytes, and for a text its text.
struct KeptCell {
  TableCell::Kind kind = TableCell::Kind::null;
  std::uint64_t value = 0;
  std::string_view text;
};

// The text may lie in scratch, so it has to be used or copied before scratch serves another cell.
KeptCell keptCell(const TableCell& cell, std::string& scratch) {
  KeptCell kept;
  switch (cell.kind) {
    case TableCell::Kind::integer:
      kept.kind = cell.kind;
      // The cast wraps and cell casts it back: -1 is kept as 2^64 - 1 and returns as -1.
      kept.value = static_cast<std::uint64_t>(cell.integer);
      break;
    case TableCell::Kind::real:
      kept.kind = cell.kind;
      kept.value = std::bit_cast<std::uint64_t>(cell.real);
      break;
    case TableCell::Kind::text:
      kept.kind = cell.kind;
      kept.text = cellText(cell, scratch);
      break;
    default:
      break;
  }
  return kept;
}

}  // namespace

void KeptColumns::reset(const std::vector<TableColumn>& columns, bool typesDeclared) {
  columns_ = columns;
  typesDeclared_ = typesDeclared;
  values_.clear();
  values_.resize(columns.size());
  rows_ = 0;
}

// Narrows the evidence by one cell; flags other than any only go from true to false, so the order
// of cells does not matter. Of cell only the kind is read. With "1" then "2.5", the first leaves
// whole true, the second clears whole but parses as a real, so number stays true.
void KeptColumns::noteCell(const TableCell& cell, std::string_view text, Evidence& evidence) {
  if (cell.kind == TableCell::Kind::null) return;
  if (cell.kind != TableCell::Kind::text) {
    evidence.onlyText = false;
    return;
  }
  evidence.any = true;
  // Once one text is no number, no later cell can change the outcome, so parsing stops.
  if (!evidence.number) return;
  const char* const first = text.data();
  const char* const last = first + text.size();
  if (evidence.whole) {
    std::int64_t integer = 0;
    const std::from_chars_result asInteger = std::from_chars(first, last, integer);
    // The whole text must be consumed, so "12a" fails. A value beyond 64 bits, such as
    // 99999999999999999999, gives an error here and goes on to be tried as a real.
    if (first != last && asInteger.ec == std::errc() && asInteger.ptr == last) return;
    evidence.whole = false;
  }
  double real = 0;
  const std::from_chars_result asReal = std::from_chars(first, last, real);
  // An empty text counts as no number, and so does one out of a double's range, such as 1e999.
  if (first == last || asReal.ec != std::errc() || asReal.ptr != last) evidence.number = false;
}

void KeptColumns::addRow(const TableBatch& batch, std::size_t r) {
  std::string scratch;
  for (std::size_t c = 0; c < values_.size(); ++c) {
    Column& column = values_[c];
    // Set again whenever the loose rows start afresh, which happens after reset and after addRows
    // has sealed them.
    if (column.loose.kinds.empty()) column.looseFirst = rows_;
    const KeptCell kept = keptCell(batch.cell(r, c), scratch);
    Values& v = column.loose;
    std::uint64_t value = kept.value;
    if (kept.kind == TableCell::Kind::text) {
      // A text's word is its offset in texts, not a pointer, so it stays right when the string
      // grows and moves.
      value = v.texts.size();
      v.texts.append(kept.text);
    }
    TableCell shown;
    shown.kind = kept.kind;
    noteCell(shown, kept.text, column.evidence);
    v.kinds.push_back(kept.kind);
    v.values.push_back(value);
    v.sizes.push_back(static_cast<std::uint32_t>(kept.text.size()));
  }
  // Raised only after the loop, so every column sees the same row number for looseFirst.
  ++rows_;
}

void KeptColumns::addRows(const TableBatch& batch, const ParallelRun& run) {
  const std::size_t rows = batch.size();
  if (rows == 0) return;
  // Rows added one by one come before these: they become a segment of
  // their own first.
  for (std::size_t c = 0; c < values_.size(); ++c) {
    Column& column = values_[c];
    Values& v = column.loose;
    if (v.kinds.empty()) continue;
    Segment segment;
    segment.firstRow = column.looseFirst;
    segment.count = v.kinds.size();
    segment.kinds = std::make_unique_for_overwrite<TableCell::Kind[]>(segment.count);
    segment.values = std::make_unique_for_overwrite<std::uint64_t[]>(segment.count);
    segment.sizes = std::make_unique_for_overwrite<std::uint32_t[]>(segment.count);
    // The bytes are copied whole from the start, so the offsets in values need no change.
    segment.texts = std::make_unique_for_overwrite<char[]>(v.texts.size());
    std::copy(v.kinds.begin(), v.kinds.end(), segment.kinds.get());
    std::copy(v.values.begin(), v.values.end(), segment.values.get());
    std::copy(v.sizes.begin(), v.sizes.end(), segment.sizes.get());
    std::memcpy(segment.texts.get(), v.texts.data(), v.texts.size());
    column.segments.push_back(std::move(segment));
    column.loose = Values{};
  }
  // Rounded up: 9995 rows make (9995 + 4095) / 4096 = 3 parts, the last holding rows 8192 to 9994.
  const std::size_t parts = (rows + partRows - 1) / partRows;
  const std::size_t columnCount = values_.size();
  // Each part's text bytes and evidence, by column; then where its texts go.
  std::vector<std::size_t> textBytes(parts * columnCount, 0);
  std::vector<Evidence> evidence(parts * columnCount);
  std::vector<Segment> segments(columnCount);
  for (Segment& segment : segments) {
    segment.firstRow = rows_;
    segment.count = rows;
    // Left uninitialized, since the first pass writes every row's kind, size and word.
    segment.kinds = std::make_unique_for_overwrite<TableCell::Kind[]>(rows);
    segment.values = std::make_unique_for_overwrite<std::uint64_t[]>(rows);
    segment.sizes = std::make_unique_for_overwrite<std::uint32_t[]>(rows);
  }
  // The code after each call uses the results at once, so run must have covered every part from 0
  // to parts exactly once, and finished, before it returns.
  const auto inParts = [&](const std::function<void(std::size_t, std::size_t)>& work) {
    if (run) {
      run(parts, work);
    } else {
      work(0, parts);
    }
  };
  // First pass: everything but the text bytes, whose place is not known until all parts are
  // measured. Each part writes only its own rows and its own slots, so threads need no lock.
  inParts([&](std::size_t begin, std::size_t end) {
    std::string scratch;
    for (std::size_t p = begin; p < end; ++p) {
      const std::size_t first = p * partRows;
      const std::size_t last = std::min(rows, first + partRows);
      for (std::size_t c = 0; c < columnCount; ++c) {
        Segment& segment = segments[c];
        // Gathered here and stored once: the parts' evidence lies side by
        // side, where every thread's stores would fight for the same lines.
        Evidence seen;
        std::size_t bytes = 0;
        for (std::size_t r = first; r < last; ++r) {
          const TableCell& cell = batch.cell(r, c);
          const KeptCell kept = keptCell(cell, scratch);
          TableCell shown;
          shown.kind = kept.kind;
          noteCell(shown, kept.text, seen);
          segment.kinds[r] = kept.kind;
          segment.sizes[r] = static_cast<std::uint32_t>(kept.text.size());
          if (kept.kind == TableCell::Kind::text) {
            // An offset from the start of this part's texts for now; the second pass adds the
            // part's base.
            segment.values[r] = bytes;
            bytes += kept.text.size();
          } else {
            segment.values[r] = kept.value;
          }
        }
        textBytes[p * columnCount + c] = bytes;
        evidence[p * columnCount + c] = seen;
      }
    }
  });
  // Each part's texts start where those of the parts before it end.
  for (std::size_t c = 0; c < columnCount; ++c) {
    std::size_t total = 0;
    for (std::size_t p = 0; p < parts; ++p) {
      const std::size_t bytes = textBytes[p * columnCount + c];
      // Turns sizes into starts: parts of 100, 40 and 60 bytes become 0, 100 and 140, with a total
      // of 200 to allocate.
      textBytes[p * columnCount + c] = total;
      total += bytes;
      values_[c].evidence.add(evidence[p * columnCount + c]);
    }
    segments[c].texts = std::make_unique_for_overwrite<char[]>(total);
  }
  // Second pass: copies the texts to their final places. A text at 5 in a part with base 100 moves
  // to 105. The base is added in place, so each part may be run only once, and cellText must give
  // the same size as in the first pass.
  inParts([&](std::size_t begin, std::size_t end) {
    std::string scratch;
    for (std::size_t p = begin; p < end; ++p) {
      const std::size_t first = p * partRows;
      const std::size_t last = std::min(rows, first + partRows);
      for (std::size_t c = 0; c < columnCount; ++c) {
        Segment& segment = segments[c];
        const std::size_t base = textBytes[p * columnCount + c];
        for (std::size_t r = first; r < last; ++r) {
          if (segment.kinds[r] != TableCell::Kind::text) continue;
          const std::string_view text = cellText(batch.cell(r, c), scratch);
          segment.values[r] += base;
          std::memcpy(segment.texts.get() + segment.values[r], text.data(), text.size());
        }
      }
    }
  });
  for (std::size_t c = 0; c < columnCount; ++c) {
    values_[c].segments.push_back(std::move(segments[c]));
  }
  // Last, because the new segments' firstRow was taken from the old count.
  rows_ += rows;
}

// Needs c below the number of columns and r below rows(). A text is a view into this object: one
// from a segment lasts until reset, while one from the loose rows may dangle after the next addRow
// or addRows.
TableCell KeptColumns::cell(std::size_t c, std::size_t r) const {
  const Column& column = values_[c];
  TableCell::Kind kind = TableCell::Kind::null;
  std::uint64_t value = 0;
  std::uint32_t size = 0;
  const char* texts = nullptr;
  if (!column.loose.kinds.empty() && r >= column.looseFirst) {
    const Values& v = column.loose;
    const std::size_t i = r - column.looseFirst;
    kind = v.kinds[i];
    value = v.values[i];
    size = v.sizes[i];
    texts = v.texts.data();
  } else {
    // Finds the first segment that starts after r; the one before it holds r. With segments
    // starting at 0 and 3, row 2 gives the first at index 2 and row 3 the second at index 0. The
    // first segment starts at row 0, so there is one to step back to.
    const auto after = std::upper_bound(
        column.segments.begin(), column.segments.end(), r,
        [](std::size_t row, const Segment& segment) { return row < segment.firstRow; });
    const Segment& segment = *(after - 1);
    const std::size_t i = r - segment.firstRow;
    kind = segment.kinds[i];
    value = segment.values[i];
    size = segment.sizes[i];
    texts = segment.texts.get();
  }
  TableCell cell;
  cell.kind = kind;
  switch (kind) {
    case TableCell::Kind::integer:
      cell.integer = static_cast<std::int64_t>(value);
      break;
    case TableCell::Kind::real:
      cell.real = std::bit_cast<double>(value);
      break;
    case TableCell::Kind::text:
      cell.text = std::string_view(texts + value, size);
      break;
    default:
      break;
  }
  return cell;
}

ColumnType KeptColumns::shownType(std::size_t c) const {
  const ColumnType declared = columns_[c].type;
  if (typesDeclared_ || declared != ColumnType::text) return declared;
  const Evidence& seen = values_[c].evidence;
  // A column with only nulls has any false and stays text, although whole and number are still
  // true.
  if (!seen.onlyText || !seen.any || !seen.number) return declared;
  return seen.whole ? ColumnType::integer : ColumnType::real;
}

}  // namespace vesk
