// Multi-source breadth-first scans with per-lane decisions.
//
// A worker runs up to 128 scans at once (64 on the largest graphs, 256 on processors with AVX2:
// vector_lanes.h), one lane of a mask per scan, in one breadth-first search over the bipartite
// graph of actors and films, split by job:
// - the mask engine (mask_engine.h) advances every running lane by one distance per step, over a
//   frontier walked as a list or densely (frontier.h), pushing or pulling by density;
// - the lane lifecycle (lane_lifecycle.h) starts a scan in a clean lane, tests it after each step
//   against the current k-th score of each measure it serves (complete, abandon, or go on),
//   advances it and releases it;
// - the hanging-path runs (hanging_runs.h) count the actors of long paths hanging off the graph
//   instead of walking them;
// - lane recycling (lane_recycling.h) clears freed lanes' bits so that they take the next sources.
// A scan whose lane would share nothing with the others runs on its own instead (solo_search.h):
// one from a small component, whose steps are a handful, or from a thin one (a long cycle), whose
// levels hold a few actors each, since lanes meet only in the actors they reach at the same step.
// The masks are allocated only once a scan takes a lane.
// The decisions are those of one plain scan per source that tests its bound at every entry it
// removes from its queue; the arguments are in docs/pruning.md.
#include "scan_kernel.h"

#include <optional>

#include "hanging_runs.h"
#include "lane_lifecycle.h"
#include "lane_masks.h"
#include "lane_recycling.h"
#include "mask_engine.h"
#include "solo_search.h"
#if defined(__x86_64__)
#include "cpu_features.h"
#include "vector_lanes.h"
#endif

namespace {

// The largest graph, in actors and films, whose scans use 128 lanes.
constexpr uint64_t kWideLanesUpTo = 2'000'000;
// Scans from components of at most this many actors run on their own.
constexpr uint64_t kAloneUpTo = 64;
// And so do scans from components of at most this many actors per distance that the farthest
// actor lies at at least (its landmark bound).
constexpr uint64_t kAlonePerDistance = 4;

// Whether the scan of `lane`, before its first step, runs on its own.
bool RunsAlone(const Lane& lane) {
  return lane.component <= kAloneUpTo ||
         lane.component <= kAlonePerDistance * (lane.landmark.Reach() + 1);
}

template <class LaneMask>
class Scanner {
 public:
  Scanner(const ScanGraph& scan_graph, const ScanTargets& targets)
      : graph_(scan_graph),
        runs_(scan_graph.hanging),
        alone_(scan_graph.local.View()),
        lifecycle_(scan_graph, targets, engine_, runs_, recycler_) {}

  // Starts the sources in order as lanes come free, and steps until every scan is decided.
  void Run(std::span<const DenseIndex> sources) {
    size_t next_source = 0;
    while (true) {
      for (; recycler_.AnyClean() && next_source < sources.size(); ++next_source) {
        const Lane lane = lifecycle_.Unstarted(sources[next_source]);
        const unsigned open = lifecycle_.OpenAfterStartTests(lane);
        if (open == 0) continue;
        if (RunsAlone(lane)) {
          lifecycle_.RunAlone(recycler_.LowestClean(), lane, open, alone_);
          continue;
        }
        if (!engine_) engine_.emplace(graph_.local.View(), !graph_.hanging.Empty());
        lifecycle_.Start(recycler_.TakeClean(), lane, open);
      }
      if (lifecycle_.Active() == 0) {
        // Every lane started was decided at its first step.
        if (!recycler_.AnyFreed() || next_source == sources.size()) break;
        recycler_.ClearFreed(*engine_, runs_);
        continue;
      }
      lifecycle_.Step();
      if (recycler_.AnyFreed() && next_source < sources.size() &&
          recycler_.ClearDue(lifecycle_.Active(), *engine_)) {
        recycler_.ClearFreed(*engine_, runs_);
      }
    }
  }

 private:
  const ScanGraph& graph_;
  std::optional<MaskEngine<LaneMask>> engine_;  // made when the first scan takes a lane
  HangingRuns<LaneMask> runs_;
  SoloSearch alone_;
  LaneRecycler<LaneMask> recycler_;
  LaneLifecycle<LaneMask> lifecycle_;
};

#if defined(__x86_64__)
// The scans on 256 lanes, built for AVX2 as one function (vector_lanes.h).
[[gnu::target(VECTOR_LANES_TARGET), gnu::flatten]] void RunOnVectorLanes(
    std::span<const DenseIndex> sources, const ScanGraph& graph, const ScanTargets& targets) {
  Scanner<VectorMask>(graph, targets).Run(sources);
}
#endif

}  // namespace

void RunScans(std::span<const DenseIndex> sources, const ScanGraph& graph,
              const ScanTargets& targets) {
  if (sources.empty()) return;
  // 128 lanes take 32 bytes per actor and per film in every worker: up to two million of them
  // together (0.75 GiB for 12 workers) they do; beyond, 64 lanes halve that. 256 lanes take 64
  // bytes (1.5 GiB at two million).
  const Graph& view = graph.local.View();
  if (!targets.narrow_lanes && view.actor_count + view.film_count <= kWideLanesUpTo) {
#if defined(__x86_64__)
    // On processors with AVX2, 256 lanes: a random read of a mask costs about what it costs at
    // 128 lanes, for twice the scans.
    if (!targets.portable_lanes && VectorLanesSupported()) {
      RunOnVectorLanes(sources, graph, targets);
      return;
    }
#endif
    Scanner<WideMask>(graph, targets).Run(sources);
  } else {
    Scanner<NarrowMask>(graph, targets).Run(sources);
  }
}
