// The ranks of the report's two lists, by exact value. The result files print six significant
// digits, so different values often print alike; the report tells those apart by the exact values
// that follow from each actor's breadth-first search, compared as fractions without rounding.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "report_data.h"
#include "report_graph.h"
#include "scores.h"

namespace tools {

using actor_centrality::Measure;

// The ids of the entries of `ranking` whose value, as printed, another entry shares: those whose
// exact values decide their ranks.
std::vector<std::int32_t> TiedIds(const std::vector<RankedActor>& ranking);

// Gives `ranking` competition ranks by exact value, then puts it in the order of the ranks
// (entries of one rank stay in the file's order). An entry ranks after every entry with a higher
// value in the file and, among entries with the same value there, after every one with a higher
// exact value, computed from its search in `profiles`; an entry without a search keeps its tie.
void RankByExactValues(std::vector<RankedActor>& ranking, Measure measure,
                       const std::map<std::int32_t, DistanceProfile>& profiles);

// The exact comparison of two actors' values of `measure` in one data set: negative, zero or
// positive as `a`'s value is lower than, equal to or higher than `b`'s.
int CompareExactly(Measure measure, const DistanceProfile& a, const DistanceProfile& b);

}  // namespace tools
