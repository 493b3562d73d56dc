/*
 * Reads a delimited list of targets, from a file or standard input, into a TargetList.
 * readCsvTargets fills a buffer block by block and scans it for records; CsvTargets takes the
 * first record that is not blank as the header and later ones as targets. An unfinished record
 * stays in the buffer until the next block completes it. Faults of the whole file go to
 * targetFileFailed, those of a single row to the collector.
 */
#include "target_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "csv_star.h"
#include "target_rows.h"

namespace vesk {

namespace {

// Bytes read at a time: memory holds one block (and a record that runs past
// it), whatever the size of the list.
constexpr std::size_t blockBytes = std::size_t{4} << 20;

// Reads errno, so call it directly after the call that failed, before another can change it.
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
    // Opening a directory for reading succeeds and only the read would fail, so it is caught here
    // with a plainer message.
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

  // A short count is normal, from a pipe for instance; only 0 means the end of the input. An
  // interrupted call is repeated.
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

// The records after the header, one target each.
class CsvTargets {
 public:
  explicit CsvTargets(const TargetSource& source) : source_(source) {}

  void take(const CsvRecord& record) {
    if (record.blank) return;
    const std::string place = "line " + std::to_string(record.line);
    if (!collector_) {
      if (!record.error.empty()) {
        targetFileFailed(source_, place + " (the header): " + std::string(record.error));
      }
      std::vector<std::string> names;
      for (const CsvField& field : record.allFields) names.push_back(fieldText(field));
      collector_.emplace(source_, names, place);
      return;
    }
    if (!record.error.empty()) return collector_->bad(place, "", record.error);
    // Reports a missing cell itself, so callers just return, and a row is reported for its first
    // missing cell only. With 3 fields, column 3 is missing, since columns count from 0.
    const auto cell = [&](std::size_t column) -> std::optional<std::string> {
      if (column >= record.allFields.size()) {
        const std::size_t fields = record.allFields.size();
        collector_->bad(place, collector_->columnName(column),
                        "is missing (the line has " + std::to_string(fields) +
                            (fields == 1 ? " field)" : " fields)"));
        return std::nullopt;
      }
      return fieldText(record.allFields[column]);
    };
    const std::optional<std::string> ra = cell(collector_->raColumn());
    if (!ra) return;
    const std::optional<std::string> dec = cell(collector_->decColumn());
    if (!dec) return;
    // A list without a name column gives empty names, but where the column exists a row too short
    // to reach it is reported as bad.
    std::optional<std::string> name;
    if (collector_->nameColumn() != noColumn) {
      name = cell(collector_->nameColumn());
      if (!name) return;
    }
    TargetValue radius;
    if (collector_->radiusColumn() != noColumn) {
      const std::optional<std::string> text = cell(collector_->radiusColumn());
      if (!text) return;
      radius = targetRadius(*text);
    }
    collector_->add(place, targetRa(*ra), targetDec(*dec), radius, name.value_or(std::string()));
  }

  TargetList finish() {
    if (!collector_) targetFileFailed(source_, "holds no header line (the names of the columns)");
    return collector_->take();
  }

 private:
  const TargetSource& source_;
  std::optional<TargetCollector> collector_;
};

}  // namespace

TargetList readCsvTargets(const TargetSource& source) {
  const InputFile input(source);
  const CsvDialect dialect{source.format == TargetFormat::tsv ? '\t' : ',', true};
  CsvTargets targets(source);
  std::string text;
  std::int64_t line = 1;
  CsvRecord record;
  // The loop ends on an empty read, not a short one, and that last pass scans what is left with
  // ended set, so a final record without a line end is still taken. Each pass makes a new scanner,
  // because resizing can move the text, and starts it at the line reached so far.
  for (bool ended = false; !ended;) {
    const std::size_t kept = text.size();
    text.resize(kept + blockBytes);
    const std::size_t got = input.read(text.data() + kept, blockBytes);
    text.resize(kept + got);
    ended = got == 0;
    CsvScanner scanner(text, line, ended, dialect);
    while (scanner.next(record)) targets.take(record);
    line = scanner.line();
    text.erase(0, scanner.consumed());
  }
  return targets.finish();
}

}  // namespace vesk
