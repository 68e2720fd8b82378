// The processor's features, read once with the compiler's own detection.
#include "cpu_features.h"

namespace actor_centrality {

namespace {

bool ProcessorHasVectorLanes() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("bmi");
#else
  return false;
#endif
}

}  // namespace

bool VectorLanesSupported() {
  static const bool supported = ProcessorHasVectorLanes();
  return supported;
}

}  // namespace actor_centrality
