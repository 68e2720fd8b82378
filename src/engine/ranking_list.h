// The ranked list that the rankings fill and the results write and print: scored actors, best
// first, in the order of each measure.
#pragma once

#include <cstdint>
#include <vector>

#include "scores.h"

namespace actor_centrality {

struct ScoredActor {
  int32_t id;
  double score;
  // What the score was computed from: the actors the complete scan reached (itself included) and
  // their distances' sum. Zero where only the score is known (a list received from elsewhere).
  uint64_t reached = 0;
  uint64_t distance_sum = 0;
};

// Best first: closeness holds the stored score (|A| - 1) * S / (r - 1)^2 ascending, +inf for an
// actor who reaches nobody; harmonic holds the harmonic score descending. Equal scores are ordered
// by id, lower first, so a list of the best k holds the lowest ids among the actors tied at its
// k-th score.
using RankingList = std::vector<ScoredActor>;

// True when `score` ranks strictly after `other` in the measure's order of scores.
inline bool RanksAfter(Measure measure, double score, double other) {
  return measure == Measure::kCloseness ? score > other : score < other;
}

// True when `entry` ranks strictly after `other` in the lists' order: a worse score, or an equal
// score and a larger id.
inline bool RanksAfter(Measure measure, const ScoredActor& entry, const ScoredActor& other) {
  if (entry.score != other.score) return RanksAfter(measure, entry.score, other.score);
  return entry.id > other.id;
}

}  // namespace actor_centrality
