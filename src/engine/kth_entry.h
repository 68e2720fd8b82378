// The k-th entry of a ranking's list as the scans test against it, and the threshold a scan's
// bounds are compared with.
#pragma once

#include <cmath>
#include <limits>

#include "core.h"
#include "ranking_list.h"
#include "scores.h"

namespace actor_centrality {

// The k-th entry of a ranking's list as the scans read it: its score and its actor's position in
// the tables' dense order, which is ascending id order, so positions compare like ids. The lists
// order equal scores by id, lower first. While the list is not full: the score that no bound fails
// against (+inf for closeness, -inf for harmonic) at kAfterEverySource.
struct KthEntry {
  double score;
  DenseIndex source;
};
inline constexpr DenseIndex kAfterEverySource = std::numeric_limits<DenseIndex>::max();

// What the bounds of the scan of `source` are compared with, as they were with the k-th score, so
// that a bound equal to it abandons the scan: the k-th score itself when `source` ranks after the
// k-th entry among equal scores (a larger id); else the k-th score moved one unit in the last place
// towards worse (up for closeness's stored scores, down for harmonic), so that only a bound
// strictly worse than the k-th score abandons the scan of an actor that would rank before the k-th
// entry with an equal score. The k-th entry only gets better (a better score, or an equal score at
// a lower id), and this value with it, for every source: the decisions rely on that as they did on
// the k-th score.
inline double AbandonThreshold(Measure measure, const KthEntry& kth, DenseIndex source) {
  if (source > kth.source) return kth.score;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return std::nextafter(kth.score, measure == Measure::kCloseness ? kInfinity : -kInfinity);
}

// True when a scan of `source` scoring `score` ranks after the k-th entry `kth` in the lists'
// order: a worse score, or an equal one at a larger position.
inline bool RanksAfterKth(Measure measure, double score, DenseIndex source, const KthEntry& kth) {
  return score != kth.score ? RanksAfter(measure, score, kth.score) : source > kth.source;
}

}  // namespace actor_centrality
