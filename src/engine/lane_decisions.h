// The state of one scan in its lane, and the decisions taken for a lane at each step (complete,
// abandon, or go on), which are those of one plain scan per source (docs/pruning.md).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core.h"
#include "landmarks.h"
#include "reach_caps.h"
#include "scores.h"

namespace actor_centrality {

// Distance sums bounded from below can exceed 64 bits on huge long graphs; they are formed wide.
__extension__ typedef unsigned __int128 WideSum;

// One scan in its lane. d is the distance of the last level found; a plain scan has removed every
// entry up to distance d - 1 and holds the entries of distance d in its queue.
struct Lane {
  DenseIndex source;      // in the tables' order, as the scan reports it
  DenseIndex at;          // in the local graph the scan walks
  uint64_t distance;      // d
  uint64_t reached;       // actors at distance <= d, the source included
  uint64_t distance_sum;  // S over those actors
  uint64_t last_count;    // actors at distance d
  uint64_t component;     // r_c: actors the complete scan reaches
  double prefix;          // h over distances <= d, summed as the plain scan sums it
  double prefix_before;   // h over distances < d
  LandmarkView landmark;  // lower bounds on the distances the scan has not reached yet
};

struct Decision {
  bool abandon = false;
  bool early = false;  // the test at this entry alone would not have abandoned the scan
};

struct Constants {
  uint64_t actor_count;   // N = |A|
  double inverse_others;  // 1 / (N - 1)
  double harmonic_grow;   // 1 + the summation's worst relative rounding error over N terms
  // Bounds on the final scores themselves, within the source's component, in place of the plain
  // scan's (docs/pruning.md, "Bounds within the component"): for callers that print no decision.
  bool component_bounds;
};

Constants ConstantsFor(uint64_t actor_count, bool component_bounds = false);

// Whether a lane that goes on to `distance` is tested there. Long scans are tested at the
// distances with at most four significant bits: every distance up to 16, then about eight per
// doubling, so that walking a long path costs little more than its steps (docs/pruning.md,
// "Skipped tests").
inline bool TestDue(uint64_t distance) {
  return static_cast<uint64_t>(std::countr_zero(distance)) + 4 >= std::bit_width(distance);
}

// The decision for a lane whose next distance holds n actors (n = 0: the scan has ended), against
// `kth`, the k-th score as AbandonThreshold gives it for the lane's source: a bound no better than
// it abandons the scan. Harmonic decisions may compute next_prefix, h over distances <= d + 1.
Decision ClosenessDecision(const Lane& lane, uint64_t n, double kth, const Constants& c);
Decision HarmonicDecision(const Lane& lane, uint64_t n, double kth, const Constants& c,
                          double& next_prefix);

template <Measure kMeasure>
Decision DecideLane(const Lane& lane, uint64_t n, double kth, const Constants& c,
                    double& next_prefix) {
  if constexpr (kMeasure == Measure::kCloseness) {
    return ClosenessDecision(lane, n, kth, c);
  } else {
    return HarmonicDecision(lane, n, kth, c, next_prefix);
  }
}

// The unseen actors of a lane grouped by an upper bound on what each adds to h (docs/pruning.md,
// "Harmonic by landmarks"): the group of floor t, then, from a = t on, the actors with
// a < |d(l, v) - x| <= NextGroupStart(a), each adding at most 1 / (a + 1).
struct TermGroup {
  uint64_t count;
  double term;
};
inline constexpr size_t kMaxTermGroups = 680;
using TermGroups = std::array<TermGroup, kMaxTermGroups>;

constexpr uint64_t NextGroupStart(uint64_t a) { return a + std::max<uint64_t>(1, a / 32); }

// The number of groups for floor t and a landmark reach of `reach`.
constexpr size_t TermGroupCount(uint64_t t, uint64_t reach) {
  size_t count = 1;
  for (uint64_t a = t; a < reach; a = NextGroupStart(a)) ++count;
  return count;
}
// Floors are at least 2, landmark distances 32-bit: the most groups a lane can need fit.
static_assert(TermGroupCount(2, UINT32_MAX) <= kMaxTermGroups);

// Fills `groups` for floor t, `seen` actors having been reached (all of them within t of the
// source); returns the number of groups.
size_t UnseenGroups(const LandmarkView& view, uint64_t t, uint64_t seen, TermGroups& groups);

// The decision for a scan before its first step, from the source's reach caps, against `kth` as
// above: only ever an early abandon.
Decision ClosenessBeforeStart(const Lane& lane, const ReachCap& cap, double kth,
                              const Constants& c);
Decision HarmonicBeforeStart(const Lane& lane, const ReachCap& cap, double kth, const Constants& c);

template <Measure kMeasure>
Decision DecideBeforeStart(const Lane& lane, const ReachCap& cap, double kth, const Constants& c) {
  if constexpr (kMeasure == Measure::kCloseness) {
    return ClosenessBeforeStart(lane, cap, kth, c);
  } else {
    return HarmonicBeforeStart(lane, cap, kth, c);
  }
}

// Moves a lane that goes on to its next distance, which holds n > 0 actors.
template <Measure kMeasure>
void AdvanceLane(Lane& lane, uint64_t n, double next_prefix) {
  const uint64_t next = lane.distance + 1;
  if constexpr (kMeasure == Measure::kHarmonic) {
    lane.prefix_before = lane.prefix;
    lane.prefix = next_prefix >= 0.0 ? next_prefix
                                     : AddRepeated(lane.prefix, 1.0 / static_cast<double>(next), n);
  }
  lane.distance = next;
  lane.reached += n;
  lane.distance_sum += next * n;
  lane.last_count = n;
}

// The score of a completed lane.
template <Measure kMeasure>
double FinalScore(const Lane& lane, const Constants& c) {
  if constexpr (kMeasure == Measure::kCloseness) {
    return StoredCloseness(c.actor_count, lane.reached, lane.distance_sum);
  } else {
    return lane.prefix;
  }
}

}  // namespace actor_centrality
