// Lane recycling: a lane freed by a decision takes the worker's next source once its bits are
// cleared from the touched actors and films, in one pass for all the lanes freed by then: at once
// when few actors and films are touched, else once a share of the lanes are free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanging_runs.h"
#include "lane_masks.h"
#include "mask_engine.h"

namespace actor_centrality {

// Freed lanes are refilled, while the others run, once they are 1 / kRefillShare of all lanes.
constexpr uint64_t kRefillShare = 2;

template <class LaneMask>
class LaneRecycler {
  static constexpr size_t kLanes = kLanesOf<LaneMask>;

 public:
  bool AnyClean() const { return clean_ != 0; }
  // The lowest clean lane, of which there is one, left clean.
  size_t LowestClean() const { return LowestLane(clean_); }
  // Takes the lowest clean lane, of which there is one.
  size_t TakeClean() {
    const size_t index = LowestLane(clean_);
    clean_ &= clean_ - 1;
    return index;
  }
  // The lanes in `lanes` are decided: free, once cleared.
  void Free(LaneMask lanes) { freed_ |= lanes; }
  bool AnyFreed() const { return freed_ != 0; }

  // Whether the freed lanes are to be cleared now, with `active` still running. Clearing walks
  // every touched actor and film, so it waits until at least 1 / kRefillShare of the lanes are
  // free, unless the walk is short. Lanes started together also share their dense steps, which the
  // graph's long tails would otherwise spread out: a lane that walks a long chain keeps the
  // others' costly first steps apart when they start one by one.
  bool ClearDue(LaneMask active, const MaskEngine<LaneMask>& engine) const {
    const auto freed = static_cast<uint64_t>(LaneCount(freed_));
    return active == 0 || freed * kRefillShare >= kLanes || engine.Touched() <= freed * 4096;
  }

  // Removes the freed lanes' bits from the engine's masks and the runs' paths: they are clean.
  void ClearFreed(MaskEngine<LaneMask>& engine, HangingRuns<LaneMask>& runs) {
    const LaneMask keep = ~freed_;
    engine.ClearLanes(keep);
    runs.ClearLanes(keep);
    clean_ |= freed_;
    freed_ = 0;
  }

 private:
  LaneMask freed_ = 0;             // lanes decided whose bits are still in the masks
  LaneMask clean_ = ~LaneMask{0};  // lanes free to start a scan
};

}  // namespace actor_centrality
