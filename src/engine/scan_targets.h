// What one pass of scans ranks, and how it runs its lanes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "scan_sink.h"
#include "scan_tally.h"

namespace actor_centrality {

// What one pass of scans ranks: a sink and a tally for each measure it serves, closeness at
// index 0 and harmonic at 1. A measure without a sink is not ranked. A scan serving both goes on
// until it is decided in both, so that both rankings share its steps.
struct ScanTargets {
  std::array<ScanSink*, 2> sinks{};
  std::array<ScanTally*, 2> tallies{};
  // Scans run at a time: 64, 128, or 256 where the processor has them; 0: the widest whose
  // engines, one for each of `workers` workers, fit in `mask_budget` bytes on the part of the graph
  // that the lanes scan, and only up to 128 when `portable` (LanesWithin).
  unsigned lanes = 0;
  uint64_t mask_budget = uint64_t{1} << 30;
  unsigned workers = 1;
  bool portable = false;
  // Scans abandoned by bounds on the final scores within the source's component, which abandon
  // more of them than the plain scan's bounds, for callers that print no decision
  // (docs/pruning.md, "Bounds within the component").
  bool component_bounds = false;
  // When set and true, the scans stop at their next step, leaving the rest undecided.
  const std::atomic<bool>* cancel = nullptr;

  bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

}  // namespace actor_centrality
