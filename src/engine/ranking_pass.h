// One pass of scans that ranks one measure or both: the workers, each scanning its share of the
// sources with the scan kernel, the shared best-k list of each measure, and what a front end is
// told while the pass runs (each scan's outcome, progress counts) and gets at its end.
//
// Worker g of `total_workers` takes the actors whose id is g modulo total_workers, in ascending
// id order, among the ids ranked. A scan serving both measures goes on until it is decided in
// both, so that both rankings share its steps.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "core.h"
#include "kth_entry.h"
#include "ranking_list.h"
#include "scan_graph.h"
#include "scan_tally.h"
#include "score_board.h"

namespace actor_centrality {

// What a front end is told of one worker's scans in one measure, on that worker's thread, in the
// order the outcomes are decided.
class ScanEvents {
 public:
  virtual ~ScanEvents() = default;
  // The scan of `source` was abandoned: a test against `kth_read` showed that it cannot enter the
  // list. `insertions`: the list's insertions counted after that entry was read.
  virtual void Abandoned(DenseIndex source, const KthEntry& kth_read, uint64_t insertions) = 0;
  // The scan of `source` completed with `score`; then exactly one of the following calls.
  virtual void Completed(DenseIndex source, double score) = 0;
  // It ranks after the k-th entry read then and does not enter the list.
  virtual void ShutOut(uint64_t insertions) = 0;
  // It is offered to the list as insertion number `insertion`, under the list's lock (it may
  // still be the one that the list drops); then Inserted, once the lock is released.
  virtual void Inserting(uint64_t insertion) = 0;
  virtual void Inserted() = 0;
};

// Scans decided so far in one measure, over every worker.
struct PassProgress {
  uint64_t completed = 0;
  uint64_t abandoned = 0;
  uint64_t sources = 0;  // scans to decide in all
};

struct PassPlan {
  uint64_t k = 100;
  bool keep_ties = false;                 // keep the actors beyond k tied with the k-th score
  std::array<bool, 2> ranks{true, true};  // closeness, harmonic
  // This process runs `threads` workers, which are the workers first_worker ..
  // first_worker + threads - 1 of `total_workers` (0: threads).
  unsigned threads = 1;
  uint64_t first_worker = 0;
  uint64_t total_workers = 0;
  // The ids ranked: min_id .. max_id, and of those, when `candidates` is not empty, the actors
  // whose bit is set there (bit i of word i / 64 for the actor at position i).
  int32_t min_id = std::numeric_limits<int32_t>::min();
  int32_t max_id = std::numeric_limits<int32_t>::max();
  std::span<const uint64_t> candidates;
  // When not empty, the sources in the order they are scanned, every actor's position once:
  // worker w of this process takes the ranked ones at w, w + threads, w + 2 threads, ... (the
  // worker numbering across processes is then not used). Empty: by id, as above.
  std::span<const DenseIndex> order;
  // Scans at a time per worker: 64, 128 or 256; 0: the widest whose mask engines, one per worker
  // of this process, fit in `mask_budget` bytes (256 only when not `portable_lanes`), chosen once
  // the part of the graph that lanes scan is known (ScanLanes).
  unsigned lanes = 0;
  uint64_t mask_budget = uint64_t{1} << 30;
  bool portable_lanes = false;
  // Bounds within the source's component (ScanTargets::component_bounds): for a caller that
  // prints nothing per actor.
  bool component_bounds = false;
  // Per measure: the events of worker w (0 .. threads - 1), or none when not set or null.
  std::array<std::function<ScanEvents*(unsigned worker)>, 2> events;
  // When set, runs on the calling thread while the workers scan, is given the board of each
  // measure the pass ranks (null for one it does not) and must return once the boards say that
  // the workers are done.
  std::function<void(KthScoreBoard* closeness, KthScoreBoard* harmonic)> while_scanning;
  // When set, called on a thread of the pass's own about every `progress_every`, and once at the
  // end, with the counts of each ranked measure.
  std::function<void(const std::array<PassProgress, 2>&)> progress;
  std::chrono::milliseconds progress_every{250};
  const std::atomic<bool>* cancel = nullptr;
};

struct PassResult {
  std::array<RankingList, 2> best;  // per measure, best first
  std::array<RankingList, 2> ties;  // beyond k, tied with the k-th score, by id
  std::array<ScanTally, 2> tallies;
  bool cancelled = false;
  unsigned lanes = 0;  // the lanes of the scans in lanes (0: the scan graph was never prepared)
  std::chrono::nanoseconds preparation{0};
  std::chrono::nanoseconds total{0};
};

PassResult RunPass(ScanGraphOnDemand& graph, const ActorTable& actors, const PassPlan& plan);

}  // namespace actor_centrality
