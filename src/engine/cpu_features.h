// Which processor-specific paths the scans may take, found once per process: the 256-lane masks
// of vector_lanes.h need an x86-64 processor with AVX2, POPCNT and BMI1 (and an operating system
// that saves the AVX registers). A caller may still ask for the portable path on any processor
// (LanesWithin): the tests compare the two.
#pragma once

namespace actor_centrality {

// Whether the scans may use the 256-lane masks.
bool VectorLanesSupported();

}  // namespace actor_centrality
