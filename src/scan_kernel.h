// The scan kernel: breadth-first scans of the actor-film-actor graph from a worker's sources, 128
// at a time (64 on the largest graphs, 256 on processors with AVX2), each decided (completed or
// abandoned) as soon as its outcome against the current k-th score is certain.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "graph.h"
#include "hanging_paths.h"
#include "landmarks.h"
#include "ranking_list.h"
#include "reach_caps.h"
#include "scores.h"

// The k-th entry of a ranking's list as the scans read it: its score and its actor's position in
// the tables' dense order, which is ascending id order, so positions compare like ids. The lists
// order equal scores by id, lower first. While the list is not full: the score that no bound fails
// against (+inf for closeness, -inf for harmonic) at kAfterEverySource.
struct KthEntry {
  double score;
  DenseIndex source;
};
inline constexpr DenseIndex kAfterEverySource = std::numeric_limits<DenseIndex>::max();

// What the bounds of the scan of `source` are compared with, as they were with the k-th score, so
// that a bound equal to it abandons the scan: the k-th score itself when `source` ranks after the
// k-th entry among equal scores (a larger id); else the k-th score moved one unit in the last place
// towards worse (up for closeness's stored scores, down for harmonic), so that only a bound
// strictly worse than the k-th score abandons the scan of an actor that would rank before the k-th
// entry with an equal score. The k-th entry only gets better (a better score, or an equal score at
// a lower id), and this value with it, for every source: the decisions rely on that as they did on
// the k-th score.
inline double AbandonThreshold(Measure measure, const KthEntry& kth, DenseIndex source) {
  if (source > kth.source) return kth.score;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return std::nextafter(kth.score, measure == Measure::kCloseness ? kInfinity : -kInfinity);
}

// True when a scan of `source` scoring `score` ranks after the k-th entry `kth` in the lists'
// order: a worse score, or an equal one at a larger position.
inline bool RanksAfterKth(Measure measure, double score, DenseIndex source, const KthEntry& kth) {
  return score != kth.score ? RanksAfter(measure, score, kth.score) : source > kth.source;
}

// What a worker's scans report to, and read from, their ranking. Called on the worker's thread.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  // The k-th entry to test against (KthEntry).
  virtual KthEntry Kth() const = 0;
  // The scan of `source` is abandoned: a test against `kth_read` showed that it cannot enter the
  // list.
  virtual void Abandoned(DenseIndex source, const KthEntry& kth_read) = 0;
  // The scan of `source` completed with `score`.
  virtual void Completed(DenseIndex source, double score) = 0;
};

#ifndef SCAN_STATISTICS
#define SCAN_STATISTICS 0
#endif
// Whether the build keeps the counts that only the scan statistics print.
inline constexpr bool kScanStatistics = SCAN_STATISTICS != 0;

// The histogram of the distances at which lanes are released: one bucket for each distance up to
// kReleaseSingles, then one for each power of two above.
inline constexpr size_t kReleaseSingles = 16;
inline constexpr size_t kReleaseBuckets = kReleaseSingles + 1 + 64 - 4;
constexpr size_t ReleaseBucket(uint64_t distance) {
  // Above kReleaseSingles = 2^4, bucket 17 holds 17..31, bucket 18 holds 32..63, and so on.
  return distance <= kReleaseSingles
             ? static_cast<size_t>(distance)
             : kReleaseSingles + 1 + (static_cast<size_t>(std::bit_width(distance)) - 5);
}

// Counts kept by the kernel for the scan statistics.
struct ScanTally {
  uint64_t completed = 0;
  uint64_t abandoned = 0;
  uint64_t decided_early = 0;  // abandoned before the test at a single entry would have shown it
  uint64_t removed = 0;        // entries removed, over all scans
  uint64_t levels = 0;         // level steps of the multi-source search
  uint64_t pull_levels = 0;    // of which were dense and walked every actor
  // Kept only where kScanStatistics:
  uint64_t busy_in_dense = 0;  // running lanes, summed over the dense steps
  uint64_t alone = 0;          // scans run on their own, outside the lanes (SoloSearch)
  // Lanes and scans run alone by the distance they had walked when released, decided in every
  // measure (bucket ReleaseBucket(d)); the scans decided before their start are not among them.
  std::array<uint64_t, kReleaseBuckets> released_at{};
};

// The graph as the scans walk it, renumbered for locality, with what is known of every actor
// before any scan: its component and landmark distances, and its reach caps; and the long paths
// hanging off it, which the scans count without walking.
struct ScanGraph {
  // Prepared on up to `threads` threads.
  ScanGraph(const Graph& graph, unsigned threads)
      : local(graph, threads),
        landmarks(local, threads),
        alone(ActorsAlone(local, landmarks, threads)),
        caps(ReachCaps(local.View(), landmarks, threads)),
        cast_sums(CastSums(local.View(), threads)),
        hanging(local.View(), threads) {}
  LocalGraph local;
  Landmarks landmarks;
  std::vector<uint64_t> alone;      // ActorsAlone: by position in the tables' order
  std::vector<ReachCap> caps;       // by local position
  std::vector<uint32_t> cast_sums;  // by local position
  HangingPaths hanging;
};

// The scan graph, prepared when a scan first needs it, on up to `threads` threads: the scans of
// small components run on the tables' graph (table_scans.h), so that a graph of nothing but small
// components is never renumbered.
class ScanGraphOnDemand {
 public:
  ScanGraphOnDemand(const Graph& tables, unsigned threads) : tables_(tables), threads_(threads) {}
  ScanGraphOnDemand(const ScanGraphOnDemand&) = delete;
  ScanGraphOnDemand& operator=(const ScanGraphOnDemand&) = delete;

  // The graph in the tables' order; not to be walked once Prepared().
  const Graph& Tables() const { return tables_; }
  bool Prepared() const { return ready_.load(std::memory_order_acquire) != nullptr; }
  // The scan graph, prepared by the first caller while any others wait.
  const ScanGraph& Get();

 private:
  const Graph tables_;
  const unsigned threads_;
  std::atomic<const ScanGraph*> ready_{nullptr};
  std::once_flag preparing_;
  std::optional<ScanGraph> owned_;
};

// What one pass of scans ranks: a sink and a tally for each measure it serves, closeness at
// index 0 and harmonic at 1. A measure without a sink is not ranked. A scan serving both goes on
// until it is decided in both, so that both rankings share its steps.
struct ScanTargets {
  std::array<ScanSink*, 2> sinks{};
  std::array<ScanTally*, 2> tallies{};
  bool narrow_lanes = false;    // 64 lanes whatever the graph's size (as on the largest graphs)
  bool portable_lanes = false;  // 64 or 128 lanes even where the processor has 256 (cpu_features.h)
  // Scans abandoned by bounds on the final scores within the source's component, which abandon
  // more of them than the plain scan's bounds, for callers that print no decision
  // (docs/pruning.md, "Bounds within the component").
  bool component_bounds = false;
};

// Scans every source in `sources` (actor positions in the tables' dense order) in this order of
// starting; each source's outcome is reported exactly once to each ranked measure, under that
// position. Memory is allocated once per call.
void RunScans(std::span<const DenseIndex> sources, ScanGraphOnDemand& graph,
              const ScanTargets& targets);
