// The data set behind a run, for the report: the three input lists loaded as the program loads
// them, the connected components of the co-appearance graph, and, for one actor at a time, a
// plain breadth-first search giving how many actors lie at each distance and the exact closeness
// and harmonic values that follow from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core.h"

namespace tools {

using actor_centrality::ActorTable;
using actor_centrality::FilmTable;

struct InputLists {
  std::filesystem::path actors, films, relations;
};

struct DataSet {
  ActorTable actors;
  FilmTable films;
  std::uint64_t relations = 0;          // lines linking a listed film to a listed actor
  std::uint64_t dropped_relations = 0;  // readable lines naming an unlisted film or actor
  // Lines the program reports as unreadable, per list: actors, films, relations.
  std::uint64_t unreadable_lines[3] = {0, 0, 0};
};

// Reads the lists by the program's own rules. A list that cannot be opened is an InputError
// (the program would read it as empty, which would make every figure of the report wrong).
DataSet LoadDataSet(const InputLists& lists);

struct Components {
  std::uint64_t count = 0;
  std::uint64_t largest = 0;        // actors in the largest component
  std::uint64_t single_actors = 0;  // components of one actor without any co-actor
};

// Components of the co-appearance graph, counted in actors.
Components ConnectedComponents(const DataSet& data);

struct DistanceProfile {
  // at_distance[d]: actors at distance d from the source; at_distance[0] is the source itself.
  std::vector<std::uint64_t> at_distance;
  std::uint64_t reached = 0;  // the source included
  std::uint64_t distance_sum = 0;
  double closeness = 0;         // (r - 1)^2 / ((|A| - 1) * S), 0 when the actor reaches nobody
  double harmonic = 0;          // the sum over d of at_distance[d] / d
  double average_distance = 0;  // S / (r - 1), 0 when the actor reaches nobody
};

// One complete breadth-first search from the actor `id`, which must be listed.
DistanceProfile ProfileOf(const DataSet& data, std::int32_t id);

// The titles of the distinct films of the actor `id` (listed), by the year that ends a title
// ("Title (1999)"; titles without one come last), then in byte order of the title. A carriage
// return ending a title (a list with CR LF line ends) is left out.
std::vector<std::string> FilmTitlesOf(const DataSet& data, std::int32_t id);

}  // namespace tools
