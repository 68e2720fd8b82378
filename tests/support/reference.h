// Plain serial versions of the rankings' scans, kept as verifiers for tests: one complete
// breadth-first search per actor with no pruning and the best-k list it gives, and one plain scan
// that tests its bound at every entry it removes, as the rankings' decisions must agree with.
#pragma once

#include <cstdint>
#include <vector>

#include "core.h"
#include "graph.h"
#include "kth_entry.h"
#include "ranking_list.h"
#include "scan_graph.h"
#include "scores.h"

namespace actor_centrality {

// Every actor's scores from a complete scan, with the same arithmetic as the ranking, indexed by
// dense actor position.
struct ReferenceScore {
  double closeness_stored;
  double harmonic;
};
std::vector<ReferenceScore> ReferenceScores(const ActorTable& actors, const FilmTable& films);

// One complete scan at a time over `graph` (which must outlive it), with the same arithmetic as
// the ranking; its memory is reused from scan to scan, so one object serves one thread.
class PlainScan {
 public:
  explicit PlainScan(const GraphView& graph);
  // The scores of the actor at position `source`.
  ReferenceScore From(DenseIndex source);

 private:
  const GraphView& graph_;
  std::vector<int64_t> actor_distance_;  // -1: not reached
  std::vector<char> film_seen_;
  std::vector<DenseIndex> order_;  // the actors reached, by distance
};

// The best k of the actors with a non-negative id by `scores`, best first, equal scores by id,
// lower first: the list a ranking must return.
RankingList ReferenceList(Measure measure, const ActorTable& actors,
                          const std::vector<ReferenceScore>& scores, uint64_t k);

// True when a plain scan from `source` that removes its entries one at a time and tests the
// measure's bound at each (against a fixed k-th entry `kth` of a full list) abandons the scan: at
// a bound worse than the k-th score, or equal to it when `source` comes after the k-th entry's
// actor (a larger position, that is a larger id). The harmonic bound is
// h + (q + 1) / d + (N - c - q - 1) / (d + 1), which counts the entry under test at 1/d.
bool PlainScanAbandons(Measure measure, const GraphView& graph, DenseIndex source,
                       const KthEntry& kth);

}  // namespace actor_centrality
