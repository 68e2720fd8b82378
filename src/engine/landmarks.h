// Landmark distances: for every connected component, the distance of each of its actors from one
// actor of it far from the others, its landmark, found by two breadth-first sweeps (the landmark
// is the last actor reached from the component's first actor). In an undirected graph
// d(s, v) >= |d(l, v) - d(l, s)| for any actor l, so these distances bound from below the
// distance between any two actors of a component; on long graphs (paths, chains hanging off a
// core) that bound is close to the truth where a scan has not looked yet. Per component the
// counts and sums of landmark distances up to each distance are kept, so that sums over a
// component of functions of |d(l, v) - d(l, s)| cost a few lookups.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph.h"

namespace actor_centrality {

// The landmark distances of a source's component, as the source sees them.
struct LandmarkView {
  const uint64_t* count_upto = nullptr;  // [j]: actors of the component at landmark distance <= j
  const uint64_t* sum_upto = nullptr;    // [j]: the sum of those actors' landmark distances
  uint64_t depth = 0;                    // the largest landmark distance in the component
  uint64_t offset = 0;                   // the source's own landmark distance

  // Actors of the component whose landmark distance lies in lo..hi.
  uint64_t CountIn(int64_t lo, int64_t hi) const { return Prefix(count_upto, lo, hi); }
  // The sum of those actors' landmark distances.
  uint64_t SumIn(int64_t lo, int64_t hi) const { return Prefix(sum_upto, lo, hi); }
  // The largest |d(l, v) - d(l, s)| over the component: no actor is nearer the source than this
  // bound says, so the scan's last distance is at least this.
  uint64_t Reach() const { return std::max(offset, depth - offset); }

 private:
  uint64_t Prefix(const uint64_t* upto, int64_t lo, int64_t hi) const {
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, static_cast<int64_t>(depth));
    if (lo > hi) return 0;
    return upto[hi] - (lo > 0 ? upto[lo - 1] : 0);
  }
};

class Landmarks {
 public:
  // On the renumbered graph the first sweep is known without running it: it reaches a component's
  // actors in the order of their positions, so the landmark is the component's last position.
  // The sweeps run on up to `threads` threads.
  explicit Landmarks(const LocalGraph& local, unsigned threads = 1);

  LandmarkView ViewOf(DenseIndex actor) const;
  // The number of actors in the actor's component, itself included.
  uint64_t ComponentSize(DenseIndex actor) const { return size_[component_[actor]]; }

 private:
  std::vector<uint32_t> distance_;   // per actor
  std::vector<uint32_t> component_;  // per actor: its component's entry in the arrays below
  // Per entry and one past: its slice of the arrays, which hold at most an entry per actor. The
  // components of one actor share an entry.
  std::vector<uint32_t> slice_begin_;
  std::vector<uint64_t> count_upto_;  // per component, per landmark distance 0..depth
  std::vector<uint64_t> sum_upto_;
  std::vector<uint32_t> size_;  // per entry: its component's actors
};

// One bit per actor in the tables' order, set for the actors alone in their component: a scan from
// one ends at once, so its source is told apart before anything else is read for it.
std::vector<uint64_t> ActorsAlone(const LocalGraph& local, const Landmarks& landmarks,
                                  unsigned threads = 1);

}  // namespace actor_centrality
