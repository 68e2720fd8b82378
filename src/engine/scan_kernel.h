// The scan kernel: breadth-first scans of the actor-film-actor graph from a worker's sources, 64,
// 128 or 256 at a time, each decided (completed or abandoned) as soon as its outcome against the
// current k-th score is certain.
#pragma once

#include <cstdint>
#include <span>

#include "core.h"
#include "scan_graph.h"
#include "scan_targets.h"

namespace actor_centrality {

// Scans every source in `sources` (actor positions in the tables' dense order) in this order of
// starting; each source's outcome is reported exactly once to each ranked measure, under that
// position. Memory is allocated once per call.
void RunScans(std::span<const DenseIndex> sources, ScanGraphOnDemand& graph,
              const ScanTargets& targets);

// The widest lanes whose mask engines, one for each of `workers` workers whose lanes reach
// `actors` and `films`, fit in `budget` bytes: 256 where the processor has them and `portable` is
// false, else 128, and 64 when nothing wider fits.
unsigned LanesWithin(uint64_t budget, uint64_t actors, uint64_t films, unsigned workers,
                     bool portable);
// The bytes of one worker's mask engine at `lanes` lanes, for lanes that reach `actors` and
// `films`.
uint64_t MaskBytes(uint64_t actors, uint64_t films, unsigned lanes);

// The lanes of the scans of `targets` on `graph`: targets.lanes, or when 0 the widest within its
// budget (LanesWithin) on the part of the graph that the lanes scan.
unsigned ScanLanes(const ScanTargets& targets, const ScanGraph& graph);

}  // namespace actor_centrality
