// Splitting a loop over positions into contiguous ranges run on threads of their own, for the
// one-off passes over the whole graph that prepare the scans.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace actor_centrality {

// Ranges are at least this long, so that a small count runs on the calling thread alone: starting
// and joining a thread costs about what a pass over tens of thousands of positions does, and the
// preparation of a small graph would otherwise spend most of its time on them.
inline constexpr uint64_t kMinRange = uint64_t{1} << 16;

// The number of ranges that ForEachPart splits [0, count) into on up to `threads` threads.
inline uint64_t RangeParts(uint64_t count, unsigned threads) {
  return std::clamp<uint64_t>((count + kMinRange - 1) / kMinRange, 1, std::max(threads, 1u));
}

// Calls fn(part, begin, end) on the RangeParts(count, threads) contiguous ranges that cover
// [0, count) once, in order of `part`, each on a thread of its own (the calling thread takes part
// 0), and returns when every range is done.
template <class Fn>
void ForEachPart(uint64_t count, unsigned threads, const Fn& fn) {
  const uint64_t parts = RangeParts(count, threads);
  const uint64_t step = (count + parts - 1) / parts;
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (uint64_t part = 1; part < parts; ++part) {
    const uint64_t begin = std::min(count, part * step);
    const uint64_t end = std::min(count, begin + step);
    helpers.emplace_back([&fn, part, begin, end] { fn(part, begin, end); });
  }
  fn(uint64_t{0}, uint64_t{0}, std::min(count, step));
  for (std::thread& helper : helpers) helper.join();
}

// ForEachPart without the part's number: fn(begin, end).
template <class Fn>
void ForEachRange(uint64_t count, unsigned threads, const Fn& fn) {
  ForEachPart(count, threads, [&fn](uint64_t, uint64_t begin, uint64_t end) { fn(begin, end); });
}

// The number of chunks of `chunk` positions that cover [0, count).
inline uint64_t ChunkCount(uint64_t count, uint64_t chunk) { return (count + chunk - 1) / chunk; }

// Calls fn(index, begin, end) on each of the ChunkCount(count, chunk) ranges of `chunk` positions
// that cover [0, count), on up to RangeParts(count, threads) threads (the calling thread among
// them), each taking the next chunk as it ends one: for passes whose work per position varies
// widely, which fixed ranges would share out unevenly.
template <class Fn>
void ForEachChunk(uint64_t count, uint64_t chunk, unsigned threads, const Fn& fn) {
  const uint64_t chunks = ChunkCount(count, chunk);
  std::atomic<uint64_t> next{0};
  ForEachPart(count, threads, [&](uint64_t, uint64_t, uint64_t) {
    for (uint64_t index = next.fetch_add(1, std::memory_order_relaxed); index < chunks;
         index = next.fetch_add(1, std::memory_order_relaxed)) {
      fn(index, index * chunk, std::min(count, (index + 1) * chunk));
    }
  });
}

}  // namespace actor_centrality
