// Index from id to dense position, for the lookups of linking.
//
// Every relation line looks up two ids: an open-addressing hash table answers in about one probe
// where a binary search over the sorted ids takes twenty. The hash is a strong mixer under a seed
// drawn afresh for every index, so the input cannot choose ids that pile up in a few slots. Should
// the slots still cluster (a probe or a run of occupied slots longer than a small bound), the
// index falls back to binary search: building costs at most a bounded number of probes per id,
// and a lookup at most a bounded probe or a logarithmic search, whatever the ids.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core.h"
#include "hash_mix.h"

namespace actor_centrality {

class IdIndex {
 public:
  // `sorted_ids` ascending and distinct, and kept alive by the caller; `seed` chooses the hash.
  explicit IdIndex(std::span<const int32_t> sorted_ids, uint64_t seed = RandomSeed());

  // Starts loading the slot where a search for `id` begins, so that several lookups overlap.
  void Prefetch(int32_t id) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(id)]);
  }

  std::optional<DenseIndex> Find(int32_t id) const {
    if (slots_.empty()) {
      const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
      if (it == ids_.end() || *it != id) return std::nullopt;
      return static_cast<DenseIndex>(it - ids_.begin());
    }
    for (size_t slot = Home(id);; slot = (slot + 1) & mask_) {
      if (slots_[slot].index == kEmpty) return std::nullopt;
      if (slots_[slot].id == id) return slots_[slot].index;
    }
  }

  // Whether lookups go through the hash table (true) or fell back to binary search.
  bool Hashed() const { return !slots_.empty(); }
  // The slot where a search for `id` begins (meaningful while Hashed()).
  size_t Home(int32_t id) const { return Mix64(static_cast<uint32_t>(id) ^ seed_) >> shift_; }

  // A seed no input can know in advance: from the system's random source when it has one.
  static uint64_t RandomSeed();

 private:
  struct Slot {
    int32_t id;
    DenseIndex index;
  };
  static constexpr DenseIndex kEmpty = ~DenseIndex{0};
  static constexpr size_t kLongestRun = 64;

  std::span<const int32_t> ids_;
  std::vector<Slot> slots_;
  uint64_t seed_;
  unsigned shift_ = 0;
  size_t mask_ = 0;
};

}  // namespace actor_centrality
