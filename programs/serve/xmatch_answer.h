#pragma once

#include <string>

#include "serve/answer_channel.h"
#include "serve/cone_answer.h"
#include "serve/xmatch_request.h"

namespace vesk {

// Runs the cross-match of request: the targets read from targetsPath (the
// service's own scratch file of the uploaded list, as request's source
// says), matched against the catalogue of catalogueDir on threads threads,
// and the table written into channel as the pairs come, for the caller to
// finish (vesk-find's columns of a cross-match, its meta without the
// server's paths, QUERY_STATUS and what the reading noted among the
// table's INFO elements). A list that cannot be read fails the channel with
// 400 and the words vesk-find gives, naming "the target list" for the file
// ("the target list: line 7, column dec: ..."); the catalogue's failures,
// a disk that is not in, the time limit and a client that goes as for a
// cone. Nothing is printed.
ConeAnswer answerXmatch(const XmatchRequest& request, const std::string& targetsPath,
                        const std::string& catalogueDir, int threads, AnswerChannel& channel);

}  // namespace vesk
