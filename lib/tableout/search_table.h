#pragma once

#include <memory>
#include <string>

#include "search/star_batch.h"
#include "tableout/table_writer.h"

namespace vesk {

// The rows of a search written as a table, as the search hands them over:
// each batch formatted on the search's threads (prepare) and written in the
// search's order (take). The header that begin writes is held back until the
// first row is written or finish is called, so that a search that fails
// before its first row leaves nothing written.
class SearchTable : public StarSink {
 public:
  // Writes the table in format to out (a VOTable's rows in encoding).
  SearchTable(TableFormat format, TextSink& out,
              VotableEncoding encoding = VotableEncoding::tabledata);
  ~SearchTable() override;
  SearchTable(const SearchTable&) = delete;
  SearchTable& operator=(const SearchTable&) = delete;

  // Begins the table with description: once, before the first batch is
  // prepared (for a search that counts its rows first, from its counted
  // hook, so that the header can say how many there were).
  void begin(const TableDescription& description);
  bool begun() const { return begun_; }
  void prepare(StarBatch& batch) override;
  bool take(StarBatch& batch) override;
  // Ends the table, once, after the last row (the header too when no row
  // came).
  void finish();

 private:
  // out, holding back what is written until released.
  class HeldSink : public TextSink {
   public:
    explicit HeldSink(TextSink& out) : out_(out) {}
    void write(std::string_view text) override;
    std::string filePath() const override { return out_.filePath(); }
    void fail(const std::string& cause) override { out_.fail(cause); }
    void release();

   private:
    TextSink& out_;
    bool holding_ = true;
    std::string held_;
  };

  HeldSink held_;
  std::unique_ptr<TableWriter> writer_;
  bool begun_ = false;
};

}  // namespace vesk
