// Multi-source breadth-first scans with per-lane decisions.
//
// A worker runs up to 128 scans at once (64 on the largest graphs), one bit ("lane") of a mask per
// scan, in one breadth-first search over the bipartite graph of actors and films. Per actor it
// keeps the lanes that have reached it and those that reached it at the last step; per film, the
// lanes it has already passed on to its cast. One step advances every running scan by one distance:
// the actors reached at the last step pass their lanes to their films, each film passes on the
// lanes new to it, and an actor reached in a lane for the first time is at the next distance in
// that lane. A step walks only what it touches: the list of actors reached at the last step (in any
// lane), the list of films they play in, and those films' casts; when those casts are a large part
// of the graph, every actor still missing lanes pulls them from its films instead (in actor order,
// with an early stop). Lanes are independent: each has its own distances, and a lane freed by a
// decision takes the worker's next source once its bits are cleared from the touched actors and
// films, in one pass for all the lanes freed by then: at once when few actors and films are
// touched, else once half the lanes are free (see ShouldClear). A scan's first step, to the
// source's co-actors, is taken when it starts, on its own, so that a lane started beside running
// ones shares its first costly step (distance 2) with theirs. A long path hanging off the graph
// (HangingPaths) is not walked by the scans from elsewhere: they count its actors, one per
// distance after the root's, and a scan whose search has ended while it still counts some
// finishes at once (Enter, FinishOnPaths).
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
//   distance, and the last entry, stand for every entry: see ClosenessDecision and
//   HarmonicDecision. Meanwhile the k-th score only gets harder to beat.
// - Knowing the size r_c of the source's component and lower bounds on the distances of the
//   actors not reached yet (Landmarks), a decision can be taken before the plain scan would take
//   it, where its outcome is already certain: the abandon test that the plain scan would pass at
//   a later entry is shown to hold already, against the k-th score read now, which can only get
//   harder to beat by then.
#include "scan_kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "lane_decisions.h"

namespace {

template <class LaneMask>
struct ActorLanes {
  LaneMask seen = 0;   // lanes that have reached the actor
  LaneMask level = 0;  // lanes that reached it at the last step
};

// Pulling walks every actor still missing lanes, in order; pushing walks the casts of the films
// that pass lanes on, at random. Pushing is chosen while its walk is this many times shorter.
constexpr uint64_t kPullAdvantage = 4;
// A list of actors holding at least this share of all actors is walked in actor order instead.
constexpr uint64_t kInOrderShare = 8;
// Freed lanes are refilled, while the others run, once they are 1 / kRefillShare of all lanes
// (see ShouldClear).
constexpr uint64_t kRefillShare = 2;
// The largest graph, in actors and films, whose scans use 128 lanes.
constexpr uint64_t kWideLanesUpTo = 2'000'000;

// A list of positions that stops growing at a cap: past it the list is marked overflowed and its
// owner walks every position in order instead, so the lists of a worker never hold more than a
// share of the graph.
class CappedList {
 public:
  explicit CappedList(uint64_t cap) : cap_(std::max<uint64_t>(cap, 64)) {}
  void Push(DenseIndex index) {
    if (overflowed_) return;
    if (items_.size() >= cap_) {
      overflowed_ = true;
      return;
    }
    items_.push_back(index);
  }
  void Clear() {
    items_.clear();
    overflowed_ = false;
  }
  bool Overflowed() const { return overflowed_; }
  // The number of positions its owner walks: all `total` once overflowed.
  uint64_t Length(uint64_t total) const { return overflowed_ ? total : items_.size(); }
  std::vector<DenseIndex>& Items() { return items_; }
  void Swap(CappedList& other) {
    std::swap(items_, other.items_);
    std::swap(overflowed_, other.overflowed_);
  }

 private:
  uint64_t cap_;
  std::vector<DenseIndex> items_;
  bool overflowed_ = false;
};

// Hanging-path actors counted by a lane: one at each distance from `first` to `last`.
struct PathRun {
  uint64_t first;
  uint64_t last;
};
// The runs a lane can hold; a lane out of room walks the next path it meets.
constexpr size_t kRunsPerLane = 4;

constexpr size_t kClosenessAt = MeasureIndex(Measure::kCloseness);
constexpr size_t kHarmonicAt = MeasureIndex(Measure::kHarmonic);

template <class LaneMask>
class Scanner {
  static constexpr size_t kLanes = kLanesOf<LaneMask>;

 public:
  Scanner(const ScanGraph& scan_graph, const ScanTargets& targets)
      : local_(scan_graph.local),
        graph_(scan_graph.local.View()),
        landmarks_(scan_graph.landmarks),
        caps_(scan_graph.caps),
        hanging_(scan_graph.hanging),
        targets_(targets),
        constants_(ConstantsFor(graph_.actor_count)),
        actor_(graph_.actor_count),
        film_reached_(graph_.film_count, 0),
        film_passed_(graph_.film_count, 0),
        frontier_(graph_.actor_count / kInOrderShare),
        next_frontier_(graph_.actor_count / kInOrderShare),
        touched_actors_(graph_.actor_count / kInOrderShare),
        touched_films_(graph_.film_count / kInOrderShare),
        path_lanes_(hanging_.Paths().size()) {}

  void Run(std::span<const DenseIndex> sources) {
    size_t next_source = 0;
    while (true) {
      for (; clean_ != 0 && next_source < sources.size(); ++next_source) {
        const Lane lane = Unstarted(sources[next_source]);
        const unsigned open = OpenAfterStartTests(lane);
        if (open == 0) continue;
        const auto index = LowestLane(clean_);
        clean_ &= clean_ - 1;
        Start(index, lane, open);
      }
      if (active_ == 0) {
        // Every lane started was decided at its first step.
        if (freed_ == 0 || next_source == sources.size()) break;
        ClearFreed();
        continue;
      }
      Step();
      Decide();
      if (freed_ != 0 && next_source < sources.size() && ShouldClear()) ClearFreed();
    }
  }

 private:
  // A scan in its state before its first step, from the actor at `source` in the tables' order.
  Lane Unstarted(DenseIndex source) const {
    const DenseIndex at = local_.LocalOf(source);
    return Lane{
        source, at, 0, 1, 0, 1, landmarks_.ComponentSize(at), 0.0, 0.0, landmarks_.ViewOf(at)};
  }

  bool Ranks(size_t measure) const { return targets_.sinks[measure] != nullptr; }
  ScanSink& Sink(size_t measure) const { return *targets_.sinks[measure]; }
  ScanTally& Tally(size_t measure) const { return *targets_.tallies[measure]; }

  // The steps serve every ranked measure, so each counts them.
  void CountStep(uint64_t ScanTally::*counter) {
    for (size_t m = 0; m < open_.size(); ++m) {
      if (Ranks(m)) ++(Tally(m).*counter);
    }
  }

  void ReportAbandoned(size_t measure, DenseIndex source, uint64_t removed, bool early,
                       const KthEntry& kth) {
    ScanTally& tally = Tally(measure);
    ++tally.abandoned;
    tally.decided_early += early ? 1 : 0;
    tally.removed += removed;
    Sink(measure).Abandoned(source, kth);
  }

  // Abandons, in each ranked measure, the scan of `lane` whose reach caps already decide it
  // before it starts; returns the measures left to decide (bit 0 closeness, bit 1 harmonic).
  unsigned OpenAfterStartTests(const Lane& lane) {
    const ReachCap& cap = caps_[lane.at];
    return (StaysOpen<Measure::kCloseness>(lane, cap) ? 1u << kClosenessAt : 0u) |
           (StaysOpen<Measure::kHarmonic>(lane, cap) ? 1u << kHarmonicAt : 0u);
  }

  template <Measure kMeasure>
  bool StaysOpen(const Lane& lane, const ReachCap& cap) {
    constexpr size_t m = MeasureIndex(kMeasure);
    if (!Ranks(m)) return false;
    const KthEntry kth = Sink(m).Kth();
    const double threshold = AbandonThreshold(kMeasure, kth, lane.source);
    if (!DecideBeforeStart<kMeasure>(lane, cap, threshold, constants_).abandon) return true;
    ReportAbandoned(m, lane.source, 0, true, kth);
    return false;
  }

  // Starts the scan of `lane` in the clean lane `index` and takes its first step at once, on its
  // own: the source's co-actors are at distance 1. The first step touches only the source's casts,
  // so the lane needs no shared step for it, and its first shared step (distance 2, often a
  // dense one) is shared with the lanes already running.
  void Start(size_t index, const Lane& lane, unsigned open) {
    const LaneMask bit = LaneMask{1} << index;
    for (size_t m = 0; m < open_.size(); ++m) {
      if ((open >> m) & 1) open_[m] |= bit;
    }
    lanes_[index] = lane;
    run_count_[index] = 0;
    const DenseIndex at = lane.at;
    if (const uint32_t path = hanging_.PathOf(at); path != HangingPaths::kNone) {
      path_lanes_[path].walking |= bit;
    }
    ActorLanes<LaneMask>& source = actor_[at];
    if (source.seen == 0) touched_actors_.Push(at);
    source.seen |= bit;
    uint64_t co_actors = 0;
    for (uint64_t fi = graph_.actor_offsets[at]; fi < graph_.actor_offsets[at + 1]; ++fi) {
      const DenseIndex f = graph_.actor_films[fi];
      if ((film_passed_[f] & bit) != 0) continue;  // a film listed twice
      if (!hanging_.Empty() && Enter(f, bit) == 0) continue;
      MarkPassed(f, bit);
      for (uint64_t ai = graph_.film_offsets[f]; ai < graph_.film_offsets[f + 1]; ++ai) {
        const DenseIndex a = graph_.film_actors[ai];
        if ((actor_[a].seen & bit) != 0) continue;
        MarkReached(a, bit, frontier_);
        ++co_actors;
      }
    }
    active_ |= bit;
    Settle(index, co_actors);
  }

  // The lanes of `lanes`, passed to film `f`, that go on into it. When f joins the root of a
  // hanging path with the path's first actor, a lane whose source is off the path counts the
  // path's actors at its next distances instead (a run of distances) and stops there: it would
  // reach the path only through such films, and counts the path once, whichever of them it
  // meets first. A lane out of room for runs walks the path, through all of them.
  LaneMask Enter(DenseIndex f, LaneMask lanes) {
    const uint32_t path = hanging_.EnteredBy(f);
    if (path == HangingPaths::kNone) return lanes;
    PathLanes& on_path = path_lanes_[path];
    const uint64_t length = hanging_.Paths()[path].length;
    for (LaneMask fresh = lanes & ~(on_path.walking | on_path.counting); fresh != 0;
         fresh &= fresh - 1) {
      const auto index = LowestLane(fresh);
      const LaneMask bit = LaneMask{1} << index;
      if (run_count_[index] == kRunsPerLane) {
        on_path.walking |= bit;
        continue;
      }
      const uint64_t first = lanes_[index].distance + 1;
      runs_[index][run_count_[index]++] = {first, first + length - 1};
      on_path.counting |= bit;
    }
    return lanes & ~on_path.counting;
  }

  // The number of hanging-path actors that the lane at `index` counts at `distance`, dropping
  // the runs that end before it (distances only grow).
  uint64_t HangingAt(size_t index, uint64_t distance) {
    std::array<PathRun, kRunsPerLane>& runs = runs_[index];
    size_t kept = 0;
    uint64_t count = 0;
    for (size_t r = 0; r < run_count_[index]; ++r) {
      if (runs[r].last < distance) continue;
      count += runs[r].first <= distance ? 1 : 0;
      runs[kept++] = runs[r];
    }
    run_count_[index] = static_cast<uint8_t>(kept);
    return count;
  }

  // Decides or moves on the running lane at `index`, whose search found `found` actors at its
  // next distance; hanging-path actors it counts there are added. A lane whose search has ended
  // but which still counts path actors finishes at once (FinishOnPaths).
  void Settle(size_t index, uint64_t found) {
    uint64_t n = found;
    if (run_count_[index] != 0) {
      const uint64_t on_paths = HangingAt(index, lanes_[index].distance + 1);
      if (found == 0 && on_paths != 0) {
        FinishOnPaths(index);
        return;
      }
      n += on_paths;
    }
    if (n == 0 || TestDue(lanes_[index].distance + 1)) {
      DecideAt(index, n);
    } else {
      MoveOn(index, n, -1.0);  // a long scan between its tests, without the call
    }
  }

  // Finishes the lane at `index`, whose search has ended: the rest of its scan is the hanging
  // paths' actors it counts, a number known at every distance. While the lane is open in
  // harmonic, its sum goes distance by distance, as the plain scan adds it; a lane open in
  // closeness alone jumps to its last distance, since its r and S depend only on the counts and
  // its fate is decided at the last entry (ClosenessDecision).
  void FinishOnPaths(size_t index) {
    const LaneMask bit = LaneMask{1} << index;
    Lane& lane = lanes_[index];
    while ((open_[kHarmonicAt] & bit) != 0) {
      const uint64_t n = HangingAt(index, lane.distance + 1);
      DecideAt(index, n);
      if (n == 0) return;  // decided in every measure
    }
    if ((active_ & bit) == 0) return;
    const uint64_t from = lane.distance + 1;
    HangingAt(index, from);
    uint64_t last = lane.distance;
    uint64_t last_count = 0;  // runs ending at `last`
    for (size_t r = 0; r < run_count_[index]; ++r) {
      const PathRun& run = runs_[index][r];
      const uint64_t count = run.last - from + 1;  // every run has begun by `from`
      lane.reached += count;
      lane.distance_sum += (from + run.last) * count / 2;
      if (run.last > last) {
        last = run.last;
        last_count = 0;
      }
      last_count += run.last == last ? 1 : 0;
    }
    run_count_[index] = 0;
    lane.distance = last;
    lane.last_count = last_count;
    DecideAt(index, 0);
  }

  // Marks `lanes`, none of which has reached actor `a` yet, as reaching it now, and lists the
  // actor in `reached_now` (the actors that pass lanes on at the next step).
  void MarkReached(DenseIndex a, LaneMask lanes, CappedList& reached_now) {
    ActorLanes<LaneMask>& actor = actor_[a];
    if (actor.seen == 0) touched_actors_.Push(a);
    if (actor.level == 0) reached_now.Push(a);
    actor.seen |= lanes;
    actor.level |= lanes;
  }

  // Marks `lanes` as passed on by film `f` to its cast.
  void MarkPassed(DenseIndex f, LaneMask lanes) {
    if (film_passed_[f] == 0) touched_films_.Push(f);
    film_passed_[f] |= lanes;
  }

  // Marks `fresh` as the lanes that reach actor `a` for the first time, at this step.
  void Visit(DenseIndex a, LaneMask fresh) {
    if (fresh == 0) return;
    MarkReached(a, fresh, next_frontier_);
    found_.Add(fresh);
  }

  void PassToFilms(DenseIndex a, bool list) {
    ActorLanes<LaneMask>& actor = actor_[a];
    const LaneMask at_level = actor.level & active_;
    actor.level = 0;
    if (at_level == 0) return;
    for (uint64_t fi = graph_.actor_offsets[a]; fi < graph_.actor_offsets[a + 1]; ++fi) {
      const DenseIndex f = graph_.actor_films[fi];
      if (list && film_reached_[f] == 0) level_films_.push_back(f);
      film_reached_[f] |= at_level;
    }
  }

  void Step() {
    CountStep(&ScanTally::levels);
    // The actors reached at the last step pass their lanes to their films. A large frontier is
    // walked in actor order and its films listed in film order, since memory in order is read
    // several times faster than at random.
    level_films_.clear();
    if (frontier_.Overflowed()) {
      for (DenseIndex a = 0; a < graph_.actor_count; ++a) PassToFilms(a, /*list=*/false);
      for (DenseIndex f = 0; f < graph_.film_count; ++f) {
        if (film_reached_[f] != 0) level_films_.push_back(f);
      }
    } else {
      for (const DenseIndex a : frontier_.Items()) PassToFilms(a, /*list=*/true);
    }
    frontier_.Clear();
    // Each film passes on the lanes that reach it for the first time.
    uint64_t push_work = 0;
    for (const DenseIndex f : level_films_) {
      LaneMask passing = film_reached_[f] & ~film_passed_[f];
      if (passing != 0 && !hanging_.Empty()) passing = Enter(f, passing);
      film_reached_[f] = passing;
      if (passing == 0) continue;
      MarkPassed(f, passing);
      push_work += graph_.film_offsets[f + 1] - graph_.film_offsets[f];
    }
    found_.Clear();
    if (push_work * kPullAdvantage < graph_.relation_count) {
      for (const DenseIndex f : level_films_) {
        const LaneMask passing = film_reached_[f];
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
      CountStep(&ScanTally::pull_levels);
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
    frontier_.Swap(next_frontier_);
  }

  // Decides the lane at `index` in `measure`, where it is still open; a lane decided in every
  // measure it serves is released.
  template <Measure kMeasure>
  void DecideIn(size_t index, uint64_t n, double& next_prefix) {
    constexpr size_t m = MeasureIndex(kMeasure);
    const LaneMask bit = LaneMask{1} << index;
    const Lane& lane = lanes_[index];
    const KthEntry kth = Sink(m).Kth();
    const double threshold = AbandonThreshold(kMeasure, kth, lane.source);
    const Decision decision = DecideLane<kMeasure>(lane, n, threshold, constants_, next_prefix);
    if (decision.abandon) {
      open_[m] &= ~bit;
      ReportAbandoned(m, lane.source, lane.reached, decision.early, kth);
    } else if (n == 0) {
      open_[m] &= ~bit;
      ++Tally(m).completed;
      Tally(m).removed += lane.reached;
      Sink(m).Completed(lane.source, FinalScore<kMeasure>(lane, constants_));
    }
  }

  // Decides the running lane at `index`, whose next distance holds n actors, and moves it on to
  // that distance when it goes on.
  void DecideAt(size_t index, uint64_t n) {
    const LaneMask bit = LaneMask{1} << index;
    Lane& lane = lanes_[index];
    double next_prefix = -1.0;  // h over distances <= d + 1, when a decision computed it
    if (n == 0 || TestDue(lane.distance + 1)) {
      if ((open_[kClosenessAt] & bit) != 0) DecideIn<Measure::kCloseness>(index, n, next_prefix);
      if ((open_[kHarmonicAt] & bit) != 0) DecideIn<Measure::kHarmonic>(index, n, next_prefix);
    }
    if (((open_[kClosenessAt] | open_[kHarmonicAt]) & bit) == 0) {
      active_ &= ~bit;
      freed_ |= bit;
    } else {
      MoveOn(index, n, next_prefix);
    }
  }

  // Moves the lane at `index`, still open in some measure, on to its next distance, holding n
  // actors; harmonic sums are kept only while the lane is open in harmonic.
  void MoveOn(size_t index, uint64_t n, double next_prefix) {
    if (((open_[kHarmonicAt] >> index) & 1) != 0) {
      AdvanceLane<Measure::kHarmonic>(lanes_[index], n, next_prefix);
    } else {
      AdvanceLane<Measure::kCloseness>(lanes_[index], n, next_prefix);
    }
  }

  void Decide() {
    for (LaneMask pending = active_; pending != 0; pending &= pending - 1) {
      const auto index = LowestLane(pending);
      Settle(index, found_.Count(index));
    }
  }

  // Clearing walks every touched actor and film, so it waits until at least 1 / kRefillShare of
  // the lanes are free, unless the walk is short. Lanes started together also share their dense
  // steps, which the graph's long tails would otherwise spread out: a lane that walks a long chain
  // keeps the others' costly first steps apart when they start one by one.
  bool ShouldClear() const {
    const auto freed = static_cast<uint64_t>(LaneCount(freed_));
    return active_ == 0 || freed * kRefillShare >= kLanes ||
           touched_actors_.Length(graph_.actor_count) + touched_films_.Length(graph_.film_count) <=
               freed * 4096;
  }

  // Removes the freed lanes' bits from every mask, so that the lanes start clean.
  void ClearFreed() {
    const LaneMask keep = ~freed_;
    ClearTouched(touched_actors_, graph_.actor_count, [&](DenseIndex a) {
      ActorLanes<LaneMask>& actor = actor_[a];
      actor.seen &= keep;
      actor.level &= keep;
      return actor.seen != 0;
    });
    ClearTouched(touched_films_, graph_.film_count, [&](DenseIndex f) {
      film_passed_[f] &= keep;
      return film_passed_[f] != 0;
    });
    for (PathLanes& lanes : path_lanes_) {
      lanes.walking &= keep;
      lanes.counting &= keep;
    }
    clean_ |= freed_;
    freed_ = 0;
  }

  // Applies `clear` to every position listed in `touched` (every one of `total` once the list has
  // overflowed: then in order, listing them again in order) and keeps listed those for which it
  // returns true, the positions with bits left.
  template <class ClearOne>
  static void ClearTouched(CappedList& touched, uint64_t total, const ClearOne& clear) {
    if (touched.Overflowed()) {
      touched.Clear();
      for (DenseIndex i = 0; i < total; ++i) {
        if (clear(i)) touched.Push(i);
      }
      return;
    }
    std::vector<DenseIndex>& items = touched.Items();
    size_t kept = 0;
    for (const DenseIndex i : items) {
      if (clear(i)) items[kept++] = i;
    }
    items.resize(kept);
  }

  const LocalGraph& local_;
  const Graph& graph_;
  const Landmarks& landmarks_;
  const std::vector<ReachCap>& caps_;
  const HangingPaths& hanging_;
  const ScanTargets& targets_;
  const Constants constants_;

  std::vector<ActorLanes<LaneMask>> actor_;
  std::vector<LaneMask> film_reached_;  // lanes whose actors at the last step play in the film
  std::vector<LaneMask> film_passed_;   // lanes the film has already passed on to its cast
  CappedList frontier_;                 // actors reached at the last step (in some lane)
  CappedList next_frontier_;
  std::vector<DenseIndex> level_films_;  // films reached at this step
  CappedList touched_actors_;            // actors with a bit in `seen`
  CappedList touched_films_;             // films with a bit in `film_passed_`
  LaneCounters<LaneMask> found_;         // per lane, actors first reached at this step
  // Per hanging path, the lanes that walk it (whose source is on it, or out of room for runs)
  // and those that count it.
  struct PathLanes {
    LaneMask walking = 0;
    LaneMask counting = 0;
  };
  std::vector<PathLanes> path_lanes_;
  std::array<std::array<PathRun, kRunsPerLane>, kLanes> runs_{};
  std::array<uint8_t, kLanes> run_count_{};

  std::array<Lane, kLanes> lanes_{};
  std::array<LaneMask, 2> open_{};  // per measure, lanes whose scan is still to decide in it
  LaneMask active_ = 0;             // lanes whose scan is running: open in some measure
  LaneMask freed_ = 0;              // lanes decided whose bits are still in the masks
  LaneMask clean_ = ~LaneMask{0};   // lanes free to start a scan
};

}  // namespace

void RunScans(std::span<const DenseIndex> sources, const ScanGraph& graph,
              const ScanTargets& targets) {
  if (sources.empty()) return;
  // 128 lanes take 32 bytes per actor and per film in every worker: up to two million of them
  // together (0.75 GiB for 12 workers) they do; beyond, 64 lanes halve that.
  const Graph& view = graph.local.View();
  if (!targets.narrow_lanes && view.actor_count + view.film_count <= kWideLanesUpTo) {
    Scanner<WideMask>(graph, targets).Run(sources);
  } else {
    Scanner<NarrowMask>(graph, targets).Run(sources);
  }
}
