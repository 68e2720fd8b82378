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

#include <algorithm>
#include <optional>

#include "cpu_features.h"
#include "lane_masks.h"
#include "mask_engine.h"
#include "scanner.h"
#include "table_scans.h"
#include "vector_scans.h"

namespace actor_centrality {

void RunScans(std::span<const DenseIndex> sources, ScanGraphOnDemand& on_demand,
              const ScanTargets& targets) {
  // The worker's first sources that lie in small components, on the tables' graph, until one
  // does not.
  if (!on_demand.Prepared()) {
    TableScans small(on_demand.Tables(), targets);
    size_t decided = 0;
    while (decided < sources.size() && (decided % 1024 != 0 || !targets.Cancelled()) &&
           small.Decide(sources[decided])) {
      ++decided;
    }
    sources = sources.subspan(decided);
  }
  if (sources.empty() || targets.Cancelled()) return;
  const ScanGraph& graph = on_demand.Get();
  const unsigned lanes = ScanLanes(targets, graph);
  if (lanes >= 256 && VectorLanesSupported()) {
    RunScansOnVectorLanes(sources, graph, targets);
  } else if (lanes >= 128) {
    Scanner<WideMask>(graph, targets).Run(sources);
  } else {
    Scanner<NarrowMask>(graph, targets).Run(sources);
  }
}

uint64_t MaskBytes(uint64_t actors, uint64_t films, unsigned lanes) {
  return MaskEngineBytes(actors, films, lanes / 8);
}

unsigned LanesWithin(uint64_t budget, uint64_t actors, uint64_t films, unsigned workers,
                     bool portable) {
  // On processors with AVX2, 256 lanes: a random read of a mask costs about what it costs at
  // 128 lanes, for twice the scans.
  for (const unsigned lanes : {256u, 128u}) {
    if (lanes == 256 && (portable || !VectorLanesSupported())) continue;
    if (MaskBytes(actors, films, lanes) * workers <= budget) return lanes;
  }
  return 64;
}

unsigned ScanLanes(const ScanTargets& targets, const ScanGraph& graph) {
  if (targets.lanes != 0) return targets.lanes;
  return LanesWithin(targets.mask_budget, graph.local.LargeActorCount(),
                     graph.local.LargeFilmCount(), std::max(targets.workers, 1u), targets.portable);
}

}  // namespace actor_centrality
