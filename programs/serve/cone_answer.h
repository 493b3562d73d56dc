#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "search/star_search.h"
#include "serve/answer_channel.h"
#include "serve/cone_request.h"
#include "tableout/table_writer.h"

// A cone search's answer: the search run and its table written, as it is
// found, into the channel that the connection sends from.

namespace vesk {

// What the table of a cone search holds besides its rows: the columns that
// VERB gives, id, ra and dec carrying the words that the cone search
// protocol asks for (ID_MAIN, POS_EQ_RA_MAIN, POS_EQ_DEC_MAIN); QUERY_STATUS
// OK in the RESOURCE before the TABLE (the answer writes a second one
// after it, OK, OVERFLOW when MAXREC cut the rows or ERROR, as it knows
// only then); the parameters as given, then the query's
// entries as vesk-find writes them (queryMeta), but for the catalogue's
// directory: a client is not told the server's paths.
TableDescription coneTable(const ConeRequest& request);

// The search that a cone request asks for, on threads threads: the rows in
// the catalogue's order unless SORT says otherwise, one more than MAXREC (so
// that the answer knows it was cut), the distances when a column or the
// sort needs them.
SearchRequest coneSearchOf(const ConeRequest& request, int threads);

struct ConeAnswer {
  std::int64_t rows = 0;  // rows written
  bool overflow = false;  // MAXREC cut the rows
  bool failed = false;    // the search failed (the channel says how)
};

// Runs the cone search of request on the catalogue of catalogueDir (its
// vesk.cfg read again) on threads threads, and writes its table in the
// request's format into channel as the rows are found, for the caller to
// finish. When the search fails before the table is committed it fails the
// channel instead: a catalogue that cannot be read with 500 and the words
// vesk-find gives, a zone whose disk is not in (its star file cannot be
// read) with 503 naming the disk, a search cancelled by its time with 500.
// After rows have gone out, a VOTable ends with a second QUERY_STATUS,
// ERROR with the words, and another format is broken off. A search whose
// channel's cancel is set before it starts fails with 503 (it waited too
// long); one whose client has gone stops. Nothing is printed.
ConeAnswer answerCone(const ConeRequest& request, const std::string& catalogueDir, int threads,
                      AnswerChannel& channel);

}  // namespace vesk
