// memory-rates: what this machine's memory gives the dense steps, on 12 threads as the program
// runs them. Two rates:
//   - streaming: each thread sums its own part of one large array in order (the in-order half of
//     a dense step: actors' masks, offsets and film lists), bytes per second for all threads;
//   - mask reads: each thread reads 32-byte masks at random positions of an array of its own,
//     the positions streamed in order from a list, and ORs them together (the pull's read of
//     each film's mask), reads per second for all threads and nanoseconds per read per thread.
// The mask reads are measured at several footprints per thread: one that fits a core's L2, and
// the film masks of the generated graphs of 1M and 3M actors (300,000 and 900,000 films).
// Prints one JSON object per line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 12;
constexpr int kRepeats = 5;  // the best of these is kept: other jobs only ever slow a run down

struct alignas(32) Mask {
  uint64_t words[4];
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs body(thread) on every thread at once; returns the wall time of the slowest.
template <class Body>
double OnAllThreads(const Body& body) {
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&body, t] { body(t); });
  for (auto& thread : threads) thread.join();
  return Seconds(start);
}

void Streaming(uint64_t bytes_per_thread) {
  const uint64_t words = bytes_per_thread / sizeof(uint64_t);
  std::vector<std::vector<uint64_t>> parts(kThreads);
  OnAllThreads([&](int t) {  // each thread touches its own part first, so its pages are local
    parts[t].resize(words);
    std::iota(parts[t].begin(), parts[t].end(), uint64_t{0});
  });
  std::vector<uint64_t> sums(kThreads);
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    best = std::min(best, OnAllThreads([&](int t) {
      uint64_t sum = 0;
      for (const uint64_t word : parts[t]) sum += word;
      sums[t] = sum;
    }));
  }
  std::printf("{\"kind\": \"streaming\", \"threads\": %d, \"bytes_per_thread\": %llu, "
              "\"seconds\": %.6f, \"bytes_per_second\": %.6g, \"check\": %llu}\n",
              kThreads, static_cast<unsigned long long>(bytes_per_thread), best,
              static_cast<double>(bytes_per_thread) * kThreads / best,
              static_cast<unsigned long long>(sums[0] & 1));
}

void MaskReads(uint64_t masks_per_thread, uint64_t reads_per_thread) {
  std::vector<std::vector<Mask>> masks(kThreads);
  std::vector<std::vector<uint32_t>> positions(kThreads);
  OnAllThreads([&](int t) {
    masks[t].assign(masks_per_thread, Mask{{1, 2, 3, static_cast<uint64_t>(t)}});
    std::mt19937_64 random(static_cast<uint64_t>(t) + 1);
    positions[t].resize(reads_per_thread);
    for (auto& p : positions[t]) p = static_cast<uint32_t>(random() % masks_per_thread);
  });
  std::vector<uint64_t> folded(kThreads);
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    best = std::min(best, OnAllThreads([&](int t) {
      uint64_t a = 0, b = 0, c = 0, d = 0;
      const Mask* m = masks[t].data();
      for (const uint32_t p : positions[t]) {
        a |= m[p].words[0];
        b |= m[p].words[1];
        c |= m[p].words[2];
        d |= m[p].words[3];
      }
      folded[t] = a ^ b ^ c ^ d;
    }));
  }
  const double reads = static_cast<double>(reads_per_thread) * kThreads;
  std::printf("{\"kind\": \"mask_reads\", \"threads\": %d, \"footprint_bytes_per_thread\": %llu, "
              "\"reads_per_thread\": %llu, \"seconds\": %.6f, \"reads_per_second\": %.6g, "
              "\"ns_per_read_per_thread\": %.3f, \"check\": %llu}\n",
              kThreads, static_cast<unsigned long long>(masks_per_thread * sizeof(Mask)),
              static_cast<unsigned long long>(reads_per_thread), best, reads / best,
              best * 1e9 / static_cast<double>(reads_per_thread),
              static_cast<unsigned long long>(folded[0] & 1));
}

}  // namespace

int main() {
  Streaming(uint64_t{256} << 20);
  for (const uint64_t films : {uint64_t{8'000}, uint64_t{300'000}, uint64_t{900'000}}) {
    MaskReads(films, 20'000'000);
  }
  return 0;
}
