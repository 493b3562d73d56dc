/*
 * Answers a cross-match over an uploaded target list. It reads the targets, gathers the table's
 * meta, then has runCrossMatch push batches through PairRows into the table, whose writer sends
 * its bytes on through the channel's sink. A failure can be given a status of its own only until
 * the channel is committed; after that it is told inside a VOTable or by breaking the answer off.
 */
#include "serve/xmatch_answer.h"

#include <unistd.h>

#include <memory>

#include "search/catalogue.h"
#include "search/cross_match.h"
#include "serve/channel_sink.h"
#include "serve/serve_options.h"
#include "table/query_meta.h"
#include "tablein/read_targets.h"
#include "tablein/target_table.h"
#include "tableout/cross_match_table.h"
#include "tableout/table_writers.h"

namespace vesk {

namespace {

// The pairs handed on to the table, and whether the client has gone.
class PairRows : public StarSink {
 public:
  PairRows(CrossMatchTable& table, const ChannelSink& sink) : table_(table), sink_(sink) {}
  void prepare(StarBatch& batch) override { table_.prepare(batch); }
  // The batch is counted before the table sees it, so rows() includes one that the table turns
  // down. False, from the table or because the client has gone, tells the search to stop.
  bool take(StarBatch& batch) override {
    rows_ += static_cast<std::int64_t>(batch.size());
    return table_.take(batch) && !sink_.gone();
  }
  std::int64_t rows() const { return rows_; }

 private:
  CrossMatchTable& table_;
  const ChannelSink& sink_;
  std::int64_t rows_ = 0;
};

}  // namespace

ConeAnswer answerXmatch(const XmatchRequest& request, const std::string& targetsPath,
                        const std::string& catalogueDir, int threads, AnswerChannel& channel) {
  ConeAnswer answer;
  const auto failed = [&](int status, const std::string& words) {
    channel.fail(status, words);
    answer.failed = true;
    return answer;
  };
  // Looked at before the catalogue and the list are opened, so a request cancelled while it waited
  // costs no reading.
  if (channel.cancel) {
    return failed(503, "the service is too busy: the search waited too long for a thread");
  }
  Catalogue catalogue;
  if (const SearchStatus opened = catalogue.open(catalogueDir); !opened.ok()) {
    return failed(500, opened.words);
  }
  TargetSource source = request.source;
  source.path = targetsPath;
  TargetRead read = readTargetTable(source);
  if (read.failure) return failed(400, "the target list: " + failureText(*read.failure));
  // Only the table is moved out of read; its notes are still needed for the meta below.
  const TargetTable targets = std::move(*read.table);
  if (targets.size() > mostTargets) {
    return failed(400, "the target list holds more than " + std::to_string(mostTargets) +
                           " targets (split it)");
  }

  QueryFacts facts;
  facts.program = serveName;
  facts.shape = SearchShape::crossMatch;
  facts.magLimit = request.magLimit;
  facts.band = request.band;
  facts.targets = "the request's target list";
  facts.targetsArePath = false;
  facts.raColumn = targets.raColumn;
  facts.decColumn = targets.decColumn;
  facts.nameColumn = request.source.nameColumn;
  facts.radiusDeg = request.source.radiusDeg;
  facts.match = request.match;
  facts.unmatched = request.unmatched;
  // OK is entered before the outcome is known, since the meta goes to the table ahead of the
  // search. A VOTable whose search fails later gets a closing QUERY_STATUS of ERROR as well.
  std::vector<MetaEntry> meta{textEntry("QUERY_STATUS", "STATUS", "OK", "")};
  // What the reading found on its own (a column by its UCD, lines passed
  // over), as vesk-find says it on the error stream.
  for (const std::string& note : read.notes) {
    meta.push_back(textEntry("note", "NOTE", note, "of the target list's reading"));
  }
  for (MetaEntry& entry : queryMeta(facts)) {
    if (entry.name != "catalogue") meta.push_back(std::move(entry));
  }
  meta.push_back(integerEntry("target_count", "NTARGETS", static_cast<std::int64_t>(targets.size()),
                              "the targets read"));

  ChannelSink sink(channel);
  // FITS is gathered in a file and sent only after table.finish(), so the file has to exist before
  // the writer is made.
  if (request.format.table == TableFormat::fits) {
    if (const std::string cause = sink.makeFile(); !cause.empty()) return failed(500, cause);
  }
  const std::unique_ptr<TableWriter> writer = makeTableWriter(request.format.table, sink);
  const std::vector<Column> columns = xmatchColumns(request);
  CrossMatchTable table(targets, columns, std::move(meta), request.format.table, *writer);
  PairRows rows(table, sink);

  CrossMatchRequest match;
  match.magLimit = request.magLimit;
  match.band = request.band;
  match.match = request.match;
  match.unmatched = request.unmatched;
  match.threads = threads;
  std::string missingDisk;
  SearchHooks hooks;
  hooks.cancel = &channel.cancel;
  // Refusing a disk ends the search with diskRefused; missingDisk keeps the words for the answer,
  // as the status code alone does not name the disk.
  hooks.requestDisk = [&](std::int32_t disk, std::int32_t zone) {
    const std::string path = catalogue.starPath(zone);
    if (::access(path.c_str(), R_OK) == 0) return true;
    missingDisk = "disk " + std::to_string(disk) + " is not in (" + path +
                  " cannot be read): the cross-match needs it";
    return false;
  };
  const SearchSummary summary = runCrossMatch(catalogue, targets.targets(), match, rows, hooks);
  // Set before the status is checked, so a failed answer carries its row count too.
  answer.rows = rows.rows();
  if (!summary.status.ok()) {
    answer.failed = true;
    if (sink.gone()) return answer;
    std::string words = summary.status.words;
    int code = 500;
    if (summary.status.failure == SearchFailure::diskRefused) {
      words = missingDisk;
      code = 503;
    } else if (summary.status.failure == SearchFailure::cancelled) {
      words = "the cross-match took longer than the service allows, and was cancelled";
    }
    // Once committed, the status can no longer change. A VOTable can still close with an ERROR
    // entry and end properly; the other formats are cut short so that a partial table does not
    // pass for a whole one.
    if (!channel.committed()) return failed(code, words);
    if (request.format.table == TableFormat::votable) {
      writer->endWith({textEntry("QUERY_STATUS", "STATUS", "ERROR", words)});
      channel.finish();
    } else {
      channel.breakOff();
    }
    return answer;
  }
  table.finish();
  if (request.format.table == TableFormat::fits && sink.failure().empty()) sink.sendFile();
  if (!sink.failure().empty()) return failed(500, sink.failure());
  return answer;
}

}  // namespace vesk
