// What a worker's scans report, wherever they run (in a lane, on their own, or on the tables'
// graph before the renumbered graph is ready): each outcome to the sink of the measure it decides,
// and the counts that the scan statistics keep.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "lane_decisions.h"
#include "scan_graph.h"
#include "scan_targets.h"

namespace actor_centrality {

class ScanReports {
 public:
  ScanReports(const ScanTargets& targets, uint64_t actor_count)
      : targets_(targets), constants_(ConstantsFor(actor_count, targets.component_bounds)) {}

 protected:
  bool Ranks(size_t measure) const { return targets_.sinks[measure] != nullptr; }
  ScanSink& Sink(size_t measure) const { return *targets_.sinks[measure]; }
  ScanTally& Tally(size_t measure) const { return *targets_.tallies[measure]; }

  // The steps serve every ranked measure, so each counts them.
  void CountStep(uint64_t ScanTally::*counter, uint64_t by = 1) {
    for (size_t m = 0; m < targets_.sinks.size(); ++m) {
      if (Ranks(m)) Tally(m).*counter += by;
    }
  }

  // A scan is released, decided in every measure, having walked to `distance` (the one after
  // its last).
  void CountReleaseAt(uint64_t distance) {
    if constexpr (kScanStatistics) {
      const size_t bucket = ReleaseBucket(distance);
      for (size_t m = 0; m < targets_.sinks.size(); ++m) {
        if (Ranks(m)) ++Tally(m).released_at[bucket];
      }
    }
  }

  // The scan of `lane` has ended, complete, in `kMeasure`.
  template <Measure kMeasure>
  void ReportCompleted(const Lane& lane) {
    constexpr size_t m = MeasureIndex(kMeasure);
    // A complete scan reaches its whole component, as the component bounds assume.
    assert(lane.reached == lane.component);
    ++Tally(m).completed;
    Tally(m).removed += lane.reached;
    Sink(m).Completed(lane.source, FinalScore<kMeasure>(lane, constants_), lane.reached,
                      lane.distance_sum);
  }

  void ReportAbandoned(size_t measure, DenseIndex source, uint64_t removed, bool early,
                       const KthEntry& kth) {
    ScanTally& tally = Tally(measure);
    ++tally.abandoned;
    tally.decided_early += early ? 1 : 0;
    tally.removed += removed;
    Sink(measure).Abandoned(source, kth);
  }

  // Tests the scan of `lane`, whose next distance holds n actors, in `kMeasure`, where it is
  // still open, against the k-th entry read now; reports an abandon, or the completion when n is
  // 0, and returns whether either closed the scan in `kMeasure`.
  template <Measure kMeasure>
  bool TestAndReport(const Lane& lane, uint64_t n, double& next_prefix) {
    constexpr size_t m = MeasureIndex(kMeasure);
    const KthEntry kth = Sink(m).Kth();
    const double threshold = AbandonThreshold(kMeasure, kth, lane.source);
    const Decision decision = DecideLane<kMeasure>(lane, n, threshold, constants_, next_prefix);
    if (decision.abandon) {
      ReportAbandoned(m, lane.source, lane.reached, decision.early, kth);
      return true;
    }
    if (n != 0) return false;
    ReportCompleted<kMeasure>(lane);
    return true;
  }

  const ScanTargets& targets_;
  const Constants constants_;
};

}  // namespace actor_centrality
