/*
 * Reads delimited text tables and ECSV tables in two stages: start settles the delimiter, the
 * column names and the units, then next gives the rows batch by batch. Both work on one text
 * buffer: scanning moves consumed_ on, and fill drops what was consumed and appends more input.
 * While start looks ahead, keepFrom_ holds text back so that rewind can return to it and lines
 * looked at too early are read again as rows. next scans a large text without quotes in parts at
 * once, and other text record by record. start must have succeeded before next is called.
 */
#include "tablein/delimited_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "csv/csv_scan.h"
#include "sky/position_text.h"
#include "tablein/ecsv_header.h"
#include "text/decimal_text.h"

namespace vesk {

namespace {

// Bytes read at a time: memory holds one block and a record that runs past
// it, whatever the size of the table.
constexpr std::size_t blockBytes = std::size_t{4} << 20;

// Gives a view into the same text, not a copy. The carriage return is taken off too, so that a
// line ending in CR LF compares like one ending in LF.
std::string_view trimmedText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool isDashes(std::string_view text) {
  return !text.empty() && text.find_first_not_of('-') == std::string_view::npos;
}

// A line of dashes under the header line: every field dashes, or empty.
bool isDashesLine(const std::vector<std::string>& fields) {
  // Stays false when every field is empty, so that a line such as ",," does not pass for a line of
  // dashes.
  bool any = false;
  for (const std::string& field : fields) {
    if (field.empty()) continue;
    if (!isDashes(field)) return false;
    any = true;
  }
  return any;
}

// What a "#Column" comment of a catalogue service says of a column.
struct ColumnComment {
  std::string ucd;
  std::string description;
};

// "#Column NAME (FORMAT) DESCRIPTION [ucd=UCD]", fields apart by tabs or
// blanks; nothing for another comment.
std::optional<std::pair<std::string, ColumnComment>> columnComment(std::string_view line) {
  // "#Column RAJ2000 (F10.6) Right ascension [ucd=pos.eq.ra]" gives the name RAJ2000, the UCD
  // pos.eq.ra and the description "Right ascension"; the format is passed over.
  constexpr std::string_view mark = "#Column";
  line = trimmedText(line);
  // A blank or tab must follow the mark, or "#Columns" would be read as a column's comment.
  if (!line.starts_with(mark) || line.size() == mark.size() ||
      (line[mark.size()] != ' ' && line[mark.size()] != '\t')) {
    return std::nullopt;
  }
  line = trimmedText(line.substr(mark.size()));
  const std::size_t nameEnd = line.find_first_of(" \t");
  const std::string name(line.substr(0, nameEnd));
  if (name.empty()) return std::nullopt;
  std::string_view rest = nameEnd == std::string_view::npos ? "" : line.substr(nameEnd);
  rest = trimmedText(rest);
  ColumnComment comment;
  if (rest.starts_with('(')) {
    // A format that is never closed swallows the rest of the line: the column then has neither UCD
    // nor description.
    const std::size_t close = rest.find(')');
    rest =
        close == std::string_view::npos ? std::string_view() : trimmedText(rest.substr(close + 1));
  }
  // The last "[ucd=" counts, so a description may hold brackets of its own. Without a closing
  // bracket the text stays whole in the description and the UCD stays empty.
  const std::size_t ucdAt = rest.rfind("[ucd=");
  if (ucdAt != std::string_view::npos) {
    const std::size_t close = rest.find(']', ucdAt);
    if (close != std::string_view::npos) {
      comment.ucd = std::string(rest.substr(ucdAt + 5, close - ucdAt - 5));
      rest = trimmedText(rest.substr(0, ucdAt));
    }
  }
  comment.description = std::string(rest);
  return std::make_pair(name, comment);
}

// An empty field is shown as "-", so that the units in the note still line up with their columns.
std::string joined(const std::vector<std::string>& texts) {
  std::vector<std::string> shown;
  for (const std::string& text : texts) shown.push_back(text.empty() ? "-" : text);
  return shownNames(shown);
}

// The first byte of text_ is byte dropped_ of the input, and consumed_ is where the next record
// begins in text_. Whatever erases or resizes text_ ends the views that record_ holds into it.
class DelimitedReader : public TableReader {
 public:
  DelimitedReader(const TableSource& source, std::unique_ptr<InputBytes> input)
      : limits_(source.limits),
        nullTexts_(source.nullTexts),
        parallel_(source.parallel),
        input_(std::move(input)) {}

  std::string_view place() const override { return "line"; }
  bool declaresTypes() const override { return ecsv_; }

  std::optional<TableFailure> start(const TableSource& source, bool tabs);
  // What comes before an ECSV table's rows: its YAML header and its header
  // line.
  std::optional<TableFailure> startEcsv();
  std::optional<TableFailure> next(TableBatch& batch) override;

 private:
  // A failure is told through the reference, not the step: it can come with end and, for an
  // unclosed quote, with record too. Callers look at the failure first.
  enum class Step { record, needMore, end };

  // The next record after what was consumed, into record_.
  Step scanOne(std::optional<TableFailure>& failure);
  // The next record, reading on as far as it takes; its views stay valid
  // until the next call.
  Step nextRecord(std::optional<TableFailure>& failure);
  // Appends a block of the input to the text, the consumed part dropped.
  std::optional<TableFailure> fill();
  // The first line that is neither blank nor a comment, reading on as far as
  // it takes; empty at the end.
  std::optional<TableFailure> firstLine(std::string& line);
  TableFailure tooLong(std::int64_t line, bool inQuote) const;

  // Scans the whole records of text (which holds no quote) in parts at
  // once, into batch; gives the bytes taken, and moves line_ on.
  std::optional<TableFailure> scanInParts(std::string_view text, TableBatch& batch,
                                          std::size_t& taken);

  TableLimits limits_;
  std::vector<std::string> nullTexts_;
  ParallelRun parallel_;
  // Used by scanInParts alone, and kept between calls so that the parts' room is allocated once.
  std::vector<TableBatch> partBatches_;
  std::unique_ptr<InputBytes> input_;
  bool ecsv_ = false;
  CsvDialect dialect_;
  std::string text_;
  std::size_t readBytes_ = std::size_t{1} << 16;  // the next read's
  std::size_t consumed_ = 0;
  // The line number, from 1, of the text at consumed_; the two must move together or messages name
  // the wrong line.
  std::int64_t line_ = 1;
  // Set once a read gives no bytes. The scanner is told, as a last record without a line end is
  // whole only then.
  bool ended_ = false;
  // Once set, next gives empty batches and reads nothing more.
  bool done_ = false;
  CsvRecord record_;
  // While what comes before the rows is read: the text from here on stays,
  // to be read again as rows.
  static constexpr std::size_t noMark = static_cast<std::size_t>(-1);
  // noMark is the largest size, so the smaller of consumed_ and keepFrom_ is then simply
  // consumed_.
  std::size_t keepFrom_ = noMark;
  std::uint64_t dropped_ = 0;  // bytes of the text dropped so far
  // Where the text stands, counted from the input's start.
  std::uint64_t position() const { return dropped_ + consumed_; }
  // Goes back to a position (at or after the mark) to read from there again.
  void rewind(std::uint64_t position, std::int64_t line) {
    // A position before the mark may be dropped already, and the subtraction would wrap. The mark
    // is lifted afterwards, so each look ahead needs a mark of its own.
    consumed_ = static_cast<std::size_t>(position - dropped_);
    line_ = line;
    keepFrom_ = noMark;
  }
};

TableFailure DelimitedReader::tooLong(std::int64_t line, bool inQuote) const {
  const std::string limit = std::to_string(limits_.recordBytes);
  return rowFailure("line", line, {},
                    inQuote ? "a quoted field opened in this record has no closing quote within " +
                                  limit + " bytes"
                            : "the record is longer than " + limit + " bytes");
}

std::optional<TableFailure> DelimitedReader::fill() {
  // Text from the mark on stays even when consumed. With consumed_ at 100 and keepFrom_ at 40, 40
  // bytes go, consumed_ becomes 60, keepFrom_ 0, and dropped_ grows by 40, so position() is
  // unchanged.
  const std::size_t dropped = std::min(consumed_, keepFrom_);
  text_.erase(0, dropped);
  consumed_ -= dropped;
  if (keepFrom_ != noMark) keepFrom_ -= dropped;
  dropped_ += dropped;
  const std::size_t kept = text_.size();
  // Small tables in small reads: the block grows from 64 KB to its size.
  const std::size_t bytes = readBytes_;
  // The first read asks for 64 KB and each later one for twice as much, up to 4 MB from the
  // seventh read on.
  readBytes_ = std::min(blockBytes, readBytes_ * 2);
  text_.resize(kept + bytes);
  std::size_t got = 0;
  if (auto failure = input_->read(text_.data() + kept, bytes, got)) return failure;
  text_.resize(kept + got);
  // Only a read of no bytes is the end; one shorter than asked for is not.
  if (got == 0) ended_ = true;
  return std::nullopt;
}

// Each call makes a new scanner on the text from consumed_ on. For needMore nothing is consumed:
// the record is scanned again from its start once fill has added text.
DelimitedReader::Step DelimitedReader::scanOne(std::optional<TableFailure>& failure) {
  const std::string_view rest = std::string_view(text_).substr(consumed_);
  CsvScanner scanner(rest, line_, ended_, dialect_);
  if (scanner.next(record_)) {
    // A record that lies whole in the buffer can still exceed the limit, so it is measured here as
    // well as below, where it is unfinished.
    if (scanner.consumed() > limits_.recordBytes) {
      failure = tooLong(line_, false);
      return Step::end;
    }
    consumed_ += scanner.consumed();
    line_ = scanner.line();
    if (record_.unclosedQuote) {
      failure = rowFailure("line", record_.line, {},
                           "a quoted field has no closing quote (it runs to the end of the input)");
    }
    return Step::record;
  }
  if (ended_) return Step::end;
  // Without this bound a quote that is never closed would draw the whole input into memory, block
  // after block.
  if (rest.size() > limits_.recordBytes) {
    failure = tooLong(scanner.line(), scanner.inQuotedField());
    return Step::end;
  }
  return Step::needMore;
}

// The loop ends because a fill that gets nothing sets ended_, after which scanOne no longer
// answers needMore.
DelimitedReader::Step DelimitedReader::nextRecord(std::optional<TableFailure>& failure) {
  for (;;) {
    const Step step = scanOne(failure);
    if (failure || step != Step::needMore) return step;
    if ((failure = fill())) return Step::end;
  }
}

// Only looks: consumed_ stays 0 and start scans the same text again. It has to run before any
// record is consumed, as its offset stays right only while fill drops nothing.
std::optional<TableFailure> DelimitedReader::firstLine(std::string& line) {
  std::size_t at = 0;
  for (;;) {
    // Tested on each turn while at is 0, because the text is empty before the first fill. Left in
    // place, the byte order mark would hide a '#' that opens the line.
    if (at == 0 && text_.starts_with("\xEF\xBB\xBF")) at = 3;
    const std::size_t end = text_.find('\n', at);
    if (end == std::string::npos && !ended_) {
      if (text_.size() - at > limits_.recordBytes) return tooLong(1, false);
      const std::size_t offset = at;
      if (auto failure = fill()) return failure;
      at = offset;  // nothing was consumed, so nothing moved
      continue;
    }
    const std::string_view candidate = trimmedText(std::string_view(text_).substr(
        at, end == std::string::npos ? text_.size() - at : end - at));
    if (!candidate.empty() && candidate.front() != '#') {
      line = std::string(candidate);
      return std::nullopt;
    }
    if (end == std::string::npos) return std::nullopt;  // the end: no such line
    at = end + 1;
  }
}

// The steps build on each other: the delimiter comes first, as records are cut by it; then the
// comments, whose UCDs the header's names look up; then the header line; then the lines under it.
std::optional<TableFailure> DelimitedReader::start(const TableSource& source, bool tabs) {
  char delimiter = ',';
  if (source.delimiter) {
    delimiter = *source.delimiter;
  } else if (tabs) {
    delimiter = '\t';
  } else if (source.kind == TableKind::ecsv) {
    // Provisional: startEcsv puts the delimiter its header names in place of this one, or of one
    // the source gave.
    delimiter = ' ';
  } else {
    std::string line;
    // An input without such a line leaves this empty, and delimiterOfLine then answers a comma.
    if (auto failure = firstLine(line)) return failure;
    delimiter = delimiterOfLine(line);
  }
  dialect_ = CsvDialect{delimiter, true, '#', true};
  if (source.kind == TableKind::ecsv) return startEcsv();

  std::map<std::string, ColumnComment> comments;
  std::optional<TableFailure> failure;
  Step step = Step::end;
  std::uint64_t recordStart = 0;
  std::int64_t recordLine = 1;
  for (;;) {
    // The mark moves on to each record in turn, so passed comments can be dropped while the
    // candidate for the header line can still be read again as a row.
    keepFrom_ = consumed_;
    recordStart = position();
    recordLine = line_;
    step = nextRecord(failure);
    if (failure) return failure;
    if (step == Step::end) break;
    if (record_.comment) {
      // insert keeps what is there: of two comments on one name the first counts.
      if (auto comment = columnComment(record_.fields[0])) comments.insert(*comment);
      continue;
    }
    if (!record_.blank) break;
  }
  if (step == Step::end) {
    keepFrom_ = noMark;
    // An input of blank lines and comments alone is an empty table, unless the source insists on a
    // header line.
    if (source.header == HeaderRule::required) {
      return fileFailure("holds no header line (the names of the columns)");
    }
    hasHeader_ = false;
    done_ = true;
    return input_->checkUnchanged();
  }

  bool header = source.header == HeaderRule::required || source.header == HeaderRule::present;
  // A record the scanner found an error in is not judged: it stays a row, and its error goes with
  // that row.
  if (source.header == HeaderRule::detect && record_.error.empty()) {
    std::string scratch;
    // The fields to judge by; all of them when the source names none. One field that does not look
    // like data makes a header, so a first row holding a plain name counts as one unless these
    // fields leave that column out.
    std::vector<std::size_t> fields = source.headerEvidenceFields;
    if (fields.empty()) {
      for (std::size_t i = 0; i < record_.allFields.size(); ++i) fields.push_back(i);
    }
    for (const std::size_t i : fields) {
      if (header) break;
      const std::optional<std::string_view> text = fieldAt(record_, i, scratch);
      if (text && !looksLikeData(*text)) {
        header = true;
        headerEvidence_ = i;
      }
    }
  }
  if (!header) {
    hasHeader_ = false;
    // Without a header the columns have no names, one for each field of the first record, and that
    // record is read again as the first row.
    columns_.resize(record_.allFields.size());
    rewind(recordStart, recordLine);
    return std::nullopt;
  }
  // For a row an error is the row's own, but without the header's names the whole table fails.
  if (!record_.error.empty()) {
    return fileFailure("line " + std::to_string(record_.line) +
                       " (the header): " + std::string(record_.error));
  }
  headerLine_ = record_.line;
  for (const CsvField& field : record_.allFields) {
    TableColumn column;
    column.name = fieldText(field);
    if (const auto found = comments.find(column.name); found != comments.end()) {
      column.ucd = found->second.ucd;
      column.description = found->second.description;
    }
    columns_.push_back(std::move(column));
  }

  // A units line and a line of dashes, or dashes alone, under the header.
  keepFrom_ = consumed_;
  const std::uint64_t afterHeader = position();
  const std::int64_t afterHeaderLine = line_;
  // The fields are copied to strings because the views in record_ end with the next call of
  // nextRecord.
  std::vector<std::vector<std::string>> under;
  std::vector<std::int64_t> underLines;
  std::vector<std::pair<std::uint64_t, std::int64_t>> after;  // where each ends
  while (under.size() < 2) {
    step = nextRecord(failure);
    if (failure) return failure;
    if (step == Step::end) break;
    if (record_.comment || record_.blank) continue;
    // The look ahead stops here without a failure: after the rewind this record comes again as a
    // row and carries its error there.
    if (!record_.error.empty()) break;
    std::vector<std::string> fields;
    for (const CsvField& field : record_.allFields) fields.push_back(fieldText(field));
    under.push_back(std::move(fields));
    underLines.push_back(record_.line);
    after.emplace_back(position(), line_);
  }
  // Dashes straight under the header: the rewind goes to the end of that line, so a second record
  // read in advance is read again as a row.
  if (!under.empty() && isDashesLine(under[0])) {
    notes_.push_back("line " + std::to_string(underLines[0]) +
                     ": a line of dashes under the header line, passed over");
    rewind(after[0].first, after[0].second);
  } else if (under.size() == 2 && isDashesLine(under[1])) {
    // For "ra,dec", "deg,deg", "---,---" under[0] holds the units and both lines are passed over.
    // A units line shorter than the header leaves the last units empty, and surplus fields are
    // ignored.
    for (std::size_t c = 0; c < under[0].size() && c < columns_.size(); ++c) {
      columns_[c].unit = under[0][c];
    }
    notes_.push_back("line " + std::to_string(underLines[0]) + ": the columns' units (" +
                     joined(under[0]) + ") and line " + std::to_string(underLines[1]) +
                     ", dashes, under the header line, passed over");
    rewind(after[1].first, after[1].second);
  } else {
    // Neither form: the one or two lines looked at are rows, and reading goes on right after the
    // header line.
    rewind(afterHeader, afterHeaderLine);
  }
  return std::nullopt;
}

// Gathers the comment lines as YAML up to the first other line, the header line. That line was
// scanned with a provisional delimiter, so it is read a second time once the YAML has named the
// right one.
std::optional<TableFailure> DelimitedReader::startEcsv() {
  ecsv_ = true;
  std::string yaml;
  std::optional<TableFailure> failure;
  bool first = true;
  std::uint64_t recordStart = 0;
  std::int64_t recordLine = 1;
  for (;;) {
    keepFrom_ = consumed_;
    recordStart = position();
    recordLine = line_;
    const Step step = nextRecord(failure);
    if (failure) return failure;
    if (step == Step::end) return fileFailure("holds no header line (the names of the columns)");
    if (record_.blank) continue;
    if (!record_.comment) break;
    std::string_view line = trimmedText(record_.fields[0]);
    if (first) {
      if (!line.starts_with("# %ECSV")) {
        return fileFailure("is not an ECSV table (its first line is not '# %ECSV 1.0')");
      }
      first = false;
      continue;
    }
    // Just the '#' and one blank go, as further blanks are the indentation YAML nests by: "#
    // unit: deg" becomes "  unit: deg".
    line.remove_prefix(1);
    if (line.starts_with(' ')) line.remove_prefix(1);
    yaml.append(line);
    yaml += '\n';
  }
  const EcsvHeader header = readEcsvHeader(yaml);
  if (!header.problem.empty()) return fileFailure("is not an ECSV table: " + header.problem);
  // The header line again, now with the delimiter the header names.
  dialect_.delimiter = header.delimiter;
  rewind(recordStart, recordLine);
  if (nextRecord(failure) != Step::record || failure) return failure;
  if (!record_.error.empty()) {
    return fileFailure("line " + std::to_string(record_.line) +
                       " (the header): " + std::string(record_.error));
  }
  std::vector<std::string> names;
  for (const CsvField& field : record_.allFields) names.push_back(fieldText(field));
  std::vector<std::string> declared;
  for (const TableColumn& column : header.columns) declared.push_back(column.name);
  // Names must agree in number and order too, since types and units are tied to fields by position
  // alone.
  if (names != declared) {
    return rowFailure("line", record_.line, {},
                      "the header line's names (" + shownNames(names) +
                          ") are not those of the ECSV header (" + shownNames(declared) + ")");
  }
  headerLine_ = record_.line;
  columns_ = header.columns;
  return std::nullopt;
}

// Cuts the text after line ends, counts each part's lines to learn where the next begins, scans
// the parts at once and joins their rows in order. The text must hold no quote: only then does
// each line feed end a record.
std::optional<TableFailure> DelimitedReader::scanInParts(std::string_view text, TableBatch& batch,
                                                         std::size_t& taken) {
  constexpr std::size_t partBytes = std::size_t{256} << 10;
  constexpr std::size_t mostParts = 64;
  // One part for each whole 256 KB: 1 MB gives 4 parts, 4 MB gives 16, and from 16 MB on it stays
  // at 64.
  const std::size_t partCount = std::clamp<std::size_t>(text.size() / partBytes, 1, mostParts);
  std::vector<std::size_t> starts{0};
  for (std::size_t p = 1; p < partCount; ++p) {
    // The search starts no earlier than the last cut, so a line longer than a part's share makes
    // fewer parts instead of cuts out of order.
    const std::size_t cut = text.find('\n', std::max(starts.back(), text.size() * p / partCount));
    if (cut == std::string_view::npos) break;
    if (cut + 1 > starts.back()) starts.push_back(cut + 1);
  }
  starts.push_back(text.size());
  const std::size_t parts = starts.size() - 1;
  std::vector<std::int64_t> lines(parts + 1, line_);
  // The parts' rows, in room kept from block to block.
  std::vector<TableBatch>& batches = partBatches_;
  // The vector never shrinks, so batches past parts may hold old rows; append is therefore told
  // how many to take.
  if (batches.size() < parts) batches.resize(parts);
  for (std::size_t p = 0; p < parts; ++p) batches[p].clear();
  std::vector<std::size_t> takenOf(parts, 0);
  std::vector<std::int64_t> tooLongAt(parts, 0);
  const auto part = [&](std::size_t p) {
    return text.substr(starts[p], starts[p + 1] - starts[p]);
  };
  parallel_(parts, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const std::string_view piece = part(p);
      lines[p + 1] = std::count(piece.begin(), piece.end(), '\n');
    }
  });
  for (std::size_t p = 0; p < parts; ++p) lines[p + 1] += lines[p];
  // Each part writes only its own elements of batches, takenOf and tooLongAt, so no lock is
  // needed.
  parallel_(parts, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const bool last = p + 1 == parts;
      // Parts before the last end at a line end and count as complete input. The last may break
      // off inside a record, which stays for the next call unless the input has ended.
      CsvScanner scanner(part(p), lines[p], last ? ended_ : true, dialect_);
      CsvRecord record;
      std::size_t before = 0;
      while (scanner.next(record)) {
        // consumed() counts from the start of the part, so the difference is this record's own
        // length.
        if (scanner.consumed() - before > limits_.recordBytes) {
          tooLongAt[p] = record.line;
          break;
        }
        before = scanner.consumed();
        if (record.comment || record.blank) continue;
        appendRecord(batches[p], record, nullTexts_);
      }
      takenOf[p] = scanner.consumed();
      if (last) lines[parts] = scanner.line();
    }
  });
  // Looked through in order, so the earliest overlong record is reported. Zero means none, as
  // lines count from 1.
  for (std::size_t p = 0; p < parts; ++p) {
    if (tooLongAt[p] > 0) return tooLong(tooLongAt[p], false);
  }
  batch.append(batches, parts, parallel_);
  // The parts before the last are taken whole; only the last can leave text over.
  taken = starts[parts - 1] + takenOf[parts - 1];
  line_ = lines[parts];
  return std::nullopt;
}

// An empty batch without a failure is the end of the table; the last rows may come in the same
// call that finds the end.
std::optional<TableFailure> DelimitedReader::next(TableBatch& batch) {
  batch.clear();
  if (done_) return std::nullopt;
  // The rows of the last batch are done with: their text may go.
  text_.erase(0, consumed_);
  dropped_ += consumed_;
  consumed_ = 0;
  std::optional<TableFailure> failure;
  // A block without quotes holds no field that runs past its line: it is
  // cut after line ends and its parts scanned at once.
  while (parallel_ && !ended_ && text_.size() < blockBytes) {
    if ((failure = fill())) return failure;
  }
  // Less than 256 KB would make one part only. ECSV's "" for a missing value needs no care on this
  // path, since the text holds no quote.
  if (parallel_ && text_.find('"') == std::string::npos &&
      text_.size() >= (std::size_t{256} << 10)) {
    std::size_t taken = 0;
    if ((failure = scanInParts(text_, batch, taken))) return failure;
    consumed_ = taken;
    // No rows can come of a text of comments and blank lines; the loop below then goes on from
    // consumed_.
    if (batch.size() > 0) return std::nullopt;
  }
  for (;;) {
    const Step step = scanOne(failure);
    if (failure) return failure;
    if (step == Step::end) {
      done_ = true;
      return input_->checkUnchanged();
    }
    if (step == Step::needMore) {
      // The rows so far go out before more is read, because fill shifts the text they were scanned
      // from.
      if (batch.size() > 0) return std::nullopt;
      if ((failure = fill())) return failure;
      continue;
    }
    if (record_.comment || record_.blank) continue;
    appendRecord(batch, record_, nullTexts_);
    if (ecsv_) {
      // ECSV writes a missing value as "".
      for (std::size_t c = 0; c < batch.cellCount(batch.size() - 1); ++c) {
        const TableCell& cell = batch.cell(batch.size() - 1, c);
        if (cell.quoted && cell.text.empty()) batch.markNull(batch.size() - 1, c);
      }
    }
    if (batch.size() == batchRows) return std::nullopt;
  }
}

}  // namespace

void appendRecord(TableBatch& batch, const CsvRecord& record,
                  const std::vector<std::string>& nullTexts) {
  batch.beginRow(record.line, record.error);
  for (const CsvField& field : record.allFields) {
    TableCell cell;
    // Quotes make a text literal: NULL is a missing value, "NULL" in quotes is the text NULL.
    const bool null = !field.quoted &&
                      (isMissingValue(field.text) || std::find(nullTexts.begin(), nullTexts.end(),
                                                               field.text) != nullTexts.end());
    cell.kind = null ? TableCell::Kind::null : TableCell::Kind::text;
    cell.quoted = field.quoted;
    cell.text = field.text;
    batch.addCell(cell);
  }
}

char delimiterOfLine(std::string_view line) {
  std::array<std::size_t, 3> counts{};  // tabs, commas, semicolons
  bool quoted = false;
  for (const char c : line) {
    // A doubled quote inside a quoted field turns this off and on again, so the state after it is
    // right.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\t') ++counts[0];
    if (c == ',') ++counts[1];
    if (c == ';') ++counts[2];
  }
  constexpr std::array<char, 3> delimiters{'\t', ',', ';'};
  std::size_t best = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) {
    // Strictly more is needed, so the earlier delimiter wins a tie: "a,b;c" counts one comma and
    // one semicolon and gives the comma.
    if (counts[i] > counts[best]) best = i;
  }
  if (counts[best] > 0) return delimiters[best];
  // Blanks at the ends separate nothing: a line with one name, however padded, gives the comma.
  const std::string_view trimmed = trimmedText(line);
  if (trimmed.find_first_of(" \t") != std::string_view::npos) return ' ';
  return ',';
}

bool looksLikeData(std::string_view text) {
  if (isMissingValue(text) || parseDecimal(text)) return true;
  return readRightAscension(text, true).problem == TextProblem::none ||
         readDeclination(text).problem == TextProblem::none;
}

OpenedTable openDelimitedTable(const TableSource& source, std::unique_ptr<InputBytes> input,
                               bool tabs) {
  auto reader = std::make_unique<DelimitedReader>(source, std::move(input));
  // On failure the half-started reader is dropped, and the result holds the failure alone.
  if (auto failure = reader->start(source, tabs)) return {nullptr, failure};
  return {std::move(reader), std::nullopt};
}

}  // namespace vesk
