// Which processor-specific paths the scans may take, found once per process: the 256-lane masks
// of vector_lanes.h need an x86-64 processor with AVX2, POPCNT and BMI1 (and an operating system
// that saves the AVX registers). The environment variable ACTOR_CENTRALITY_PORTABLE,
// set to anything but "" or "0", makes every processor take the portable path, as one without
// them would: the tests compare the two.
#pragma once

// Whether the scans may use the 256-lane masks.
bool VectorLanesSupported();
