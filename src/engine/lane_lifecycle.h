// The lane lifecycle: a scan's start in a clean lane (after its tests before the start,
// start_tests.h), with its first step taken on its own; after
// each shared step, its test in every measure it is still open in (complete, abandon, or go on)
// and its advance to the next distance; and its release once it is decided in every measure.
// Every outcome is reported to the ranked measures' sinks. A scan may also run on its own, outside
// the shared steps (RunAlone), with the same tests in one of the clean lanes' states. Why the
// decisions are those of one plain scan per source: docs/pruning.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "hanging_runs.h"
#include "lane_decisions.h"
#include "lane_masks.h"
#include "lane_recycling.h"
#include "mask_engine.h"
#include "scan_graph.h"
#include "scan_reports.h"
#include "scan_targets.h"
#include "solo_search.h"
#include "start_tests.h"

namespace actor_centrality {

template <class LaneMask>
class LaneLifecycle : public StartTests {
  static constexpr size_t kLanes = kLanesOf<LaneMask>;

 public:
  // `engine` is made by its owner before the first lane starts.
  LaneLifecycle(const ScanGraph& scan_graph, const ScanTargets& targets,
                std::optional<MaskEngine<LaneMask>>& engine, HangingRuns<LaneMask>& runs,
                LaneRecycler<LaneMask>& recycler)
      : StartTests(scan_graph, targets), engine_(engine), runs_(runs), recycler_(recycler) {}

  // The lanes whose scan is running: open in some measure.
  LaneMask Active() const { return active_; }

  // Starts the scan of `lane`, open in the measures `open`, in the clean lane `index` and takes
  // its first step at once, on its own: the source's co-actors are at distance 1. The first step
  // touches only the source's casts, so the lane needs no shared step for it, and its first shared
  // step (distance 2, often a dense one) is shared with the lanes already running.
  void Start(size_t index, const Lane& lane, unsigned open) {
    const LaneMask bit = Open(index, lane, open);
    runs_.Begin(index, lane.at);
    const uint64_t co_actors = engine_->FirstStep(lane.at, bit, Enter());
    active_ |= bit;
    EndStep(index, co_actors);
  }

  // Takes one shared step of every running lane, then tests or advances each.
  void Step() {
    CountStep(&ScanTally::levels);
    if (engine_->Step(active_, Enter())) {
      CountStep(&ScanTally::pull_levels);
      if constexpr (kScanStatistics) CountStep(&ScanTally::busy_in_dense, LaneCount(active_));
    }
    for (LaneMask pending = active_; pending != 0; pending &= pending - 1) {
      const auto index = LowestLane(pending);
      EndStep(index, engine_->Found(index));
    }
  }

  // Runs the scan of `lane`, open in the measures `open`, on its own to its decision in every
  // measure, in `search`; it keeps its state in the clean lane `index`, which stays clean, since
  // the masks never see it. Its tests are those it would take in a lane, but for the tests due
  // before it has walked kAloneTestEvery more actors since its start or its last test: on a thin
  // component (a long cycle) a test, which sums over the landmark groups, costs more than the few
  // actors of a step, and a small component's scan, which walks fewer, is tested at its end
  // alone. A test left out only decides later, never otherwise (docs/pruning.md, "Skipped
  // tests"), and the test at the scan's end is always taken.
  void RunAlone(size_t index, const Lane& lane, unsigned open, SoloSearch& search) {
    const LaneMask bit = Open(index, lane, open);
    if constexpr (kScanStatistics) CountStep(&ScanTally::alone);
    Lane& alone = lanes_[index];
    uint64_t n = search.Start(lane.at, lane.component);
    uint64_t test_from = kAloneTestEvery;  // the actors reached from which a due test is taken
    while (true) {
      double next_prefix = -1.0;
      if (n == 0 || alone.reached >= test_from) {
        if (TestWhereDue(index, n, next_prefix)) {
          if (((open_[kClosenessAt] | open_[kHarmonicAt]) & bit) == 0) break;
          test_from = alone.reached + kAloneTestEvery;
        }
      }
      Advance(index, n, next_prefix);
      n = search.Next();
    }
    CountRelease(index);
  }

 private:
  // Puts the scan of `lane` in the lane at `index`, open in the measures `open`; returns the
  // lane's bit.
  LaneMask Open(size_t index, const Lane& lane, unsigned open) {
    const LaneMask bit = LaneMask{1} << index;
    for (size_t m = 0; m < open_.size(); ++m) {
      if ((open >> m) & 1) open_[m] |= bit;
    }
    lanes_[index] = lane;
    return bit;
  }

  // What the engine asks at a film that may enter a hanging path.
  auto Enter() {
    return
        [this](DenseIndex f, LaneMask lanes) { return runs_.CountPathEnteredBy(f, lanes, lanes_); };
  }

  // The scan in the lane at `index` is released, decided in every measure, having walked to the
  // distance after its last.
  void CountRelease(size_t index) { CountReleaseAt(lanes_[index].distance + 1); }

  // Ends a step of the running lane at `index`, whose search found `found` actors at its next
  // distance; hanging-path actors it counts there are added. A lane whose search has ended but
  // which still counts path actors finishes at once (FinishOnPaths).
  void EndStep(size_t index, uint64_t found) {
    uint64_t n = found;
    if (runs_.Counting(index)) {
      const uint64_t on_paths = runs_.CountAt(index, lanes_[index].distance + 1);
      if (found == 0 && on_paths != 0) {
        FinishOnPaths(index);
        return;
      }
      n += on_paths;
    }
    if (n == 0 || TestDue(lanes_[index].distance + 1)) {
      TestThenAdvance(index, n);
    } else {
      Advance(index, n, -1.0);  // a long scan between its tests, without the call
    }
  }

  // Finishes the lane at `index`, whose search has ended: the rest of its scan is the hanging
  // paths' actors it counts, a number known at every distance. While the lane is open in
  // harmonic, its sum goes distance by distance, as the plain scan adds it; a lane open in
  // closeness alone jumps to its last distance, since its r and S depend only on the counts and
  // its fate is decided at the last entry (docs/pruning.md, "Closeness at an entry").
  void FinishOnPaths(size_t index) {
    const LaneMask bit = LaneMask{1} << index;
    while ((open_[kHarmonicAt] & bit) != 0) {
      const uint64_t n = runs_.CountAt(index, lanes_[index].distance + 1);
      TestThenAdvance(index, n);
      if (n == 0) return;  // decided in every measure
    }
    if ((active_ & bit) == 0) return;
    runs_.CountToTheEnd(index, lanes_[index]);
    TestThenAdvance(index, 0);
  }

  // Tests the lane at `index` in `kMeasure`, where it is still open: an abandon or a completion
  // closes it there and is reported.
  template <Measure kMeasure>
  void TestIn(size_t index, uint64_t n, double& next_prefix) {
    if (TestAndReport<kMeasure>(lanes_[index], n, next_prefix)) {
      open_[MeasureIndex(kMeasure)] &= ~(LaneMask{1} << index);
    }
  }

  // Tests the running lane at `index`, whose next distance holds n actors, in every measure it
  // is open in where a test is due; then releases it, decided in every measure, or advances it.
  void TestThenAdvance(size_t index, uint64_t n) {
    const LaneMask bit = LaneMask{1} << index;
    double next_prefix = -1.0;  // h over distances <= d + 1, when a decision computed it
    TestWhereDue(index, n, next_prefix);
    if (((open_[kClosenessAt] | open_[kHarmonicAt]) & bit) == 0) {
      active_ &= ~bit;
      recycler_.Free(bit);
      CountRelease(index);
    } else {
      Advance(index, n, next_prefix);
    }
  }

  // Tests the lane at `index`, whose next distance holds n actors, in every measure it is open in,
  // when a test is due there; returns whether one was.
  bool TestWhereDue(size_t index, uint64_t n, double& next_prefix) {
    const LaneMask bit = LaneMask{1} << index;
    if (n != 0 && !TestDue(lanes_[index].distance + 1)) return false;
    if ((open_[kClosenessAt] & bit) != 0) TestIn<Measure::kCloseness>(index, n, next_prefix);
    if ((open_[kHarmonicAt] & bit) != 0) TestIn<Measure::kHarmonic>(index, n, next_prefix);
    return true;
  }

  // Advances the lane at `index`, still open in some measure, to its next distance, holding n
  // actors; harmonic sums are kept only while the lane is open in harmonic.
  void Advance(size_t index, uint64_t n, double next_prefix) {
    if (LaneBit(open_[kHarmonicAt], index) != 0) {
      AdvanceLane<Measure::kHarmonic>(lanes_[index], n, next_prefix);
    } else {
      AdvanceLane<Measure::kCloseness>(lanes_[index], n, next_prefix);
    }
  }

  std::optional<MaskEngine<LaneMask>>& engine_;
  HangingRuns<LaneMask>& runs_;
  LaneRecycler<LaneMask>& recycler_;

  std::array<LaneMask, 2> open_{};  // per measure, lanes whose scan is still to decide in it
  LaneMask active_ = 0;             // lanes whose scan is running: open in some measure
  std::array<Lane, kLanes> lanes_{};
};

}  // namespace actor_centrality
