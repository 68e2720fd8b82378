// Lane masks, one bit ("lane") per scan, and per-lane counters over them: the words the mask engine
// works in.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace actor_centrality {

// Lane masks of 64 or 128 lanes. A dense step reads each actor's and film's mask at random, and a
// wider mask serves more scans for each of those reads; a narrower one halves the masks' memory on
// the largest graphs.
__extension__ typedef unsigned __int128 WideMask;
using NarrowMask = uint64_t;

template <class Mask>
constexpr size_t kLanesOf = 8 * sizeof(Mask);

// The lowest lane set in a mask that is not empty.
inline size_t LowestLane(NarrowMask lanes) { return static_cast<size_t>(std::countr_zero(lanes)); }
inline size_t LowestLane(WideMask lanes) {
  const auto low = static_cast<uint64_t>(lanes);
  if (low != 0) return LowestLane(low);
  return 64 + LowestLane(static_cast<uint64_t>(lanes >> 64));
}

// The number of lanes set in a mask.
inline size_t LaneCount(NarrowMask lanes) { return static_cast<size_t>(std::popcount(lanes)); }
inline size_t LaneCount(WideMask lanes) {
  return LaneCount(static_cast<uint64_t>(lanes)) + LaneCount(static_cast<uint64_t>(lanes >> 64));
}

// The bit of lane `lane` in a mask, 0 or 1.
template <class Mask>
uint64_t LaneBit(Mask lanes, size_t lane) {
  return static_cast<uint64_t>((lanes >> lane) & 1);
}

// One counter per lane, kept in carry-save form: each weight 2^k holds a digit mask and a
// waiting mask, and a lane's count is the sum over k of (digit + waiting) bits times 2^k. A mask
// added at a weight that already has one waiting goes through one full adder with the digit and
// the waiting mask, whose carry moves up a weight: a mask costs two full adders on average,
// instead of a carry chain that runs as long as the longest carry among the lanes.
template <class Mask>
class LaneCounters {
 public:
  void Add(Mask lanes) {
    for (size_t k = 0; lanes != 0; ++k) {
      if (waiting_[k] == 0) {
        waiting_[k] = lanes;
        used_ = std::max(used_, k + 1);
        return;
      }
      const Mask digit = digit_[k];
      const Mask waiting = waiting_[k];
      digit_[k] = digit ^ waiting ^ lanes;
      lanes = (digit & waiting) | (lanes & (digit ^ waiting));
      waiting_[k] = 0;
    }
  }
  uint64_t Count(size_t lane) const {
    uint64_t count = 0;
    for (size_t k = 0; k < used_; ++k) {
      const uint64_t here = LaneBit(digit_[k], lane) + LaneBit(waiting_[k], lane);
      count += here << k;
    }
    return count;
  }
  void Clear() {
    const auto used = static_cast<std::ptrdiff_t>(used_);
    std::fill(digit_.begin(), digit_.begin() + used, Mask{0});
    std::fill(waiting_.begin(), waiting_.begin() + used, Mask{0});
    used_ = 0;
  }

 private:
  std::array<Mask, 64> digit_{};  // 64 weights: a count never overflows
  std::array<Mask, 64> waiting_{};
  size_t used_ = 0;
};

}  // namespace actor_centrality
