// The counts the scans keep: completed and abandoned scans, and, in builds with scan statistics,
// where the scans' time goes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace actor_centrality {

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

// Adds `part`'s counts to `total`.
inline void AddTally(ScanTally& total, const ScanTally& part) {
  total.completed += part.completed;
  total.abandoned += part.abandoned;
  total.decided_early += part.decided_early;
  total.removed += part.removed;
  total.levels += part.levels;
  total.pull_levels += part.pull_levels;
  total.busy_in_dense += part.busy_in_dense;
  total.alone += part.alone;
  for (size_t b = 0; b < total.released_at.size(); ++b) total.released_at[b] += part.released_at[b];
}

}  // namespace actor_centrality
