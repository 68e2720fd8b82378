// The visual report as one self-contained HTML page: inline SVG charts drawn here (no script, no
// external resource), with print styles so it also reads on paper.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report_data.h"

namespace tools {

struct ReportContent {
  std::vector<RankedActor> closeness;
  std::vector<RankedActor> harmonic;
  // Films and co-actors by actor id; empty when the input lists could not be read.
  std::map<std::int32_t, ActorCounts> counts;
  std::string source;  // where the results came from, shown under the title
};

std::string RenderReport(const ReportContent& content);

}  // namespace tools
