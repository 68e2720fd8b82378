// Lane masks of 512 lanes held in one AVX-512 register: the operations the scans apply to a lane
// mask (bitwise logic, tests against 0, one-lane masks, the lowest lane, lane counts), each one
// or a few vector instructions. A dense step reads a mask at random per actor and per film, and a
// 512-lane mask is one cache line that serves four times the scans of a 128-lane one.
//
// x86-64 only. Every operation is compiled for the features of VECTOR_LANES_TARGET alone: code
// that uses the type runs only inside a function of that target, entered once cpu_features.h has
// found them, which inlines everything it calls (flatten). So no function of the portable build is
// compiled for AVX-512, and masks never cross a call between code of the two targets, whose
// conventions for passing them differ.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#define VECTOR_LANES_TARGET "avx512f,popcnt,bmi"
#define VECTOR_LANES_INLINE [[gnu::target(VECTOR_LANES_TARGET)]] inline

class alignas(64) VectorMask {
 public:
  using Words = uint64_t __attribute__((vector_size(64)));

  VECTOR_LANES_INLINE VectorMask() : words_{} {}
  // 0, 1 or ~0 as in `LaneMask{1} << index` or `~LaneMask{0}`: the value in the lowest word.
  VECTOR_LANES_INLINE VectorMask(uint64_t low) : words_{low, 0, 0, 0, 0, 0, 0, 0} {}

  // The mask of lane `lane` alone (what `LaneMask{1} << lane` means for a mask of 1).
  VECTOR_LANES_INLINE VectorMask operator<<(size_t lane) const {
    // Only shifts of a one-word mask occur: the lowest word moves to word lane / 64.
    const auto word = static_cast<unsigned>(lane / 64);
    const uint64_t moved = static_cast<uint64_t>(words_[0]) << (lane % 64);
    return VectorMask(
        _mm512_maskz_set1_epi64(static_cast<__mmask8>(1u << word), static_cast<long long>(moved)));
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

  // The mask less 1, as a 512-bit number: the words below the lowest non-zero one wrap to ~0.
  // `m & (m - 1)` removes m's lowest lane.
  VECTOR_LANES_INLINE friend VectorMask operator-(VectorMask a, int one) {
    const __mmask8 nonzero = NonZeroWords(a);
    const auto lowest = static_cast<__mmask8>(nonzero & -nonzero);
    const auto below = static_cast<__mmask8>(lowest - 1);
    const __m512i v = Vector(a);
    const __m512i less = _mm512_mask_sub_epi64(v, lowest, v, _mm512_set1_epi64(one));
    return VectorMask(_mm512_mask_mov_epi64(less, below, _mm512_set1_epi64(-1)));
  }

  // Comparisons with 0 (`mask == 0`), and of two masks.
  VECTOR_LANES_INLINE friend bool operator==(VectorMask a, VectorMask b) {
    return _mm512_cmpneq_epi64_mask(Vector(a), Vector(b)) == 0;
  }
  VECTOR_LANES_INLINE friend bool operator==(VectorMask a, int zero) {
    return zero == 0 && NonZeroWords(a) == 0;
  }

  // The lowest lane set in a mask that is not empty.
  VECTOR_LANES_INLINE friend size_t LowestLane(VectorMask lanes) {
    const auto word =
        static_cast<size_t>(std::countr_zero(static_cast<unsigned>(NonZeroWords(lanes))));
    return 64 * word +
           static_cast<size_t>(std::countr_zero(static_cast<uint64_t>(lanes.words_[word])));
  }
  // The number of lanes set.
  VECTOR_LANES_INLINE friend size_t LaneCount(VectorMask lanes) {
    size_t count = 0;
    for (__mmask8 words = NonZeroWords(lanes); words != 0;
         words &= static_cast<__mmask8>(words - 1)) {
      count += static_cast<size_t>(std::popcount(
          static_cast<uint64_t>(lanes.words_[std::countr_zero(static_cast<unsigned>(words))])));
    }
    return count;
  }

 private:
  VECTOR_LANES_INLINE explicit VectorMask(Words words) : words_(words) {}
  VECTOR_LANES_INLINE explicit VectorMask(__m512i v) : words_(reinterpret_cast<Words>(v)) {}
  VECTOR_LANES_INLINE static __m512i Vector(VectorMask a) {
    return reinterpret_cast<__m512i>(a.words_);
  }
  VECTOR_LANES_INLINE static __mmask8 NonZeroWords(VectorMask a) {
    return _mm512_test_epi64_mask(Vector(a), Vector(a));
  }

  Words words_;
};
