/*
 * Passes a search's batches to a table writer through a sink that keeps the header in memory until
 * the first take, or finish, releases it.
 */
#include "tableout/search_table.h"

#include "tableout/table_writers.h"

namespace vesk {

void SearchTable::HeldSink::write(std::string_view text) {
  if (holding_) {
    held_ += text;
  } else {
    out_.write(text);
  }
}

void SearchTable::HeldSink::release() {
  if (!holding_) return;
  holding_ = false;
  out_.write(held_);
  held_.clear();
  // clear alone may keep the capacity; nothing is added to held_ after this, so its memory is
  // asked back.
  held_.shrink_to_fit();
}

// held_ is declared before writer_, so it is already built when the writer receives it.
SearchTable::SearchTable(TableFormat format, TextSink& out, VotableEncoding encoding)
    : held_(out), writer_(makeTableWriter(format, held_, encoding)) {}

void SearchTable::begin(const TableDescription& description) {
  begun_ = true;
  writer_->begin(description);
}

SearchTable::~SearchTable() = default;

void SearchTable::prepare(StarBatch& batch) {
  writer_->formatRows(batch, batch.prepared);
}

bool SearchTable::take(StarBatch& batch) {
  held_.release();
  writer_->writeRows(batch.prepared, batch.size());
  return true;
}

void SearchTable::finish() {
  held_.release();
  writer_->end();
}

}  // namespace vesk
