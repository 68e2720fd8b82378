// The rows that the front ends (actor-rank's formats and the Python module's records) make of a
// ranking: one per ranked actor, with the same fields everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actor_centrality.h"

namespace actor_rank {

struct Row {
  std::string_view measure;  // "closeness" or "harmonic"
  std::uint64_t rank;        // 1-based place in the ranking
  std::int32_t id;
  std::string_view name;  // without the carriage return of a list with CR LF line ends
  double score;
  std::uint64_t reach;                     // actors reached, itself included
  std::optional<double> average_distance;  // to the others reached; none when it reaches none
  bool tied_with_kth;                      // its score equals the k-th score
};

// The column names, in order.
inline constexpr std::string_view kColumns[] = {
    "measure", "rank", "id", "name", "score", "reach", "average_distance", "tied_with_kth"};

// The rows of one ranking, best first; they point into `ranking`.
std::vector<Row> RowsOf(std::string_view measure, const actor_centrality::Ranking& ranking);

// The rows of every ranking of `result`: closeness first, then harmonic.
std::vector<Row> RowsOf(const actor_centrality::RankResult& result);

// The shortest decimal text that reads back to the same double ("0.1", "1422121.5", "1e-07").
std::string ShortestText(double value);

}  // namespace actor_rank
