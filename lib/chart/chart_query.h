#pragma once

#include <string>

#include "chart/chart_settings.h"
#include "search/search_query.h"

namespace vesk {

// What a chart shows: the query's field and stars drawn as the chart's
// settings ask, and the catalogue's directory for its subtitle.
struct ChartQuery : SearchQuery {
  ChartSettings settings;
  std::string catalogueDir;
  std::string creator;  // the program and its version, for the PDF's metadata
};

}  // namespace vesk
