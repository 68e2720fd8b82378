// The linking index: a seeded hash table over the sorted ids, or binary search when it clusters.
#include "id_index.h"

#include <chrono>
#include <random>

namespace actor_centrality {

IdIndex::IdIndex(std::span<const int32_t> sorted_ids, uint64_t seed)
    : ids_(sorted_ids), seed_(seed) {
  unsigned bits = 4;
  while ((size_t{1} << bits) < 2 * ids_.size()) ++bits;
  shift_ = 64 - bits;
  mask_ = (size_t{1} << bits) - 1;
  slots_.assign(mask_ + 1, Slot{0, kEmpty});
  for (DenseIndex i = 0; i < ids_.size(); ++i) {
    size_t slot = Home(ids_[i]);
    for (size_t probe = 0; slots_[slot].index != kEmpty; ++probe, slot = (slot + 1) & mask_) {
      if (probe == kLongestRun) {
        slots_.clear();
        return;
      }
    }
    slots_[slot] = Slot{ids_[i], i};
  }
  size_t run = 0;
  for (size_t pass = 0; pass < 2 * slots_.size(); ++pass) {  // runs may wrap around the end
    run = slots_[pass & mask_].index == kEmpty ? 0 : run + 1;
    if (run > kLongestRun) {
      slots_.clear();
      return;
    }
  }
}

uint64_t IdIndex::RandomSeed() {
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device source;
    seed ^= (uint64_t{source()} << 32) | source();
  } catch (const std::exception&) {
    // No random source: the clock alone still differs from run to run.
  }
  return Mix64(seed);
}

}  // namespace actor_centrality
