#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/choices.h"
#include "search/star_batch.h"
#include "table/star_columns.h"
#include "table/table_meta.h"

// A table format: one writer per format, all fed the same way, so that a
// new format is one more writer.

namespace vesk {

enum class TableFormat { text, csv, tsv, ecsv, votable, fits };

// The formats by their --format words, and by the extensions of an output
// file's name (in any case); a name without an extension is the text table.
inline constexpr Choice<TableFormat> tableFormatWords[] = {
    {"text", TableFormat::text}, {"csv", TableFormat::csv},         {"tsv", TableFormat::tsv},
    {"ecsv", TableFormat::ecsv}, {"votable", TableFormat::votable}, {"fits", TableFormat::fits}};
inline constexpr Choice<TableFormat> tableFormatExtensions[] = {
    {"txt", TableFormat::text},    {"csv", TableFormat::csv},     {"tsv", TableFormat::tsv},
    {"ecsv", TableFormat::ecsv},   {"vot", TableFormat::votable}, {"votable", TableFormat::votable},
    {"xml", TableFormat::votable}, {"fits", TableFormat::fits},   {"fit", TableFormat::fits},
    {"fts", TableFormat::fits}};

// How a VOTable holds its rows, by the words of --votable-encoding:
// TABLEDATA (XML elements) or BINARY2 (base64 of the binary values, for
// large tables).
enum class VotableEncoding { tabledata, binary2 };
inline constexpr Choice<VotableEncoding> votableEncodingWords[] = {
    {"tabledata", VotableEncoding::tabledata}, {"binary2", VotableEncoding::binary2}};

// The format of a --format word, if it is one.
std::optional<TableFormat> formatNamed(std::string_view name);
// The format that an output file name's extension asks for, else text.
TableFormat formatOfFileName(std::string_view fileName);
// Whether the format carries the table's meta entries (ECSV, VOTable, FITS).
bool carriesMeta(TableFormat format);
// Whether the format can be written only into a regular file (FITS: its
// library writes the file by name and goes back to complete its headers).
bool needsRegularFile(TableFormat format);

// Where a writer's bytes go. A sink keeps its own errors: a writer never
// looks at them.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
  // For a writer that must write its file by name (FITS): the regular file
  // that receives the table, which exists and is empty when the first row
  // is yet to come; empty when the bytes go to a stream, a device or a FIFO.
  // Such a writer writes the file itself and nothing through write.
  virtual std::string filePath() const { return {}; }
  // Such a writer's failure, in words ("cannot be written (...)"): the sink
  // then reports it in place of success.
  virtual void fail(const std::string& cause) { (void)cause; }
};

// What a table holds besides its rows.
struct TableDescription {
  std::vector<Column> columns;       // in the order written
  std::vector<MetaEntry> meta = {};  // in the order written; only some formats write them
  // For each column, the widest value its rows hold when that is known
  // only from the rows (a target's name), else 0; empty: 0 for every
  // column. A column's own width holds all the same.
  std::vector<std::size_t> widths = {};
  // VOTable only: for each column, the UCD written in place of its own (an
  // empty one: its own), for a protocol that asks for other words; empty:
  // every column's own.
  std::vector<std::string> ucds = {};
  // VOTable only: INFO elements of the RESOURCE before its TABLE (a
  // service's QUERY_STATUS), each as its name, value and comment.
  std::vector<MetaEntry> resourceInfo = {};
  // For each column, what is written of it (a target list's own columns,
  // Column::listed, have no other description); empty: columnInfo of each.
  // Its texts must outlive the writing of the table.
  std::vector<ColumnInfo> infos = {};

  // What is written of column i.
  const ColumnInfo& info(std::size_t i) const {
    return infos.empty() ? columnInfo(columns[i]) : infos[i];
  }
};

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Once, before the first row.
  virtual void begin(const TableDescription& table) = 0;
  // One row: a cell for each column of the table, in its order.
  virtual void row(const std::vector<Cell>& cells) = 0;
  // Once, after the last row (also when there was none).
  virtual void end() = 0;
  // In place of end, for a table whose status changed while its rows were
  // written: a VOTable writes trailer as INFO elements of its RESOURCE after
  // the TABLE; the other formats, which have no place for them, end as end
  // does.
  virtual void endWith(const std::vector<MetaEntry>& trailer) {
    (void)trailer;
    end();
  }

  // The rows of a search's batch (a star's own columns only), in two steps,
  // so that rows are formatted on many threads and written in order: after
  // begin, formatRows appends the batch's rows to out as row would write
  // them with cellOf's cells (it may be called for several batches at once,
  // from any thread), and writeRows then writes the rows so formatted, batch
  // after batch in the table's order. dist and pa come from the batch's
  // columns, which must be there when the table has them.
  virtual void formatRows(const StarBatch& batch, std::string& out) const = 0;
  virtual void writeRows(std::string_view formatted, std::size_t rowCount) = 0;

  // Whether what row writes for a row depends on that row alone, so that a
  // batch's rows may be written by a writer of their own (begun as this one)
  // and its bytes handed on to this one's sink. Not for a FITS file (its
  // rows go into its file) or a BINARY2 VOTable (one base64 stream).
  virtual bool rowsStandAlone() const { return true; }
};

// A thread's own room for the rows that formatRows makes, at least bytes
// long: valid until the thread's next call.
char* rowRoom(std::size_t bytes);

}  // namespace vesk
