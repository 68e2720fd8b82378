// The scans of one worker in lanes of one mask width: sources started in order as lanes come
// free, a scan that would share no step with the others run on its own, and the shared steps
// taken until every scan is decided (scan_kernel.cpp says how the parts split the work).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "hanging_runs.h"
#include "lane_lifecycle.h"
#include "lane_masks.h"
#include "lane_recycling.h"
#include "mask_engine.h"
#include "scan_graph.h"
#include "scan_targets.h"
#include "solo_search.h"

namespace actor_centrality {

// Local to each file that includes it, as if written there: the portable widths' file and the
// vector lanes' file each inline what they instantiate as they see fit.
namespace {

// And so do scans from components of at most this many actors per distance that the farthest
// actor lies at at least (its landmark bound).
inline constexpr uint64_t kAlonePerDistance = 4;

// Whether the scan of `lane`, before its first step, runs on its own.
inline bool RunsAlone(const Lane& lane) {
  return lane.component <= kAloneUpTo ||
         lane.component <= kAlonePerDistance * (lane.landmark.Reach() + 1);
}

template <class LaneMask>
class Scanner {
 public:
  Scanner(const ScanGraph& scan_graph, const ScanTargets& targets)
      : graph_(scan_graph),
        runs_(scan_graph.hanging),
        alone_(scan_graph.local),
        lifecycle_(scan_graph, targets, engine_, runs_, recycler_),
        targets_(targets) {}

  // Starts the sources in order as lanes come free, and steps until every scan is decided.
  void Run(std::span<const DenseIndex> sources) {
    size_t next_source = 0;
    while (true) {
      for (; recycler_.AnyClean() && next_source < sources.size(); ++next_source) {
        if (targets_.Cancelled()) return;
        if (lifecycle_.CompletedAtOnce(sources[next_source])) continue;
        const Lane lane = lifecycle_.Unstarted(sources[next_source]);
        const bool alone = RunsAlone(lane);
        const unsigned open = lifecycle_.OpenAfterStartTests(lane, alone);
        if (open == 0) continue;
        if (alone) {
          lifecycle_.RunAlone(recycler_.LowestClean(), lane, open, alone_);
          continue;
        }
        if (!engine_) {
          engine_.emplace(graph_.local.View(), graph_.local.LargeActorCount(),
                          graph_.local.LargeFilmCount(), !graph_.hanging.Empty());
        }
        lifecycle_.Start(recycler_.TakeClean(), lane, open);
      }
      if (targets_.Cancelled()) return;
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
  const ScanTargets& targets_;
};

}  // namespace

}  // namespace actor_centrality
