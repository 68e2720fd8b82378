// Multi-source breadth-first scans with per-lane decisions.
//
// A worker runs up to 64 scans at once, one bit ("lane") of a 64-bit mask per scan, in one
// breadth-first search over the bipartite graph of actors and films. Per actor it keeps the lanes
// that have reached it and those that reached it at the last step; per film, the lanes it has
// already passed on to its cast. One step advances every running scan by one distance: the actors
// reached at the last step pass their lanes to their films, each film passes on the lanes new to
// it, and an actor reached in a lane for the first time is at the next distance in that lane.
// A step walks only what it touches: the list of actors reached at the last step (in any lane),
// the list of films they play in, and those films' casts; when those casts are a large part of the
// graph, every actor still missing lanes pulls them from its films instead (in actor order, with
// an early stop). Lanes are independent: each starts when a lane is free, so their distances
// differ, and a lane freed by a decision takes the worker's next source; the bits of freed lanes
// are cleared from the touched actors and films in one pass for several lanes.
//
// After each step every running lane knows n, its number of actors at the next distance, and
// decides: the scan completes (n = 0), is abandoned, or goes on. The decisions are those of one
// plain scan per source that tests its bound at every entry it removes from its queue:
// - A completed scan's score depends only on the number of actors found at each distance:
//   closeness on r and S, harmonic on h, which adds 1/1 once per actor at distance 1, then 1/2
//   once per actor at distance 2, and so on, in that order, because a plain scan removes entries
//   in order of distance. The counts do not depend on the traversal order, and h is summed in
//   that same order (AddRepeated reproduces the loop bit for bit), so scores are those of the
//   plain scan.
// - The plain scan's bound changes along a scan in a way that lets the first entry of each
//   distance, and the last entry, stand for every entry: see CloseNessDecision and
//   HarmonicDecision. Meanwhile the k-th score only gets harder to beat.
// - Knowing the size r_c of the source's component (ComponentSizes), a decision can be taken
//   before the plain scan would take it, where its outcome is already certain: the abandon test
//   that the plain scan would pass at a later entry is shown to hold already, against the k-th
//   score read now, which can only get harder to beat by then.
#include "scan_kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <vector>

namespace {

constexpr size_t kLanes = 64;
// Distance sums bounded from below can exceed 64 bits on huge long graphs; they are formed wide.
__extension__ typedef unsigned __int128 WideSum;
using LaneMask = uint64_t;

// One counter per lane, kept as bit planes: adding a mask adds one to the counter of every lane
// whose bit is set, with one carry chain for the whole word.
class LaneCounters {
 public:
  void Add(LaneMask lanes) { AddAt(lanes, 0); }
  // Adds `value` to the counter of every lane in `lanes`.
  void AddValue(LaneMask lanes, uint64_t value) {
    for (; value != 0; value &= value - 1)
      AddAt(lanes, static_cast<size_t>(std::countr_zero(value)));
  }
  // Adds 2^plane to the counter of every lane in `lanes`.
  void AddAt(LaneMask lanes, size_t plane) {
    for (; lanes != 0; ++plane) {
      const LaneMask carry = planes_[plane] & lanes;
      planes_[plane] ^= lanes;
      lanes = carry;
    }
    used_ = std::max(used_, plane);
  }
  uint64_t Count(size_t lane) const {
    uint64_t count = 0;
    for (size_t plane = 0; plane < used_; ++plane) count |= ((planes_[plane] >> lane) & 1) << plane;
    return count;
  }
  void Clear() {
    std::fill(planes_.begin(), planes_.begin() + static_cast<std::ptrdiff_t>(used_), 0);
    used_ = 0;
  }

 private:
  std::array<LaneMask, 64> planes_{};  // 64 planes: a count never overflows
  size_t used_ = 0;
};

struct ActorLanes {
  LaneMask seen = 0;   // lanes that have reached the actor
  LaneMask level = 0;  // lanes that reached it at the last step
};

// Pulling walks every actor still missing lanes, in order; pushing walks the casts of the films
// that pass lanes on, at random. Pushing is chosen while its walk is this many times shorter.
constexpr uint64_t kPullAdvantage = 4;
// A step whose casts to walk total at least this share of the relations first decides the lanes
// it can without walking them (LookAhead).
constexpr uint64_t kLookAheadShare = 64;

// One scan in its lane. d is the distance of the last level found; a plain scan has removed every
// entry up to distance d - 1 and holds the entries of distance d in its queue.
struct Lane {
  DenseIndex source;
  uint64_t distance;      // d
  uint64_t reached;       // actors at distance <= d, the source included
  uint64_t distance_sum;  // S over those actors
  uint64_t last_count;    // actors at distance d
  uint64_t component;     // r_c: actors the complete scan reaches
  double prefix;          // h over distances <= d, summed as the plain scan sums it
  double prefix_before;   // h over distances < d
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

// The closeness bound (x / (N - 1)) for an integer numerator x, formed as the plain scan forms
// it: x converted to double, times the reciprocal. Abandoning when the k-th stored score is at
// most this is sound against rounding: the final stored score is at least S_f / (N - 1) with
// S_f >= x + 1, and for x < 2^40 that relative gap of 2^-40 is far above the few roundings on
// either side; only for larger sums is the bound shrunk by a few ulps to keep the same margin.
double ClosenessBound(WideSum numerator, const Constants& c) {
  const double bound = static_cast<double>(numerator) * c.inverse_others;
  return numerator < (static_cast<WideSum>(1) << 40) ? bound : bound * (1.0 - 8 * DBL_EPSILON);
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

template <Measure kMeasure>
class Scanner {
 public:
  Scanner(const Graph& graph, std::span<const uint32_t> component_size, ScanSink& sink,
          ScanTally& tally)
      : graph_(graph),
        component_size_(component_size),
        sink_(sink),
        tally_(tally),
        constants_{graph.actor_count, 1.0 / static_cast<double>(graph.actor_count - 1),
                   1.0 + (2 * static_cast<double>(graph.actor_count) + 16) * DBL_EPSILON},
        actor_(graph.actor_count),
        film_reached_(graph.film_count, 0),
        film_passed_(graph.film_count, 0) {}

  void Run(std::span<const DenseIndex> sources) {
    size_t next_source = 0;
    while (true) {
      for (; clean_ != 0 && next_source < sources.size(); ++next_source) {
        const auto lane = static_cast<size_t>(std::countr_zero(clean_));
        clean_ &= clean_ - 1;
        Start(lane, sources[next_source]);
      }
      if (active_ == 0) break;
      Step();
      Decide();
      if (freed_ != 0 && next_source < sources.size() && ShouldClear()) ClearFreed();
    }
  }

 private:
  void Start(size_t index, DenseIndex source) {
    const LaneMask bit = LaneMask{1} << index;
    ActorLanes& actor = actor_[source];
    if (actor.seen == 0) touched_actors_.push_back(source);
    if (actor.level == 0) frontier_.push_back(source);
    actor.seen |= bit;
    actor.level |= bit;
    lanes_[index] = Lane{source, 0, 1, 0, 1, component_size_[source], 0.0, 0.0};
    active_ |= bit;
  }

  // Marks `fresh` as the lanes that reach actor `a` for the first time, at this step.
  void Visit(DenseIndex a, LaneMask fresh) {
    if (fresh == 0) return;
    ActorLanes& actor = actor_[a];
    if (actor.seen == 0) touched_actors_.push_back(a);
    if (actor.level == 0) next_frontier_.push_back(a);
    actor.seen |= fresh;
    actor.level |= fresh;
    found_.Add(fresh);
  }

  void Step() {
    ++tally_.levels;
    // The actors reached at the last step pass their lanes to their films.
    level_films_.clear();
    for (const DenseIndex a : frontier_) {
      ActorLanes& actor = actor_[a];
      const LaneMask at_level = actor.level & active_;
      actor.level = 0;
      if (at_level == 0) continue;
      for (uint64_t fi = graph_.actor_offsets[a]; fi < graph_.actor_offsets[a + 1]; ++fi) {
        const DenseIndex f = graph_.actor_films[fi];
        if (film_reached_[f] == 0) level_films_.push_back(f);
        film_reached_[f] |= at_level;
      }
    }
    frontier_.clear();
    // Each film passes on the lanes that reach it for the first time.
    uint64_t push_work = 0;
    for (const DenseIndex f : level_films_) {
      const LaneMask passing = film_reached_[f] & ~film_passed_[f];
      film_reached_[f] = passing;
      if (passing == 0) continue;
      if (film_passed_[f] == 0) touched_films_.push_back(f);
      film_passed_[f] |= passing;
      push_work += graph_.film_offsets[f + 1] - graph_.film_offsets[f];
    }
    if (push_work >= graph_.relation_count / kLookAheadShare) push_work = LookAhead();
    found_.Clear();
    if (push_work * kPullAdvantage < graph_.relation_count) {
      for (const DenseIndex f : level_films_) {
        const LaneMask passing = film_reached_[f] & active_;
        film_reached_[f] = 0;
        if (passing == 0) continue;
        for (uint64_t ai = graph_.film_offsets[f]; ai < graph_.film_offsets[f + 1]; ++ai) {
          const DenseIndex a = graph_.film_actors[ai];
          Visit(a, passing & ~actor_[a].seen);
        }
      }
    } else {
      // Most of the graph is in play: every actor still missing running lanes pulls them from
      // its films, walking the actors in order instead of the casts at random.
      ++tally_.pull_levels;
      for (DenseIndex a = 0; a < graph_.actor_count; ++a) {
        const LaneMask missing = active_ & ~actor_[a].seen;
        if (missing == 0) continue;
        LaneMask pulled = 0;
        for (uint64_t fi = graph_.actor_offsets[a]; fi < graph_.actor_offsets[a + 1]; ++fi) {
          pulled |= film_reached_[graph_.actor_films[fi]];
          if ((pulled & missing) == missing) break;
        }
        Visit(a, pulled & missing);
      }
      for (const DenseIndex f : level_films_) film_reached_[f] = 0;
    }
    std::swap(frontier_, next_frontier_);
  }

  // Before a large step walks the casts: each lane's new actors at the next distance are at most
  // the sum of the cast sizes of the films that pass it on, and every decision is monotone in
  // that number (the closeness lower bound falls, the harmonic bounds rise, with each actor
  // found at the next distance rather than later). So a lane whose test fails even with that many
  // is decided now, before the walk, as the test after the walk would decide it. A lane whose
  // component is exhausted finds nobody and is left to complete. Returns the push work left.
  uint64_t LookAhead() {
    reach_bound_.Clear();
    for (const DenseIndex f : level_films_) {
      const LaneMask passing = film_reached_[f];
      if (passing != 0)
        reach_bound_.AddValue(passing, graph_.film_offsets[f + 1] - graph_.film_offsets[f]);
    }
    for (LaneMask pending = active_; pending != 0; pending &= pending - 1) {
      const auto index = static_cast<size_t>(std::countr_zero(pending));
      const Lane& lane = lanes_[index];
      const uint64_t available = lane.component - lane.reached;
      if (available == 0) continue;
      const uint64_t most = std::min(reach_bound_.Count(index), available);
      if (most == 0) continue;
      const double kth = sink_.KthScore();
      double next_prefix = -1.0;
      const Decision decision = DecideLane(lane, most, kth, next_prefix);
      if (decision.abandon) {
        ++tally_.decided_ahead;
        Abandon(index, decision, kth);
      }
    }
    uint64_t push_work = 0;
    for (const DenseIndex f : level_films_) {
      if ((film_reached_[f] & active_) != 0)
        push_work += graph_.film_offsets[f + 1] - graph_.film_offsets[f];
    }
    return push_work;
  }

  Decision DecideLane(const Lane& lane, uint64_t n, double kth, double& next_prefix) const {
    if constexpr (kMeasure == Measure::kCloseness) {
      return ClosenessDecision(lane, n, kth, constants_);
    } else {
      return HarmonicDecision(lane, n, kth, constants_, next_prefix);
    }
  }

  void Release(size_t index) {
    const LaneMask bit = LaneMask{1} << index;
    active_ &= ~bit;
    freed_ |= bit;
    tally_.removed += lanes_[index].reached;
  }

  void Abandon(size_t index, const Decision& decision, double kth) {
    Release(index);
    ++tally_.abandoned;
    tally_.decided_early += decision.early ? 1 : 0;
    sink_.Abandoned(lanes_[index].source, lanes_[index].reached, kth);
  }

  void Decide() {
    for (LaneMask pending = active_; pending != 0; pending &= pending - 1) {
      const auto index = static_cast<size_t>(std::countr_zero(pending));
      Lane& lane = lanes_[index];
      const uint64_t n = found_.Count(index);
      const double kth = sink_.KthScore();
      double next_prefix = -1.0;  // h over distances <= d + 1, when the decision computed it
      const Decision decision = DecideLane(lane, n, kth, next_prefix);
      if (decision.abandon) {
        Abandon(index, decision, kth);
      } else if (n == 0) {
        Release(index);
        ++tally_.completed;
        const double score =
            kMeasure == Measure::kCloseness
                ? StoredCloseness(constants_.actor_count, lane.reached, lane.distance_sum)
                : lane.prefix;
        sink_.Completed(lane.source, score, lane.reached);
      } else {
        const uint64_t next = lane.distance + 1;
        if constexpr (kMeasure == Measure::kHarmonic) {
          lane.prefix_before = lane.prefix;
          lane.prefix = next_prefix >= 0.0
                            ? next_prefix
                            : AddRepeated(lane.prefix, 1.0 / static_cast<double>(next), n);
        }
        lane.distance = next;
        lane.reached += n;
        lane.distance_sum += next * n;
        lane.last_count = n;
      }
    }
  }

  // Clearing walks every touched actor and film, so it waits until it frees several lanes at
  // once, unless the walk is short.
  bool ShouldClear() const {
    const auto freed = static_cast<uint64_t>(std::popcount(freed_));
    return active_ == 0 || freed >= 16 ||
           touched_actors_.size() + touched_films_.size() <= freed * 4096;
  }

  // Removes the freed lanes' bits from every mask, so that the lanes start clean.
  void ClearFreed() {
    const LaneMask keep = ~freed_;
    size_t kept = 0;
    for (const DenseIndex a : touched_actors_) {
      ActorLanes& actor = actor_[a];
      actor.seen &= keep;
      actor.level &= keep;
      if (actor.seen != 0) touched_actors_[kept++] = a;
    }
    touched_actors_.resize(kept);
    kept = 0;
    for (const DenseIndex f : touched_films_) {
      film_passed_[f] &= keep;
      if (film_passed_[f] != 0) touched_films_[kept++] = f;
    }
    touched_films_.resize(kept);
    clean_ |= freed_;
    freed_ = 0;
  }

  const Graph& graph_;
  const std::span<const uint32_t> component_size_;
  ScanSink& sink_;
  ScanTally& tally_;
  const Constants constants_;

  std::vector<ActorLanes> actor_;
  std::vector<LaneMask> film_reached_;  // lanes whose actors at the last step play in the film
  std::vector<LaneMask> film_passed_;   // lanes the film has already passed on to its cast
  std::vector<DenseIndex> frontier_;    // actors reached at the last step (in some lane)
  std::vector<DenseIndex> next_frontier_;
  std::vector<DenseIndex> level_films_;     // films reached at this step
  std::vector<DenseIndex> touched_actors_;  // actors with a bit in `seen`
  std::vector<DenseIndex> touched_films_;   // films with a bit in `film_passed_`
  LaneCounters found_;                      // per lane, actors first reached at this step
  LaneCounters reach_bound_;                // per lane, the cast sizes of the films passing it on

  std::array<Lane, kLanes> lanes_{};
  LaneMask active_ = 0;            // lanes whose scan is running
  LaneMask freed_ = 0;             // lanes decided whose bits are still in the masks
  LaneMask clean_ = ~LaneMask{0};  // lanes free to start a scan
};

}  // namespace

void RunScans(Measure measure, std::span<const DenseIndex> sources, const Graph& graph,
              std::span<const uint32_t> component_size, ScanSink& sink, ScanTally& tally) {
  if (sources.empty()) return;
  if (measure == Measure::kCloseness) {
    Scanner<Measure::kCloseness>(graph, component_size, sink, tally).Run(sources);
  } else {
    Scanner<Measure::kHarmonic>(graph, component_size, sink, tally).Run(sources);
  }
}
