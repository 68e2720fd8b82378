// The scans on 256-lane masks in AVX2 registers (vector_lanes.h), in a translation unit of their
// own: the whole of them is inlined into one function built for AVX2, and that function's size
// would otherwise leave the compiler less room to inline the portable widths' code.
#pragma once

#include <span>

#include "scan_graph.h"
#include "scan_targets.h"

namespace actor_centrality {

// RunScans on 256 lanes; called only where VectorLanesSupported() (cpu_features.h).
void RunScansOnVectorLanes(std::span<const DenseIndex> sources, const ScanGraph& graph,
                           const ScanTargets& targets);

}  // namespace actor_centrality
