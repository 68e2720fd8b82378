// Lane decisions. The arguments that they are those of the plain scan: docs/pruning.md.
#include "lane_decisions.h"

#include <bit>
#include <cassert>
#include <cfloat>
#include <cstdint>

namespace actor_centrality {

namespace {

// The closeness bound x / (N - 1) for an integer numerator x (docs/pruning.md, "Rounding of the
// closeness bound").
double ClosenessBound(WideSum numerator, const Constants& c) {
  if (numerator < (static_cast<WideSum>(1) << 40)) {
    // The common case, converted from 64 bits (the same value; a wide conversion is a library
    // call).
    return static_cast<double>(static_cast<uint64_t>(numerator)) * c.inverse_others;
  }
  return static_cast<double>(numerator) * c.inverse_others * (1.0 - 8 * DBL_EPSILON);
}

// The stored score of a complete scan of the source's component whose distance sum would be
// `final_sum`, formed as the score itself: no complete scan with S_f >= final_sum stores less
// (docs/pruning.md, "Closeness within the component"). A sum beyond 64 bits takes the plain
// bound of `plain`, a lower bound on S_f - e.
double ComponentBound(WideSum final_sum, WideSum plain, uint64_t component, const Constants& c) {
  if (final_sum > UINT64_MAX) return ClosenessBound(plain, c);
  return StoredCloseness(c.actor_count, component, static_cast<uint64_t>(final_sum));
}

// The sum over the component of every actor's floor, max(t, |d(l, v) - x|) (docs/pruning.md,
// "Closeness by landmarks").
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

// The `count` nearest other actors of a source, placed as near as its reach caps allow: at most
// cap[0] at distance 1, cap[1] at distance 2, cap[2] at distance 3, the rest at 4; no `count`
// actors of the component can be nearer (docs/pruning.md, "Closeness before the start").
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

size_t UnseenGroups(const LandmarkView& view, uint64_t t, uint64_t seen, TermGroups& groups) {
  const auto x = static_cast<int64_t>(view.offset);
  const auto reach = static_cast<int64_t>(t);
  const uint64_t near = view.CountIn(x - reach, x + reach);
  assert(near >= seen);  // every seen actor lies within t of x
  groups[0] = {near - seen, 1.0 / static_cast<double>(t)};
  size_t used = 1;
  for (uint64_t a = t; a < view.Reach(); a = NextGroupStart(a)) {
    assert(used < groups.size());
    const auto lo = static_cast<int64_t>(a) + 1;
    const auto hi = static_cast<int64_t>(NextGroupStart(a));
    groups[used++] = {view.CountIn(x + lo, x + hi) + view.CountIn(x - hi, x - lo),
                      1.0 / static_cast<double>(a + 1)};
  }
  return used;
}

Constants ConstantsFor(uint64_t actor_count, bool component_bounds) {
  return Constants{actor_count, 1.0 / static_cast<double>(actor_count - 1),
                   1.0 + (2 * static_cast<double>(actor_count) + 16) * DBL_EPSILON,
                   component_bounds};
}

// docs/pruning.md: "Closeness at an entry", "Closeness for unseen actors" and "Closeness by
// landmarks"; with component bounds, "Closeness within the component".
Decision ClosenessDecision(const Lane& lane, uint64_t n, double kth, const Constants& c) {
  Decision decision;
  if (n == 0) {
    // The last entry, at distance d, is being removed: S_f - e = S - d; with component bounds,
    // the bound is the final score.
    if (lane.distance > 0) {
      decision.abandon =
          kth <= (c.component_bounds ? FinalScore<Measure::kCloseness>(lane, c)
                                     : ClosenessBound(lane.distance_sum - lane.distance, c));
    }
    return decision;
  }
  const uint64_t next = lane.distance + 1;
  const uint64_t unseen = lane.component - lane.reached - n;
  const WideSum at_entry = static_cast<WideSum>(next) * (n - 1) + lane.distance_sum;
  WideSum at_last = at_entry;           // at most S_f - e
  WideSum final_sum = at_entry + next;  // at most S_f
  if (unseen > 0) {
    at_last += next + static_cast<WideSum>(next + 1) * (unseen - 1);
    final_sum = at_last + (next + 1);
    const uint64_t floor = next + 1;
    if (lane.landmark.Reach() > floor) {
      const WideSum all_floors = SumOfFloors(lane.landmark, floor);
      assert(all_floors >= static_cast<WideSum>(floor) * (lane.reached + n));
      const WideSum floors = all_floors - static_cast<WideSum>(floor) * (lane.reached + n);
      const WideSum largest = lane.landmark.Reach();
      assert(floors >= largest);  // the farthest actor by landmark is unseen
      const WideSum by_landmark =
          static_cast<WideSum>(next) * n + lane.distance_sum + (floors - largest);
      at_last = std::max(at_last, by_landmark);
      final_sum = std::max(final_sum, by_landmark + largest);
    }
  }
  const double bound = c.component_bounds ? ComponentBound(final_sum, at_last, lane.component, c)
                                          : ClosenessBound(at_last, c);
  if (kth <= bound) {
    decision.abandon = true;
    decision.early = !(kth <= ClosenessBound(at_entry, c));
  }
  return decision;
}

// docs/pruning.md: "Harmonic at an entry", "Harmonic for unseen actors", "Harmonic by landmarks"
// and "Rounded harmonic sums"; with component bounds, "Harmonic within the component".
Decision HarmonicDecision(const Lane& lane, uint64_t n, double kth, const Constants& c,
                          double& next_prefix) {
  Decision decision;
  const double actor_count = static_cast<double>(c.actor_count);
  if (n == 0) {
    // The last entry, at distance d, is being removed: h does not include it yet. With
    // component bounds, the bound is the final score.
    if (lane.distance == 0) return decision;
    if (c.component_bounds) {
      decision.abandon = FinalScore<Measure::kHarmonic>(lane, c) <= kth;
      return decision;
    }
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
  // The actors outside the component, which the plain scan's bound counts and h_f does not.
  const double outside =
      c.component_bounds ? 0.0 : actor_count - static_cast<double>(lane.component);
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

// docs/pruning.md, "Closeness before the start"; with component bounds, "Closeness within the
// component".
Decision ClosenessBeforeStart(const Lane& lane, const ReachCap& cap, double kth,
                              const Constants& c) {
  Decision decision;
  if (lane.component < 2) return decision;  // the scan ends at once, and completes
  // The plain scan's bound places the r_c - 2 nearest other actors (S_f - e); the final score's
  // all r_c - 1 of them (S_f), the farthest last.
  const Placement placement = PlaceNearest(cap, lane.component - (c.component_bounds ? 1 : 2));
  WideSum placed = 0;
  for (size_t d = 0; d < placement.at.size(); ++d) placed += (d + 1) * placement.at[d];
  const double bound = c.component_bounds
                           ? ComponentBound(placed, placed - placement.farthest, lane.component, c)
                           : ClosenessBound(placed, c);
  decision.abandon = kth <= bound;
  decision.early = decision.abandon;
  return decision;
}

// docs/pruning.md, "Harmonic before the start" and "Rounded harmonic sums".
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
  const double outside =
      c.component_bounds ? 0.0 : static_cast<double>(c.actor_count - lane.component);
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

}  // namespace actor_centrality
