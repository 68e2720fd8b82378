// Splitting a loop over positions into contiguous ranges run on threads of their own, for the
// one-off passes over the whole graph that prepare the scans.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// Calls fn(begin, end) on contiguous ranges that cover [0, count) once, on up to `threads` threads
// (the calling thread takes the first range), and returns when every range is done. Ranges are at
// least `kMinRange` long, so that a small count runs on the calling thread alone: starting and
// joining a thread costs about what a pass over tens of thousands of positions does, and the
// preparation of a small graph would otherwise spend most of its time on them.
template <class Fn>
void ForEachRange(uint64_t count, unsigned threads, const Fn& fn) {
  constexpr uint64_t kMinRange = uint64_t{1} << 16;
  const uint64_t parts =
      std::clamp<uint64_t>((count + kMinRange - 1) / kMinRange, 1, std::max(threads, 1u));
  const uint64_t step = (count + parts - 1) / parts;
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (uint64_t part = 1; part < parts; ++part) {
    const uint64_t begin = std::min(count, part * step);
    const uint64_t end = std::min(count, begin + step);
    helpers.emplace_back([&fn, begin, end] { fn(begin, end); });
  }
  fn(uint64_t{0}, std::min(count, step));
  for (std::thread& helper : helpers) helper.join();
}
