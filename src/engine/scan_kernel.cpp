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
// The masks are allocated only once a scan takes a lane, and the renumbered graph with what is
// known of every actor is prepared only once a scan needs it: a worker's first sources that lie
// in small components are scanned before, on the tables' graph (table_scans.h).
// The decisions are those of one plain scan per source that tests its bound at every entry it
// removes from its queue; the arguments are in docs/pruning.md.
#include "scan_kernel.h"

#include <optional>

#include "cpu_features.h"
#include "lane_masks.h"
#include "scanner.h"
#include "table_scans.h"
#include "vector_scans.h"

namespace {

// The largest graph, in actors and films, whose scans use 128 lanes.
constexpr uint64_t kWideLanesUpTo = 2'000'000;

}  // namespace

const ScanGraph& ScanGraphOnDemand::Get() {
  std::call_once(preparing_, [&] {
    owned_.emplace(tables_, threads_);
    ready_.store(&*owned_, std::memory_order_release);
  });
  return *ready_.load(std::memory_order_acquire);
}

void RunScans(std::span<const DenseIndex> sources, ScanGraphOnDemand& on_demand,
              const ScanTargets& targets) {
  // The worker's first sources that lie in small components, on the tables' graph, until one
  // does not.
  if (!on_demand.Prepared()) {
    TableScans small(on_demand.Tables(), targets);
    size_t decided = 0;
    while (decided < sources.size() && small.Decide(sources[decided])) ++decided;
    sources = sources.subspan(decided);
  }
  if (sources.empty()) return;
  const ScanGraph& graph = on_demand.Get();
  // 128 lanes take 32 bytes per actor and per film in every worker: up to two million of them
  // together (0.75 GiB for 12 workers) they do; beyond, 64 lanes halve that. 256 lanes take 64
  // bytes (1.5 GiB at two million).
  const Graph& view = graph.local.View();
  if (!targets.narrow_lanes && view.actor_count + view.film_count <= kWideLanesUpTo) {
    // On processors with AVX2, 256 lanes: a random read of a mask costs about what it costs at
    // 128 lanes, for twice the scans.
    if (!targets.portable_lanes && VectorLanesSupported()) {
      RunScansOnVectorLanes(sources, graph, targets);
      return;
    }
    Scanner<WideMask>(graph, targets).Run(sources);
  } else {
    Scanner<NarrowMask>(graph, targets).Run(sources);
  }
}
