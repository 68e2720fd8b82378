// The vector lane masks against plain arrays of 64-bit words: every operation the scans apply,
// and the per-lane counters over them, on masks from empty through sparse and dense to full.
// Skipped where the processor lacks the features (cpu_features.h).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "cpu_features.h"

#if defined(__x86_64__)
#include "lane_masks.h"
#include "vector_lanes.h"

using namespace actor_centrality;

namespace {

// Lanes are numbered 0 to kLanes - 1, so kLanes itself serves below as the answer for the lowest
// lane of an empty mask.
constexpr size_t kLanes = kLanesOf<VectorMask>;
using Words = std::array<uint64_t, kLanes / 64>;  // lane i is bit i % 64 of word i / 64

// What the vector masks give for a pair of masks, read back lane by lane.
struct Outcome {
  Words both, either, differ, inverse, without_lowest, single_lowest;
  bool empty, equal, equal_to_itself;
  size_t lowest, count;
  std::vector<uint64_t> counts;  // per lane, of the masks added to counters
};

// Sets one lane at a time by shifting a one across the whole mask, so the mask is built without
// assuming how its words lie in memory. The target attribute lets this function use processor
// features that the rest of the file is not compiled for, so it may run only after
// VectorLanesSupported() has returned true.
[[gnu::target(VECTOR_LANES_TARGET), gnu::flatten]] VectorMask FromWords(const Words& words) {
  VectorMask mask = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    if (((words[lane / 64] >> (lane % 64)) & 1) != 0) mask |= VectorMask{1} << lane;
  }
  return mask;
}

[[gnu::target(VECTOR_LANES_TARGET), gnu::flatten]] Words ToWords(VectorMask mask) {
  Words words{};
  for (size_t lane = 0; lane < kLanes; ++lane)
    words[lane / 64] |= LaneBit(mask, lane) << (lane % 64);
  return words;
}

// Takes and returns plain words and integers, so that the test body, compiled without the target
// attribute, never handles a VectorMask itself.
[[gnu::target(VECTOR_LANES_TARGET), gnu::flatten]] Outcome Apply(const Words& a_words,
                                                                 const Words& b_words,
                                                                 const std::vector<Words>& added) {
  const VectorMask a = FromWords(a_words);
  const VectorMask b = FromWords(b_words);
  Outcome outcome;
  outcome.both = ToWords(a & b);
  outcome.either = ToWords(a | b);
  outcome.differ = ToWords(a ^ b);
  outcome.inverse = ToWords(~a);
  // The borrow of a - 1 has to cross words: with only lane 130 set, a - 1 sets lanes 0 to 129 and
  // clears 130, and the AND leaves nothing. An empty mask stays empty.
  outcome.without_lowest = ToWords(a & (a - 1));
  outcome.empty = a == 0;
  outcome.equal = a == b;
  // Random pairs are rarely equal, so a second mask built from the same words tests the true
  // result of == in every case.
  outcome.equal_to_itself = a == FromWords(a_words);
  // An empty mask has no lowest lane, so LowestLane is not called on it, and the next line avoids
  // a shift by the full width.
  outcome.lowest = outcome.empty ? kLanes : LowestLane(a);
  outcome.single_lowest = ToWords(outcome.empty ? VectorMask{0} : VectorMask{1} << outcome.lowest);
  outcome.count = LaneCount(a);
  LaneCounters<VectorMask> counters;
  for (const Words& words : added) counters.Add(FromWords(words));
  for (size_t lane = 0; lane < kLanes; ++lane) outcome.counts.push_back(counters.Count(lane));
  return outcome;
}

// A mask whose lanes are set with probability `density` / 8, or every lane of a few words only.
Words RandomWords(std::mt19937_64& random, unsigned density) {
  Words words{};
  // Density 0 gives an empty mask and 8 a full one, since random() % 8 is at most 7; 9 selects
  // this clustered form, where about two words in three are zero.
  if (density == 9) {
    for (uint64_t& word : words) word = random() % 3 == 0 ? random() : 0;
    return words;
  }
  for (uint64_t& word : words) {
    for (unsigned bit = 0; bit < 64; ++bit) {
      if (random() % 8 < density) word |= uint64_t{1} << bit;
    }
  }
  return words;
}

TEST(VectorLanes, AgreeWithPlainWords) {
  if (!VectorLanesSupported())
    GTEST_SKIP() << "the processor lacks the features of the vector lanes";
  std::mt19937_64 random(5);
  // The 4 in the third word is lane 2 * 64 + 2 = 130, so the lowest lane lies beyond the first
  // word.
  std::vector<std::pair<Words, Words>> cases = {
      {Words{}, Words{}}, {Words{}, Words{1}}, {Words{0, 0, 4}, Words{}}};
  Words top{};
  top.back() = uint64_t{1} << 63;
  cases.push_back({top, top});
  Words full;
  full.fill(~uint64_t{0});
  cases.push_back({full, full});
  for (unsigned density = 0; density <= 9; ++density) {
    for (int i = 0; i < 20; ++i)
      cases.push_back({RandomWords(random, density), RandomWords(random, density)});
  }
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    const auto& [a, b] = cases[c];
    std::vector<Words> added;
    std::vector<uint64_t> counts(kLanes, 0);
    // Case 0 adds no masks, so its counts must all be zero; case 39 adds 39, with `a` itself at
    // every fifth, eight times in all.
    for (int i = 0; i < static_cast<int>(c % 40); ++i) {
      added.push_back(i % 5 == 0 ? a : RandomWords(random, static_cast<unsigned>(i % 10)));
      for (size_t lane = 0; lane < kLanes; ++lane)
        counts[lane] += (added.back()[lane / 64] >> (lane % 64)) & 1;
    }
    const Outcome outcome = Apply(a, b, added);
    Words both, either, differ, inverse, without_lowest, single_lowest{};
    size_t count = 0;
    size_t lowest = kLanes;
    for (size_t w = 0; w < a.size(); ++w) {
      both[w] = a[w] & b[w];
      either[w] = a[w] | b[w];
      differ[w] = a[w] ^ b[w];
      inverse[w] = ~a[w];
      count += static_cast<size_t>(std::popcount(a[w]));
      if (lowest == kLanes && a[w] != 0)
        lowest = 64 * w + static_cast<size_t>(std::countr_zero(a[w]));
    }
    without_lowest = a;
    // For an empty mask, lowest / 64 would index one past the last word.
    if (lowest < kLanes) {
      without_lowest[lowest / 64] &= ~(uint64_t{1} << (lowest % 64));
      single_lowest[lowest / 64] = uint64_t{1} << (lowest % 64);
    }
    EXPECT_EQ(outcome.both, both);
    EXPECT_EQ(outcome.either, either);
    EXPECT_EQ(outcome.differ, differ);
    EXPECT_EQ(outcome.inverse, inverse);
    EXPECT_EQ(outcome.without_lowest, without_lowest);
    EXPECT_EQ(outcome.empty, count == 0);
    EXPECT_EQ(outcome.equal, a == b);
    EXPECT_TRUE(outcome.equal_to_itself);
    EXPECT_EQ(outcome.lowest, lowest);
    EXPECT_EQ(outcome.single_lowest, single_lowest);
    EXPECT_EQ(outcome.count, count);
    EXPECT_EQ(outcome.counts, counts);
  }
}

}  // namespace
#endif
