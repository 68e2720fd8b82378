// The scans on 256 lanes, built for AVX2 as one function with everything it calls inlined
// (vector_lanes.h says why).
#include "vector_scans.h"

#include <cstdlib>

#include "scanner.h"
#if defined(__x86_64__)
#include "vector_lanes.h"

namespace actor_centrality {

[[gnu::target(VECTOR_LANES_TARGET), gnu::flatten]] void RunScansOnVectorLanes(
    std::span<const DenseIndex> sources, const ScanGraph& graph, const ScanTargets& targets) {
  Scanner<VectorMask>(graph, targets).Run(sources);
}
#else
// Elsewhere VectorLanesSupported() is false.
void RunScansOnVectorLanes(std::span<const DenseIndex>, const ScanGraph&, const ScanTargets&) {
  std::abort();
}
#endif

}  // namespace actor_centrality
