// The visual report as one self-contained HTML page: inline SVG charts drawn here (no script, no
// external resource), with print styles so it also reads on paper.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report_data.h"
#include "report_graph.h"

namespace tools {

// The places of each list shown in its table, with distances and films; ties at the last place
// are shown too.
inline constexpr std::size_t kTopTable = 10;

// The figures of the data set shown at the top of the page.
struct DataSetSummary {
  std::uint64_t actors = 0;
  std::uint64_t films = 0;
  std::uint64_t relations = 0;
  std::uint64_t dropped_relations = 0;
  std::uint64_t unreadable_lines = 0;
  Components components;
};

// What the page tells about an actor of either top 10, from the input lists.
struct TopActor {
  DistanceProfile profile;
  std::vector<std::string> films;  // titles, as listed
};

struct ReportContent {
  std::vector<RankedActor> closeness;
  std::vector<RankedActor> harmonic;
  std::string source;                           // the result files' directory, as shown
  std::string results_written;                  // when the result files were last written, as shown
  std::array<std::string, 3> input_paths;       // actor, film and relation list, as shown
  std::optional<DataSetSummary> data_set;       // empty when the lists could not be read
  std::string lists_problem;                    // why they could not
  bool lists_changed_later = false;             // a list is newer than the result files
  std::map<std::int32_t, TopActor> top_actors;  // by id
};

std::string RenderReport(const ReportContent& content);

}  // namespace tools
