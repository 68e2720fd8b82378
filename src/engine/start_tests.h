// The tests of a scan before its first step: a scan from an actor alone in its component is
// completed at once, and one whose reach caps already decide it is abandoned without a lane
// (docs/pruning.md, "Closeness before the start" and "Harmonic before the start").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lane_decisions.h"
#include "reach_caps.h"
#include "scan_graph.h"
#include "scan_reports.h"
#include "scan_targets.h"

namespace actor_centrality {

class StartTests : protected ScanReports {
 protected:
  static constexpr size_t kClosenessAt = MeasureIndex(Measure::kCloseness);
  static constexpr size_t kHarmonicAt = MeasureIndex(Measure::kHarmonic);

  StartTests(const ScanGraph& scan_graph, const ScanTargets& targets)
      : ScanReports(targets, scan_graph.local.View().actor_count),
        local_(scan_graph.local),
        landmarks_(scan_graph.landmarks),
        alone_(scan_graph.alone),
        caps_(scan_graph.caps),
        near_caps_(scan_graph.local.View(), scan_graph.cast_sums) {}

 public:
  // A scan in its state before its first step, from the actor at `source` in the tables' order.
  Lane Unstarted(DenseIndex source) const {
    const DenseIndex at = local_.LocalOf(source);
    return Lane{
        source, at, 0, 1, 0, 1, landmarks_.ComponentSize(at), 0.0, 0.0, landmarks_.ViewOf(at)};
  }

  // Completes at once, in every ranked measure, the scan from the actor at `source` when it is
  // alone in its component, and returns true; false otherwise. That scan ends at distance 0 with
  // r = 1 and S = 0, and no test abandons it there: neither the tests before the start nor those
  // at its only entry decide anything at distance 0. So it reports what RunAlone would, in the
  // same order, without a lane's state or a search.
  bool CompletedAtOnce(DenseIndex source) {
    if (((alone_[source / 64] >> (source % 64)) & 1) == 0) return false;
    const Lane lane{source, local_.LocalOf(source), 0, 1, 0, 1, 1, 0.0, 0.0, {}};
    if constexpr (kScanStatistics) CountStep(&ScanTally::alone);
    for (size_t m = 0; m < 2; ++m) {
      if (!Ranks(m)) continue;
      if constexpr (kScanStatistics) ++Tally(m).released_at[ReleaseBucket(lane.distance + 1)];
      if (m == kClosenessAt) {
        ReportCompleted<Measure::kCloseness>(lane);
      } else {
        ReportCompleted<Measure::kHarmonic>(lane);
      }
    }
    return true;
  }

  // Abandons, in each ranked measure, the scan of `lane` whose reach caps already decide it
  // before it starts; returns the measures left to decide (bit 0 closeness, bit 1 harmonic).
  // `alone`: whether the scan will run on its own (RunAlone).
  unsigned OpenAfterStartTests(const Lane& lane, bool alone) {
    const ReachCap& cap = caps_[lane.at];
    const unsigned open = OpenAfterCaps(lane, cap, (1u << kClosenessAt) | (1u << kHarmonicAt));
    // Caps that decide nothing are tightened for this source alone (reach_caps.h, NearCaps), as
    // far as that may spare the scan its lane. A scan run on its own takes no lane, and its own
    // search of a small component costs about what the walk would.
    if (open == 0 || alone) return open;
    // The thresholds the tests before the start compare with (AbandonThreshold), read once.
    const auto threshold = [&](Measure measure, size_t m) {
      return (open >> m) & 1 ? AbandonThreshold(measure, Sink(m).Kth(), lane.source) : 0.0;
    };
    const double closeness_kth = threshold(Measure::kCloseness, kClosenessAt);
    const double harmonic_kth = threshold(Measure::kHarmonic, kHarmonicAt);
    const auto decides = [&](const ReachCap& near) {
      return (((open >> kClosenessAt) & 1) == 0 ||
              DecideBeforeStart<Measure::kCloseness>(lane, near, closeness_kth, constants_)
                  .abandon) &&
             (((open >> kHarmonicAt) & 1) == 0 ||
              DecideBeforeStart<Measure::kHarmonic>(lane, near, harmonic_kth, constants_).abandon);
    };
    return OpenAfterCaps(lane, near_caps_.Tighten(lane.at, cap, lane.component, decides), open);
  }

 private:
  // Of the measures `open`, those in which `cap` does not abandon the scan of `lane` before it
  // starts.
  unsigned OpenAfterCaps(const Lane& lane, const ReachCap& cap, unsigned open) {
    unsigned left = 0;
    if (((open >> kClosenessAt) & 1) != 0 && !AbandonBeforeStart<Measure::kCloseness>(lane, cap)) {
      left |= 1u << kClosenessAt;
    }
    if (((open >> kHarmonicAt) & 1) != 0 && !AbandonBeforeStart<Measure::kHarmonic>(lane, cap)) {
      left |= 1u << kHarmonicAt;
    }
    return left;
  }

  // Abandons the scan of `lane` in `kMeasure`, where it is ranked, when its reach caps decide it
  // before its first step, and reports it; returns whether the measure has nothing left to decide
  // (abandoned, or not ranked).
  template <Measure kMeasure>
  bool AbandonBeforeStart(const Lane& lane, const ReachCap& cap) {
    constexpr size_t m = MeasureIndex(kMeasure);
    if (!Ranks(m)) return true;
    const KthEntry kth = Sink(m).Kth();
    const double threshold = AbandonThreshold(kMeasure, kth, lane.source);
    if (!DecideBeforeStart<kMeasure>(lane, cap, threshold, constants_).abandon) return false;
    ReportAbandoned(m, lane.source, 0, true, kth);
    return true;
  }

  const LocalGraph& local_;
  const Landmarks& landmarks_;
  const std::vector<uint64_t>& alone_;
  const std::vector<ReachCap>& caps_;
  NearCaps near_caps_;
};

}  // namespace actor_centrality
