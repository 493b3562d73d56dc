#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tablein/table_failure.h"

// The bytes of a table as they come: from a file or standard input ("-"),
// read a block at a time, and expanded on the way when they are
// gzip-compressed (whatever the name says: the first two bytes tell).

namespace vesk {

// How checkUnchanged's failure begins.
inline constexpr std::string_view changedWhileRead = "changed while it was read";

class InputBytes {
 public:
  InputBytes();
  ~InputBytes();
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  // Opens path, "-" for standard input. A failure: "cannot be opened
  // (CAUSE)", "is a directory".
  std::optional<TableFailure> open(const std::string& path);
  // Takes bytes as the table, as though a pipe gave them.
  void openBytes(std::string bytes);

  // Up to size bytes of the table (expanded) into buffer; got is 0 at its
  // end. A failure: "cannot be read (CAUSE)", "is not a whole gzip file".
  std::optional<TableFailure> read(char* buffer, std::size_t size, std::size_t& got);

  // The first bytes of the table (up to size), which the reads that follow
  // give again.
  std::optional<TableFailure> peek(std::size_t size, std::string_view& start);

  // The whole of the rest of the table, when it holds at most limit bytes
  // (expanded); else a failure naming the limit.
  std::optional<TableFailure> readAll(std::uint64_t limit, std::string& bytes);

  // Whether the table is gzip-compressed.
  bool compressed() const;
  // Whether the table is a regular file read as it is (not standard input,
  // not compressed): one that a reader may open by its name again.
  bool plainFile() const;

  // After the end: a regular file whose size or times changed while it was
  // read gives "changed while it was read (N bytes read, M there now)".
  std::optional<TableFailure> checkUnchanged() const;

 private:
  struct Inflater;
  std::optional<TableFailure> readRaw(char* buffer, std::size_t size, std::size_t& got);
  std::optional<TableFailure> readExpanded(char* buffer, std::size_t size, std::size_t& got);

  int fd_ = -1;
  bool owned_ = false;
  bool inMemory_ = false;
  std::string memory_;
  std::size_t memoryAt_ = 0;
  bool regular_ = false;
  struct stat before_ {};
  std::int64_t rawBytes_ = 0;
  std::string rawStart_;  // the first bytes, read to tell whether they are gzip
  std::string peeked_;    // bytes given by peek, given again by read
  std::size_t peekedAt_ = 0;
  std::unique_ptr<Inflater> inflater_;
  bool decided_ = false;  // whether the first bytes were looked at for gzip
};

}  // namespace vesk
