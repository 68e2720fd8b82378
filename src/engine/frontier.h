// Frontiers: the subsets of actor or film positions that a scan step walks, and the rules of
// density by which a step walks them. A frontier is a list of positions while it is small and,
// once it holds a set share of all positions, the whole range walked in order (dense), since
// memory read in order is several times faster than at random. By the same kind of rule a step
// either pushes lanes along the casts of the films in play or has every actor pull them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core.h"

namespace actor_centrality {

// A frontier holding at least this share of all positions is walked in position order instead.
constexpr uint64_t kInOrderShare = 8;
// Pulling walks every actor still missing lanes, in order; pushing walks the casts of the films
// that pass lanes on, at random. Pushing is chosen while its walk is this many times shorter.
constexpr uint64_t kPullAdvantage = 4;

// Whether pushing along casts that hold `push_work` entries in all beats pulling into every actor.
inline bool PushPays(uint64_t push_work, uint64_t relation_count) {
  return push_work * kPullAdvantage < relation_count;
}

// A subset of the positions 0 .. total - 1: listed while it holds fewer than a share of them (at
// least 64), past that dense, walked as every position in order, so that the frontiers of a worker
// never hold more than a share of the graph.
class Frontier {
 public:
  // The list's room is reserved at once, so that it never grows past the share: only the pages a
  // walk lists are ever touched.
  explicit Frontier(uint64_t total)
      : total_(total), cap_(std::max<uint64_t>(total / kInOrderShare, 64)) {
    items_.reserve(cap_);
  }
  void Add(DenseIndex index) {
    if (dense_) return;
    if (items_.size() >= cap_) {
      dense_ = true;
      return;
    }
    items_.push_back(index);
  }
  void Clear() {
    items_.clear();
    dense_ = false;
  }
  bool Dense() const { return dense_; }
  // The number of positions a walk takes: all of them once dense.
  uint64_t Size() const { return dense_ ? total_ : items_.size(); }
  // Calls fn(position) on every position listed, or on every position in order once dense.
  template <class Fn>
  void ForEach(const Fn& fn) const {
    if (dense_) {
      for (DenseIndex i = 0; i < total_; ++i) fn(i);
    } else {
      for (const DenseIndex i : items_) fn(i);
    }
  }
  // Keeps the positions for which keep(position) returns true, calling it once on each position
  // walked; a dense frontier is walked in order and listed again from scratch.
  template <class Keep>
  void Retain(const Keep& keep) {
    if (dense_) {
      Clear();
      for (DenseIndex i = 0; i < total_; ++i) {
        if (keep(i)) Add(i);
      }
      return;
    }
    size_t kept = 0;
    for (const DenseIndex i : items_) {
      if (keep(i)) items_[kept++] = i;
    }
    items_.resize(kept);
  }
  // Swaps the contents of two frontiers over the same positions.
  void Swap(Frontier& other) {
    std::swap(items_, other.items_);
    std::swap(dense_, other.dense_);
  }

 private:
  uint64_t total_;
  uint64_t cap_;
  std::vector<DenseIndex> items_;
  bool dense_ = false;
};

}  // namespace actor_centrality
