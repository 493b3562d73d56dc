#include "serve/cone_answer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

#include "search/catalogue.h"
#include "search/star_search.h"
#include "serve/channel_sink.h"
#include "serve/html_table.h"
#include "serve/serve_options.h"
#include "table/query_meta.h"
#include "tableout/table_writers.h"

namespace vesk {

namespace {

// The FITS keywords of the parameters echoed.
const char* echoKeyword(const std::string& name) {
  static constexpr std::pair<std::string_view, const char*> keywords[] = {
      {"RA", "Q_RA"},
      {"DEC", "Q_DEC"},
      {"SR", "Q_SR"},
      {"VERB", "Q_VERB"},
      {"MAXREC", "Q_MAXREC"},
      {"RESPONSEFORMAT", "Q_FORMAT"},
      {"MAG_LIMIT", "Q_MAGLIM"},
      {"BAND", "Q_BAND"},
      {"SORT", "Q_SORT"}};
  for (const auto& [word, keyword] : keywords) {
    if (word == name) return keyword;
  }
  return "Q_OTHER";
}

MetaEntry statusEntry(bool overflow) {
  return textEntry("QUERY_STATUS", "STATUS", overflow ? "OVERFLOW" : "OK",
                   overflow ? "more rows than MAXREC or the service's most" : "");
}

std::string shortest(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string pageTitle(const ConeRequest& request) {
  return "Stars within " + shortest(request.srDeg) + " degrees of RA " + shortest(request.raDeg) +
         ", Dec " + shortest(request.decDeg);
}

// The same search in the other formats, and its chart.
std::string pageLinks(const ConeRequest& request) {
  const std::string cone = "RA=" + shortest(request.raDeg) +
                           "&amp;DEC=" + shortest(request.decDeg) +
                           "&amp;SR=" + shortest(request.srDeg);
  std::string links = "<p class=\"links\">The same as ";
  for (const char* word : {"votable", "csv", "tsv", "ecsv", "fits"}) {
    links +=
        "<a href=\"scs?" + cone + "&amp;VERB=3&amp;RESPONSEFORMAT=" + word + "\">" + word + "</a> ";
  }
  links += "or as a <a href=\"chart?" + cone + "\">finding chart</a>.</p>\n";
  return links;
}

}  // namespace

TableDescription coneTable(const ConeRequest& request) {
  TableDescription table{verbColumns(request.verb)};
  for (const Column column : table.columns) {
    switch (column) {
      case Column::id:
        table.ucds.emplace_back("ID_MAIN");
        break;
      case Column::ra:
        table.ucds.emplace_back("POS_EQ_RA_MAIN");
        break;
      case Column::dec:
        table.ucds.emplace_back("POS_EQ_DEC_MAIN");
        break;
      default:
        table.ucds.emplace_back();
    }
  }
  table.resourceInfo.push_back(statusEntry(false));
  for (const auto& [name, value] : request.echoed) {
    table.meta.push_back(textEntry(name, echoKeyword(name), value, "as the request gave it"));
  }
  QueryFacts facts;
  facts.program = serveName;
  facts.shape = SearchShape::cone;
  facts.raDeg = request.raDeg;
  facts.decDeg = request.decDeg;
  facts.sizeDeg = request.srDeg;
  facts.magLimit = request.magLimit;
  facts.band = request.band;
  facts.sort = request.sort;
  facts.maxRows = request.maxRec;
  for (MetaEntry& entry : queryMeta(facts)) {
    // A client is not told the server's paths.
    if (entry.name != "catalogue") table.meta.push_back(std::move(entry));
  }
  return table;
}

namespace {

// The rows of the search written by the table's writer as the search hands
// them over, at most maxRows of them: the first batch past the most is cut,
// and the search is stopped there.
class ConeRows : public StarSink {
 public:
  ConeRows(TableWriter& writer, const ChannelSink& sink, std::int64_t maxRows)
      : writer_(writer), sink_(sink), maxRows_(maxRows) {}

  void prepare(StarBatch& batch) override { writer_.formatRows(batch, batch.prepared); }

  bool take(StarBatch& batch) override {
    const auto room = static_cast<std::size_t>(maxRows_ - rows_);
    if (batch.size() > room) {
      overflow_ = true;
      cut(batch, room);
      batch.prepared.clear();
      writer_.formatRows(batch, batch.prepared);
    }
    writer_.writeRows(batch.prepared, batch.size());
    rows_ += static_cast<std::int64_t>(batch.size());
    return !overflow_ && !sink_.gone();
  }

  std::int64_t rows() const { return rows_; }
  bool overflow() const { return overflow_; }

 private:
  static void cut(StarBatch& batch, std::size_t size) {
    batch.ids.resize(size);
    batch.ra.resize(size);
    batch.spd.resize(size);
    batch.magWord.resize(size);
    if (!batch.distArcsec.empty()) batch.distArcsec.resize(size);
    if (!batch.paDeg.empty()) batch.paDeg.resize(size);
  }

  TableWriter& writer_;
  const ChannelSink& sink_;
  const std::int64_t maxRows_;
  std::int64_t rows_ = 0;
  bool overflow_ = false;
};

bool hasColumn(const std::vector<Column>& columns, Column column) {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

}  // namespace

SearchRequest coneSearchOf(const ConeRequest& request, int threads) {
  SearchRequest search;
  search.query.raDeg = request.raDeg;
  search.query.raHours = request.raDeg / 15;
  search.query.decDeg = request.decDeg;
  search.query.shape = SearchShape::cone;
  search.query.sizeDeg = request.srDeg;
  search.query.magLimit = request.magLimit;
  search.query.band = request.band;
  search.sort = request.sort;
  // One row past the most tells that there were more.
  search.maxRows = request.maxRec + 1;
  const std::vector<Column> columns = verbColumns(request.verb);
  search.distances = hasColumn(columns, Column::dist) || request.sort == SortKey::distance;
  search.positionAngles = hasColumn(columns, Column::pa);
  search.threads = threads;
  return search;
}

ConeAnswer answerCone(const ConeRequest& request, const std::string& catalogueDir, int threads,
                      AnswerChannel& channel) {
  ConeAnswer answer;
  const auto failed = [&](int status, const std::string& words) {
    channel.fail(status, words);
    answer.failed = true;
    return answer;
  };
  if (channel.cancel) {
    return failed(503, "the service is too busy: the search waited too long for a thread");
  }
  // vesk.cfg is read again for each search, so that a catalogue replaced
  // under the service is taken up by the next search.
  Catalogue catalogue;
  if (!request.metadataOnly()) {
    if (const SearchStatus opened = catalogue.open(catalogueDir); !opened.ok()) {
      return failed(500, opened.words);
    }
  }
  ChannelSink sink(channel);
  if (request.format.table == TableFormat::fits && !request.format.page) {
    if (const std::string cause = sink.makeFile(); !cause.empty()) return failed(500, cause);
  }
  const std::unique_ptr<TableWriter> writer =
      request.format.page
          ? std::make_unique<HtmlTable>(sink, pageTitle(request), pageLinks(request))
          : makeTableWriter(
                request.format.table, sink,
                request.format.binary2 ? VotableEncoding::binary2 : VotableEncoding::tabledata);
  writer->begin(coneTable(request));
  ConeRows rows(*writer, sink, request.maxRec);
  if (!request.metadataOnly()) {
    std::string missingDisk;
    SearchHooks hooks;
    hooks.cancel = &channel.cancel;
    // A disk is never asked for: the service has no one to ask. A zone's
    // disk is in when its star file can be read.
    hooks.requestDisk = [&](std::int32_t disk, std::int32_t zone) {
      const std::string path = catalogue.starPath(zone);
      if (::access(path.c_str(), R_OK) == 0) return true;
      missingDisk = "disk " + std::to_string(disk) + " is not in (" + path +
                    " cannot be read): the search needs it";
      return false;
    };
    const SearchSummary summary = runSearch(catalogue, coneSearchOf(request, threads), rows, hooks);
    answer.rows = rows.rows();
    answer.overflow = rows.overflow();
    const SearchStatus& status = summary.status;
    if (!status.ok() && !(status.failure == SearchFailure::stopped && rows.overflow())) {
      if (sink.gone()) {
        answer.failed = true;
        return answer;  // the client has gone: nobody to tell
      }
      std::string words = status.words;
      int code = 500;
      if (status.failure == SearchFailure::diskRefused) {
        words = missingDisk;
        code = 503;
      } else if (status.failure == SearchFailure::cancelled) {
        words = "the search took longer than the service allows, and was cancelled";
      }
      if (!channel.committed()) return failed(code, words);
      // Rows have gone out: the table tells the failure at its end where
      // it can, and is cut short where it cannot.
      if (request.format.table == TableFormat::votable && !request.format.page) {
        writer->endWith({textEntry("QUERY_STATUS", "STATUS", "ERROR", words)});
        channel.finish();
      } else {
        channel.breakOff();
      }
      answer.failed = true;
      return answer;
    }
  }
  // The status before the TABLE went out with the first rows: the one
  // after it says how the search ended.
  writer->endWith({statusEntry(answer.overflow)});
  if (request.format.table == TableFormat::fits && sink.failure().empty()) sink.sendFile();
  if (!sink.failure().empty()) return failed(500, sink.failure());
  return answer;
}

}  // namespace vesk
