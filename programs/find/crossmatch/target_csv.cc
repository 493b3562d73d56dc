#include "find/crossmatch/target_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "csv/csv_scan.h"
#include "find/crossmatch/target_rows.h"
#include "search/parallel_for.h"

namespace vesk {

namespace {

// Bytes read at a time: memory holds one block (and a record that runs past
// it), whatever the size of the list.
constexpr std::size_t blockBytes = std::size_t{4} << 20;

std::string systemCause(const char* what) {
  return std::string(what) + " (" + std::strerror(errno) + ")";
}

// The file, or standard input for "-", closed however the reading ends.
class InputFile {
 public:
  explicit InputFile(const TargetSource& source) : source_(source) {
    if (source.path == "-") {
      fd_ = STDIN_FILENO;
      return;
    }
    fd_ = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) targetFileFailed(source, systemCause("cannot be opened"));
    owned_ = true;
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
      targetFileFailed(source, "is a directory");
    }
  }
  ~InputFile() {
    if (owned_) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t read(char* buffer, std::size_t size) const {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) targetFileFailed(source_, systemCause("cannot be read"));
    }
  }

 private:
  const TargetSource& source_;
  int fd_ = -1;
  bool owned_ = false;
};

// The cells of a record that a target is made of, as found in the text.
struct RowCells {
  std::int64_t line;
  std::string_view error;  // a record that is not well-formed
  std::size_t fieldCount;
  std::array<CsvField, 4> cells;  // ra, dec, radius, name; missing past fieldCount
};

// Their values, worked out away from the text's reading.
struct RowValues {
  TargetValue ra;
  TargetValue dec;
  TargetValue radius;
};

// The records after the header, one target each: held as they come, then
// their values worked out on several threads at once and taken in order.
class CsvTargets {
 public:
  CsvTargets(const TargetSource& source, int threads) : source_(source), threads_(threads) {}

  // A record of the text; its cells stay valid until flush.
  void take(const CsvRecord& record) {
    if (record.blank) return;
    if (!collector_) return readHeader(record);
    rows_.push_back(cellsOf(record));
    if (rows_.size() == rowsAtOnce) flush();
  }

  bool haveHeader() const { return collector_.has_value(); }

  // The records after the header, once it is known: the cells of each.
  RowCells cellsOf(const CsvRecord& record) const {
    RowCells row{record.line, record.error, record.allFields.size(), {}};
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] < row.fieldCount) row.cells[c] = record.allFields[columns_[c]];
    }
    return row;
  }

  // Rows scanned elsewhere, in the order of the list; their cells stay
  // valid until flush.
  void takeRows(std::vector<RowCells>& rows) {
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    rows.clear();
  }

  // Works out the held rows' values and takes them into the list.
  void flush() {
    values_.resize(rows_.size());
    const bool radii = collector_ && collector_->radiusColumn() != noColumn;
    parallelFor(threads_, rows_.size(), 4096, [&](std::size_t begin, std::size_t end) {
      std::string scratch;
      for (std::size_t i = begin; i < end; ++i) {
        const RowCells& row = rows_[i];
        RowValues& values = values_[i];
        values.ra = targetRa(textOf(row.cells[0], scratch));
        values.dec = targetDec(textOf(row.cells[1], scratch));
        if (radii) values.radius = targetRadius(textOf(row.cells[2], scratch));
      }
    });
    for (std::size_t i = 0; i < rows_.size(); ++i) add(rows_[i], values_[i]);
    rows_.clear();
  }

  TargetList finish() {
    flush();
    if (!collector_) targetFileFailed(source_, "holds no header line (the names of the columns)");
    return collector_->take();
  }

 private:
  static constexpr std::size_t rowsAtOnce = 65536;

  static std::string_view textOf(const CsvField& field, std::string& scratch) {
    if (!field.quoted) return field.text;
    scratch = fieldText(field);
    return scratch;
  }

  void readHeader(const CsvRecord& record) {
    const std::string where = "line " + std::to_string(record.line);
    if (!record.error.empty()) {
      targetFileFailed(source_, where + " (the header): " + std::string(record.error));
    }
    std::vector<std::string> names;
    for (const CsvField& field : record.allFields) names.push_back(fieldText(field));
    collector_.emplace(source_, names, where, "line");
    columns_ = {collector_->raColumn(), collector_->decColumn(), collector_->radiusColumn(),
                collector_->nameColumn()};
  }

  void add(const RowCells& row, const RowValues& values) {
    if (!row.error.empty()) return collector_->bad(row.line, "", row.error);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] != noColumn && columns_[c] >= row.fieldCount) {
        return collector_->bad(row.line, collector_->columnName(columns_[c]),
                               "is missing (the line has " + std::to_string(row.fieldCount) +
                                   (row.fieldCount == 1 ? " field)" : " fields)"));
      }
    }
    std::string name;
    if (columns_[3] != noColumn) name = fieldText(row.cells[3]);
    collector_->add(row.line, values.ra, values.dec, values.radius, name);
  }

  const TargetSource& source_;
  int threads_;
  std::optional<TargetCollector> collector_;
  std::array<std::size_t, 4> columns_{};  // ra, dec, radius, name
  std::vector<RowCells> rows_;
  std::vector<RowValues> values_;
};

// A text without a quote holds no field that runs past its line: cut after
// line ends, its parts hold whole records and are scanned on several threads
// at once, each from its own first line. Gives the bytes of text taken and
// sets line to where the rest begins, as a scanner of the whole text would.
std::size_t scanInParts(std::string_view text, std::int64_t& line, bool ended,
                        const CsvDialect& dialect, int threads, CsvTargets& targets,
                        std::vector<std::vector<RowCells>>& rows) {
  const std::size_t partCount = std::clamp<std::size_t>(
      text.size() / (std::size_t{256} << 10), 1, static_cast<std::size_t>(std::max(threads, 1)));
  std::vector<std::size_t> starts{0};
  for (std::size_t p = 1; p < partCount; ++p) {
    const std::size_t cut = text.find('\n', std::max(starts.back(), text.size() * p / partCount));
    if (cut == std::string_view::npos) break;
    if (cut + 1 > starts.back()) starts.push_back(cut + 1);
  }
  starts.push_back(text.size());
  const std::size_t parts = starts.size() - 1;
  std::vector<std::int64_t> lines(parts + 1, line);
  if (rows.size() < parts) rows.resize(parts);
  std::vector<std::size_t> taken(parts, 0);
  parallelFor(threads, parts, 1, [&](std::size_t p, std::size_t) {
    const std::string_view part = text.substr(starts[p], starts[p + 1] - starts[p]);
    // Lines are counted again from the first line of the part, once the
    // parts before have been counted: the count is only of line ends.
    lines[p + 1] = std::count(part.begin(), part.end(), '\n');
  });
  for (std::size_t p = 0; p < parts; ++p) lines[p + 1] += lines[p];
  parallelFor(threads, parts, 1, [&](std::size_t p, std::size_t) {
    const std::string_view part = text.substr(starts[p], starts[p + 1] - starts[p]);
    const bool last = p + 1 == parts;
    CsvScanner scanner(part, lines[p], last ? ended : true, dialect);
    CsvRecord record;
    while (scanner.next(record)) {
      if (!record.blank) rows[p].push_back(targets.cellsOf(record));
    }
    taken[p] = scanner.consumed();
    if (last) lines[parts] = scanner.line();
  });
  for (std::size_t p = 0; p < parts; ++p) targets.takeRows(rows[p]);
  line = lines[parts];
  return starts[parts - 1] + taken[parts - 1];
}

}  // namespace

TargetList readCsvTargets(const TargetSource& source, int threads) {
  const InputFile input(source);
  const CsvDialect dialect{source.format == TargetFormat::tsv ? '\t' : ',', true};
  CsvTargets targets(source, threads);
  std::string text;
  std::int64_t line = 1;
  CsvRecord record;
  std::vector<std::vector<RowCells>> partRows;
  for (bool ended = false; !ended;) {
    const std::size_t kept = text.size();
    text.resize(kept + blockBytes);
    const std::size_t got = input.read(text.data() + kept, blockBytes);
    text.resize(kept + got);
    ended = got == 0;
    CsvScanner scanner(text, line, ended, dialect);
    while (!targets.haveHeader() && scanner.next(record)) targets.take(record);
    std::size_t consumed = scanner.consumed();
    line = scanner.line();
    const std::string_view rest = std::string_view(text).substr(consumed);
    if (targets.haveHeader() && rest.find('"') == std::string_view::npos) {
      consumed += scanInParts(rest, line, ended, dialect, threads, targets, partRows);
    } else {
      while (scanner.next(record)) targets.take(record);
      consumed = scanner.consumed();
      line = scanner.line();
    }
    targets.flush();
    text.erase(0, consumed);
  }
  return targets.finish();
}

}  // namespace vesk
