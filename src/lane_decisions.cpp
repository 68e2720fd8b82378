// Lane decisions.
#include "lane_decisions.h"

#include <bit>
#include <cfloat>
#include <cstdint>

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

// Every actor that a scan holding its entries of distance D has not reached yet lies at distance
// t = D + 1 or more from the source, and at |d(l, v) - x| or more, l the landmark of the
// component and x the source's landmark distance (the triangle inequality); call the larger of
// the two its floor. An actor already reached is at distance D or less, so its floor is t. The
// sum of the floors over the whole component takes a few lookups in the landmark prefix sums.
WideSum SumOfFloors(const LandmarkView& view, uint64_t t) {
  const auto x = static_cast<int64_t>(view.offset);
  const auto reach = static_cast<int64_t>(t);
  const WideSum near = view.CountIn(x - reach, x + reach);
  const WideSum above_count = view.CountIn(x + reach + 1, INT64_MAX);
  const WideSum above_sum = view.SumIn(x + reach + 1, INT64_MAX);
  const WideSum below_count = view.CountIn(0, x - reach - 1);
  const WideSum below_sum = view.SumIn(0, x - reach - 1);
  const auto offset = static_cast<WideSum>(view.offset);
  return near * t + (above_sum - above_count * offset) + (below_count * offset - below_sum);
}

// The unseen actors grouped by an upper bound on what each adds to h: those of floor t add at
// most 1/t each; then, from a = t on, those with a < |d(l, v) - x| <= b add at most 1/(a + 1)
// each, b = a + max(1, a / 32) being the next group's a: each group's term is within a 32nd of
// what its actors add, in at most 660 groups. The groups' terms decrease from one group to the
// next.
struct TermGroup {
  uint64_t count;
  double term;
};
using TermGroups = std::array<TermGroup, 680>;

size_t UnseenGroups(const LandmarkView& view, uint64_t t, uint64_t seen, TermGroups& groups) {
  const auto x = static_cast<int64_t>(view.offset);
  const auto reach = static_cast<int64_t>(t);
  groups[0] = {view.CountIn(x - reach, x + reach) - seen, 1.0 / static_cast<double>(t)};
  size_t used = 1;
  for (uint64_t a = t; a < view.Reach(); a += std::max<uint64_t>(1, a / 32)) {
    const auto lo = static_cast<int64_t>(a) + 1;
    const auto hi = static_cast<int64_t>(a + std::max<uint64_t>(1, a / 32));
    groups[used++] = {view.CountIn(x + lo, x + hi) + view.CountIn(x - hi, x - lo),
                      1.0 / static_cast<double>(a + 1)};
  }
  return used;
}

// The `count` nearest other actors of a source, placed as near as its reach caps allow: at most
// cap[0] at distance 1, cap[1] at distance 2, cap[2] at distance 3, the rest at 4. Any `count`
// actors of the component other than the source can be no nearer, taken in order of distance:
// the i-th nearest is at distance 2 or more once i exceeds cap[0], and so on.
struct Placement {
  std::array<uint64_t, kCappedDistances + 1> at{};  // [d - 1]: actors placed at distance d
  uint64_t farthest = 0;                            // the largest distance used
};

Placement PlaceNearest(const ReachCap& cap, uint64_t count) {
  Placement placement;
  uint64_t left = count;
  for (size_t d = 0; d <= kCappedDistances && left > 0; ++d) {
    const uint64_t here = d < kCappedDistances ? std::min<uint64_t>(cap[d], left) : left;
    placement.at[d] = here;
    left -= here;
    if (here > 0) placement.farthest = d + 1;
  }
  return placement;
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
// The landmark floors give a second lower bound: the last entry is some unseen actor w, the
// other unseen actors' distances sum to at least the sum F of all unseen floors minus w's floor,
// and no floor exceeds M = max(D + 1, Reach). With F = SumOfFloors(D + 1) - (D + 1) * (reached +
// n), S_f - e >= S + D * n + F - M. On long graphs it is far above the first bound.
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
  if (unseen > 0) {
    at_last += next + static_cast<WideSum>(next + 1) * (unseen - 1);
    const uint64_t floor = next + 1;
    if (lane.landmark.Reach() > floor) {
      const WideSum floors =
          SumOfFloors(lane.landmark, floor) - static_cast<WideSum>(floor) * (lane.reached + n);
      const WideSum largest = lane.landmark.Reach();
      const WideSum by_landmark =
          static_cast<WideSum>(next) * n + lane.distance_sum + (floors - largest);
      at_last = std::max(at_last, by_landmark);
    }
  }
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
// no margin, so exact ties with the threshold abandon as the bound says, and no rounding in the
// bound can abandon a scan whose score would enter the list.
// The landmark floors tighten both, where the first bound fails: an unseen actor of group g
// (UnseenGroups) adds at most the group's term, so h_f <= h + n / D + the groups' counts times
// their terms, and L >= Reach. `worst` then adds the groups' terms in order, the largest first:
// the unseen actors' own terms, in the order the plain scan adds them (nearest first, so largest
// first), are each at most the group term at the same place of that order, since every actor's
// term is at most its group's, and rounded addition is monotone in every operand.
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
  const bool by_bounds = at_entry <= kth || at_last <= kth;
  const uint64_t floor = next + 1;
  TermGroups groups;
  size_t group_count = 0;
  if (!by_bounds && unseen > 0 && lane.landmark.Reach() > floor) {
    group_count = UnseenGroups(lane.landmark, floor, lane.reached + n, groups);
    double rest = 0.0;
    for (size_t g = 0; g < group_count; ++g) {
      rest += static_cast<double>(groups[g].count) * groups[g].term;
    }
    const double last_floor = std::max(dn + 1.0, static_cast<double>(lane.landmark.Reach()));
    const double by_landmark =
        (lane.prefix + static_cast<double>(n) / dn + rest + outside / (last_floor + 1.0)) *
        c.harmonic_grow;
    if (!(by_landmark <= kth)) return decision;
  } else if (!by_bounds) {
    return decision;
  }
  next_prefix = AddRepeated(lane.prefix, 1.0 / dn, n);
  double worst = next_prefix;
  if (group_count > 0) {
    for (size_t g = 0; g < group_count; ++g) {
      worst = AddRepeated(worst, groups[g].term, groups[g].count);
    }
  } else if (unseen > 0) {
    worst = AddRepeated(next_prefix, 1.0 / (dn + 1.0), unseen);
  }
  if (worst <= kth) {
    decision.abandon = true;
    decision.early = !(at_entry <= kth);
  }
  return decision;
}

// Before its first step a scan has removed nothing. Closeness: the last entry is one of the
// r_c - 1 other actors of the component, so S_f - e is at least the sum of the r_c - 2 nearest
// of them, and the caps place those no nearer than PlaceNearest does. When the k-th score is at
// most that over N - 1, the test at the last entry will abandon the scan, as in
// ClosenessDecision.
Decision ClosenessBeforeStart(const Lane& lane, const ReachCap& cap, double kth,
                              const Constants& c) {
  Decision decision;
  if (lane.component < 2) return decision;  // the scan ends at once, and completes
  const Placement placement = PlaceNearest(cap, lane.component - 2);
  WideSum at_last = 0;
  for (size_t d = 0; d < placement.at.size(); ++d) at_last += (d + 1) * placement.at[d];
  decision.abandon = kth <= ClosenessBound(at_last, c);
  decision.early = decision.abandon;
  return decision;
}

// Harmonic: the r_c - 1 other actors add at most what they would add placed by PlaceNearest, and
// the scan's last distance L is at least the farthest distance that placement needs (and at
// least the landmark reach). So h_f + (N - r_c) / (L + 1), the bound at distance L, is at most
// the placement's sum plus (N - r_c) / (that distance + 1), grown by the rounding margin, and
// `worst` adds the placement's terms in order, largest first, as HarmonicDecision does.
Decision HarmonicBeforeStart(const Lane& lane, const ReachCap& cap, double kth,
                             const Constants& c) {
  Decision decision;
  if (lane.component < 2) return decision;
  const Placement placement = PlaceNearest(cap, lane.component - 1);
  double sum = 0.0;
  for (size_t d = 0; d < placement.at.size(); ++d) {
    sum += static_cast<double>(placement.at[d]) / static_cast<double>(d + 1);
  }
  const double last =
      std::max(static_cast<double>(placement.farthest), static_cast<double>(lane.landmark.Reach()));
  const double outside = static_cast<double>(c.actor_count - lane.component);
  const double at_last = (sum + outside / (last + 1.0)) * c.harmonic_grow;
  if (!(at_last <= kth)) return decision;
  double worst = 0.0;
  for (size_t d = 0; d < placement.at.size(); ++d) {
    worst = AddRepeated(worst, 1.0 / static_cast<double>(d + 1), placement.at[d]);
  }
  decision.abandon = worst <= kth;
  decision.early = decision.abandon;
  return decision;
}
