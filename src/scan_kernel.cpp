// Multi-source breadth-first scans with per-lane decisions.
//
// A worker runs up to 128 scans at once (64 on the largest graphs), one lane of a mask per scan,
// in one breadth-first search over the bipartite graph of actors and films, split by job:
// - the mask engine (mask_engine.h) advances every running lane by one distance per step, over a
//   frontier walked as a list or densely (frontier.h), pushing or pulling by density;
// - the lane lifecycle (lane_lifecycle.h) starts a scan in a clean lane, tests it after each step
//   against the current k-th score of each measure it serves (complete, abandon, or go on),
//   advances it and releases it;
// - the hanging-path runs (hanging_runs.h) count the actors of long paths hanging off the graph
//   instead of walking them;
// - lane recycling (lane_recycling.h) clears freed lanes' bits so that they take the next sources.
// The decisions are those of one plain scan per source that tests its bound at every entry it
// removes from its queue; the arguments are in docs/pruning.md.
#include "scan_kernel.h"

#include "hanging_runs.h"
#include "lane_lifecycle.h"
#include "lane_masks.h"
#include "lane_recycling.h"
#include "mask_engine.h"

namespace {

// The largest graph, in actors and films, whose scans use 128 lanes.
constexpr uint64_t kWideLanesUpTo = 2'000'000;

template <class LaneMask>
class Scanner {
 public:
  Scanner(const ScanGraph& scan_graph, const ScanTargets& targets)
      : engine_(scan_graph.local.View(), !scan_graph.hanging.Empty()),
        runs_(scan_graph.hanging),
        lifecycle_(scan_graph, targets, engine_, runs_, recycler_) {}

  // Starts the sources in order as lanes come free, and steps until every scan is decided.
  void Run(std::span<const DenseIndex> sources) {
    size_t next_source = 0;
    while (true) {
      for (; recycler_.AnyClean() && next_source < sources.size(); ++next_source) {
        const Lane lane = lifecycle_.Unstarted(sources[next_source]);
        const unsigned open = lifecycle_.OpenAfterStartTests(lane);
        if (open == 0) continue;
        lifecycle_.Start(recycler_.TakeClean(), lane, open);
      }
      if (lifecycle_.Active() == 0) {
        // Every lane started was decided at its first step.
        if (!recycler_.AnyFreed() || next_source == sources.size()) break;
        recycler_.ClearFreed(engine_, runs_);
        continue;
      }
      lifecycle_.Step();
      if (recycler_.AnyFreed() && next_source < sources.size() &&
          recycler_.ClearDue(lifecycle_.Active(), engine_)) {
        recycler_.ClearFreed(engine_, runs_);
      }
    }
  }

 private:
  MaskEngine<LaneMask> engine_;
  HangingRuns<LaneMask> runs_;
  LaneRecycler<LaneMask> recycler_;
  LaneLifecycle<LaneMask> lifecycle_;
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
