// What the scan kernels share: per-lane counters over lane masks, the state of one scan in
// its lane, and the decisions taken for a lane at each step (complete, abandon, or go on), with
// the argument that they are those of one plain scan per source.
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

// Distance sums bounded from below can exceed 64 bits on huge long graphs; they are formed wide.
__extension__ typedef unsigned __int128 WideSum;
// Lane masks of 64 or 128 lanes, one bit per scan. A dense step reads each actor's and film's
// mask at random, and a wider mask serves more scans for each of those reads; a narrower one
// halves the masks' memory on the largest graphs.
__extension__ typedef unsigned __int128 WideMask;
using NarrowMask = uint64_t;
constexpr size_t kMaxLanes = 128;

template <class Mask>
constexpr size_t kLanesOf = 8 * sizeof(Mask);

// The lowest lane set in a mask that is not empty.
inline size_t LowestLane(NarrowMask lanes) { return static_cast<size_t>(std::countr_zero(lanes)); }
inline size_t LowestLane(WideMask lanes) {
  const auto low = static_cast<uint64_t>(lanes);
  if (low != 0) return LowestLane(low);
  return 64 + LowestLane(static_cast<uint64_t>(lanes >> 64));
}

// The number of lanes set in a mask.
inline size_t LaneCount(NarrowMask lanes) { return static_cast<size_t>(std::popcount(lanes)); }
inline size_t LaneCount(WideMask lanes) {
  return LaneCount(static_cast<uint64_t>(lanes)) + LaneCount(static_cast<uint64_t>(lanes >> 64));
}

// One counter per lane, kept in carry-save form: each weight 2^k holds a digit mask and a
// waiting mask, and a lane's count is the sum over k of (digit + waiting) bits times 2^k. A mask
// added at a weight that already has one waiting goes through one full adder with the digit and
// the waiting mask, whose carry moves up a weight: a mask costs two full adders on average,
// instead of a carry chain that runs as long as the longest carry among the lanes.
template <class Mask>
class LaneCounters {
 public:
  void Add(Mask lanes) {
    for (size_t k = 0; lanes != 0; ++k) {
      if (waiting_[k] == 0) {
        waiting_[k] = lanes;
        used_ = std::max(used_, k + 1);
        return;
      }
      const Mask digit = digit_[k];
      const Mask waiting = waiting_[k];
      digit_[k] = digit ^ waiting ^ lanes;
      lanes = (digit & waiting) | (lanes & (digit ^ waiting));
      waiting_[k] = 0;
    }
  }
  uint64_t Count(size_t lane) const {
    uint64_t count = 0;
    for (size_t k = 0; k < used_; ++k) {
      const auto here = static_cast<uint64_t>((digit_[k] >> lane) & 1) +
                        static_cast<uint64_t>((waiting_[k] >> lane) & 1);
      count += here << k;
    }
    return count;
  }
  void Clear() {
    const auto used = static_cast<std::ptrdiff_t>(used_);
    std::fill(digit_.begin(), digit_.begin() + used, Mask{0});
    std::fill(waiting_.begin(), waiting_.begin() + used, Mask{0});
    used_ = 0;
  }

 private:
  std::array<Mask, 64> digit_{};  // 64 weights: a count never overflows
  std::array<Mask, 64> waiting_{};
  size_t used_ = 0;
};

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
};

Constants ConstantsFor(uint64_t actor_count);

// Whether a lane that goes on to `distance` is tested there. Long scans are tested at the
// distances with at most four significant bits: every distance up to 16, then about eight per
// doubling, so that walking a long path costs little more than its steps. A test skipped
// costs no decision: a test that would have abandoned the scan abandons it at the next test at
// the latest (the plain bounds only get harder to pass along a scan, as the k-th score does),
// and the test at the scan's end is never skipped.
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
