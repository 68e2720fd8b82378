// Lane decisions.
#include "lane_decisions.h"

#include <cfloat>

namespace {

// The closeness bound (x / (N - 1)) for an integer numerator x, formed as the plain scan forms
// it: x converted to double, times the reciprocal. Abandoning when the k-th stored score is at
// most this is sound against rounding: the final stored score is at least S_f / (N - 1) with
// S_f >= x + 1, and for x < 2^40 that relative gap of 2^-40 is far above the few roundings on
// either side; only for larger sums is the bound shrunk by a few ulps to keep the same margin.
double ClosenessBound(WideSum numerator, const Constants& c) {
  if (numerator < (static_cast<WideSum>(1) << 40)) {
    // The common case, converted from 64 bits (the same value; a wide conversion is a library
    // call).
    return static_cast<double>(static_cast<uint64_t>(numerator)) * c.inverse_others;
  }
  return static_cast<double>(numerator) * c.inverse_others * (1.0 - 8 * DBL_EPSILON);
}

}  // namespace

Constants ConstantsFor(uint64_t actor_count) {
  return Constants{actor_count, 1.0 / static_cast<double>(actor_count - 1),
                   1.0 + (2 * static_cast<double>(actor_count) + 16) * DBL_EPSILON};
}

// Closeness: the plain scan's bound at a removed entry (v, d) is B = (d * q + S) / (N - 1), q the
// entries left after removing v and S the sum over the entries removed before it. B never
// decreases along a scan (from one entry to the next of the same distance q drops by at most one
// while S grows by d; at the first entry of distance d + 1, (d + 1) * (n - 1) + d >= d * n), and
// the k-th score never increases, so the scan's fate is decided at its last entry, where
// B = (S_f - e) / (N - 1), e the last entry's distance. At the first entry of distance D (q = n - 1
// left, S over the reached actors), the u = r_c - reached - n actors of the component not yet
// seen are all at distance D + 1 or more, and the last entry is one of them when u > 0, so
// S_f - e >= S + D * q + (u > 0 ? D + (D + 1) * (u - 1) : 0). When the k-th score is already at
// most that over N - 1 (rounding is monotone), the test at the last entry will abandon the scan:
// abandon it now. With u = 0 this is exactly the plain test at this entry.
Decision ClosenessDecision(const Lane& lane, uint64_t n, double kth, const Constants& c) {
  Decision decision;
  if (n == 0) {
    // The last entry, at distance d, is being removed: S_f - e = S - d.
    if (lane.distance > 0) {
      decision.abandon = kth <= ClosenessBound(lane.distance_sum - lane.distance, c);
    }
    return decision;
  }
  const uint64_t next = lane.distance + 1;
  const uint64_t unseen = lane.component - lane.reached - n;
  const WideSum at_entry = static_cast<WideSum>(next) * (n - 1) + lane.distance_sum;
  WideSum at_last = at_entry;
  if (unseen > 0) at_last += next + static_cast<WideSum>(next + 1) * (unseen - 1);
  if (kth <= ClosenessBound(at_last, c)) {
    decision.abandon = true;
    decision.early = !(kth <= ClosenessBound(at_entry, c));
  }
  return decision;
}

// Harmonic: the bound at a removed entry (v, d) is B = h + (q + 1) / d + (N - c - q - 1) / (d + 1),
// c the entries removed before v and h their sum of 1/distance: v and the q queued entries count
// at most 1/d each, every other actor at most 1/(d + 1). From one entry to the next of the same
// distance, h gains 1/d, q loses one and c gains one, so B changes only by the entries that v's
// expansion queued at d + 1, each raising it by 1/d - 1/(d + 1): B is lowest at the first entry of
// each distance and falls from the last entry of one distance to the first of the next. Testing
// the first entry of every distance and the last entry is therefore testing every entry.
// Early decision: over the last distance L no entry is queued, so B keeps its value from the
// first entry of distance L to the last entry: h_f + (N - r_c) / (L + 1), h_f the final score.
// From the first entry of distance D, with n actors there and u = r_c - reached - n not yet seen,
// h_f <= h + n / D + u / (D + 1), and L >= D + 1 when u > 0; so when
// h + n / D + u / (D + 1) + (N - r_c) / (D + 2 or D + 1), grown by the summation's rounding margin,
// is at most the k-th score, the test at distance L will abandon the scan at the latest.
// Either way a scan is abandoned only when its final score, as it would be summed, cannot exceed
// the k-th score: `worst` sums the remaining terms as if every unseen actor were at distance
// D + 1, an upper bound on the summed score because rounded addition is monotone. That check has
// no margin, so exact ties with the k-th score abandon as the bound says, and no rounding in the
// bound can abandon a scan whose score would enter the list.
Decision HarmonicDecision(const Lane& lane, uint64_t n, double kth, const Constants& c,
                          double& next_prefix) {
  Decision decision;
  const double actor_count = static_cast<double>(c.actor_count);
  if (n == 0) {
    // The last entry, at distance d, is being removed: h does not include it yet.
    if (lane.distance == 0) return decision;
    const double d = static_cast<double>(lane.distance);
    const double before_last =
        AddRepeated(lane.prefix_before, 1.0 / d, lane.last_count - 1);  // h without v
    const double unreached = static_cast<double>(c.actor_count - lane.reached);
    const double bound = unreached / (d + 1.0) + (1.0 / d + before_last);
    decision.abandon = bound <= kth && lane.prefix <= kth;
    return decision;
  }
  const uint64_t next = lane.distance + 1;
  const double dn = static_cast<double>(next);
  const double unreached = static_cast<double>(c.actor_count - lane.reached - n);
  const double at_entry = unreached / (dn + 1.0) + (static_cast<double>(n) / dn + lane.prefix);
  const uint64_t unseen = lane.component - lane.reached - n;
  const double outside = actor_count - static_cast<double>(lane.component);
  const double at_last =
      (lane.prefix + static_cast<double>(n) / dn + static_cast<double>(unseen) / (dn + 1.0) +
       outside / (unseen > 0 ? dn + 2.0 : dn + 1.0)) *
      c.harmonic_grow;
  if (at_entry <= kth || at_last <= kth) {
    next_prefix = AddRepeated(lane.prefix, 1.0 / dn, n);
    const double worst =
        unseen > 0 ? AddRepeated(next_prefix, 1.0 / (dn + 1.0), unseen) : next_prefix;
    if (worst <= kth) {
      decision.abandon = true;
      decision.early = !(at_entry <= kth);
    }
  }
  return decision;
}
