// Lane masks of 256 lanes held in one AVX2 register: the operations the scans apply to a lane
// mask (bitwise logic, tests against 0, one-lane masks, the lowest lane, lane counts), each one
// or a few vector instructions. A dense step reads a mask at random per actor and per film, and a
// 256-lane mask costs one such read, like a 128-lane one, for twice the scans.
//
// x86-64 only. Every operation is compiled for the features of VECTOR_LANES_TARGET alone: code
// that uses the type runs only inside a function of that target, entered once cpu_features.h has
// found them, which inlines everything it calls (flatten). So no function of the portable build is
// compiled for AVX2, and masks never cross a call between code of the two targets, whose
// conventions for passing them differ.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace actor_centrality {

#define VECTOR_LANES_TARGET "avx2,popcnt,bmi"
#define VECTOR_LANES_INLINE [[gnu::target(VECTOR_LANES_TARGET)]] inline

class alignas(32) VectorMask {
 public:
  using Words = uint64_t __attribute__((vector_size(32)));

  VECTOR_LANES_INLINE VectorMask() : words_{} {}
  // 0, 1 or ~0 as in `LaneMask{1} << index` or `~LaneMask{0}`: the value in the lowest word.
  VECTOR_LANES_INLINE VectorMask(uint64_t low) : words_{low, 0, 0, 0} {}

  // The mask of lane `lane` alone (what `LaneMask{1} << lane` means for a mask of 1).
  VECTOR_LANES_INLINE VectorMask operator<<(size_t lane) const {
    // Only shifts of a one-word mask occur: the lowest word moves to word lane / 64.
    const auto word = static_cast<long long>(lane / 64);
    const auto moved = static_cast<long long>(static_cast<uint64_t>(words_[0]) << (lane % 64));
    const __m256i here = _mm256_cmpeq_epi64(_mm256_set1_epi64x(word), WordIndex());
    return VectorMask(_mm256_and_si256(here, _mm256_set1_epi64x(moved)));
  }
  // The bit of lane `lane`, 0 or 1.
  VECTOR_LANES_INLINE friend uint64_t LaneBit(VectorMask lanes, size_t lane) {
    return (static_cast<uint64_t>(lanes.words_[lane / 64]) >> (lane % 64)) & 1;
  }

  VECTOR_LANES_INLINE friend VectorMask operator&(VectorMask a, VectorMask b) {
    return VectorMask(a.words_ & b.words_);
  }
  VECTOR_LANES_INLINE friend VectorMask operator|(VectorMask a, VectorMask b) {
    return VectorMask(a.words_ | b.words_);
  }
  VECTOR_LANES_INLINE friend VectorMask operator^(VectorMask a, VectorMask b) {
    return VectorMask(a.words_ ^ b.words_);
  }
  VECTOR_LANES_INLINE VectorMask operator~() const { return VectorMask(~words_); }
  VECTOR_LANES_INLINE VectorMask& operator&=(VectorMask b) { return *this = *this & b; }
  VECTOR_LANES_INLINE VectorMask& operator|=(VectorMask b) { return *this = *this | b; }

  // The mask less 1, as a 256-bit number: the words below the lowest non-zero one wrap to ~0,
  // and that one loses 1 (adding the all-ones word). `m & (m - 1)` removes m's lowest lane.
  VECTOR_LANES_INLINE friend VectorMask operator-(VectorMask a, int one) {
    const auto lowest = static_cast<long long>(std::countr_zero(NonZeroWords(a) | 16u));
    const __m256i at = _mm256_set1_epi64x(lowest);
    const __m256i below = _mm256_cmpgt_epi64(at, WordIndex());
    const __m256i here = _mm256_cmpeq_epi64(at, WordIndex());
    const __m256i less =
        _mm256_add_epi64(Vector(a), _mm256_and_si256(here, _mm256_set1_epi64x(-one)));
    return VectorMask(_mm256_or_si256(less, below));
  }

  // Comparisons with 0 (`mask == 0`), and of two masks.
  VECTOR_LANES_INLINE friend bool operator==(VectorMask a, VectorMask b) {
    const __m256i differ = Vector(a ^ b);
    return _mm256_testz_si256(differ, differ) != 0;
  }
  VECTOR_LANES_INLINE friend bool operator==(VectorMask a, int zero) {
    return zero == 0 && _mm256_testz_si256(Vector(a), Vector(a)) != 0;
  }

  // The lowest lane set in a mask that is not empty.
  VECTOR_LANES_INLINE friend size_t LowestLane(VectorMask lanes) {
    const auto word = static_cast<size_t>(std::countr_zero(NonZeroWords(lanes)));
    return 64 * word +
           static_cast<size_t>(std::countr_zero(static_cast<uint64_t>(lanes.words_[word])));
  }
  // The number of lanes set.
  VECTOR_LANES_INLINE friend size_t LaneCount(VectorMask lanes) {
    size_t count = 0;
    for (size_t w = 0; w < 4; ++w) {
      count += static_cast<size_t>(std::popcount(static_cast<uint64_t>(lanes.words_[w])));
    }
    return count;
  }

 private:
  VECTOR_LANES_INLINE explicit VectorMask(Words words) : words_(words) {}
  VECTOR_LANES_INLINE explicit VectorMask(__m256i v) : words_(reinterpret_cast<Words>(v)) {}
  VECTOR_LANES_INLINE static __m256i Vector(VectorMask a) {
    return reinterpret_cast<__m256i>(a.words_);
  }
  VECTOR_LANES_INLINE static __m256i WordIndex() { return _mm256_setr_epi64x(0, 1, 2, 3); }
  // Bit w set when word w is not 0.
  VECTOR_LANES_INLINE static unsigned NonZeroWords(VectorMask a) {
    const __m256i zero = _mm256_cmpeq_epi64(Vector(a), _mm256_setzero_si256());
    return ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(zero))) & 15u;
  }

  Words words_;
};

}  // namespace actor_centrality
