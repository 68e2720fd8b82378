// Landmark distances by one breadth-first sweep per component from its last position.
#include "landmarks.h"

#include <algorithm>

#include "parallel.h"

namespace actor_centrality {

namespace {

// The components whose first position lies in [begin, end): those from the returned first to the
// returned last, given where each component's positions end.
std::pair<size_t, size_t> ComponentsStartingIn(const std::vector<DenseIndex>& ends, uint64_t begin,
                                               uint64_t end) {
  // Component c starts where component c - 1 ends (0 for the first).
  const auto starting_from = [&](uint64_t position) -> size_t {
    if (position == 0) return 0;
    return static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), position) -
                               ends.begin()) +
           1;
  };
  return {std::min(starting_from(begin), ends.size()), std::min(starting_from(end), ends.size())};
}

}  // namespace

Landmarks::Landmarks(const LocalGraph& local, unsigned threads)
    : distance_(local.View().actor_count, 0), component_(local.View().actor_count, 0) {
  const GraphView& graph = local.View();
  const std::vector<DenseIndex>& ends = local.ComponentEnds();
  const auto start_of = [&](size_t c) -> DenseIndex { return c == 0 ? 0 : ends[c - 1]; };
  // Components are disjoint, so every actor and film is met by one sweep only, and the sweeps of
  // the components run on threads, a chunk of positions' components at a time.
  std::vector<uint8_t> actor_met(graph.actor_count, 0);
  std::vector<uint8_t> film_met(graph.film_count, 0);
  // The entry of each component in the arrays per component; the components of one actor, whose
  // landmark is that actor, share one, so that a graph of many isolated actors keeps only what it
  // keeps per actor.
  const auto single = [&](size_t c) { return ends[c] - start_of(c) == 1; };
  std::vector<uint32_t> entry(ends.size());
  uint32_t entries = 0;
  uint32_t single_entry = UINT32_MAX;
  for (size_t c = 0; c < ends.size(); ++c) {
    if (single(c) && single_entry == UINT32_MAX) single_entry = entries++;
    entry[c] = single(c) ? single_entry : entries++;
  }
  // Entry e's largest landmark distance, its depth, is kept in slice_begin_[e + 1] until the
  // slices are laid out (0 for the entry of the components of one actor).
  slice_begin_.assign(entries + 1, 0);
  constexpr uint64_t kChunk = 4096;
  ForEachChunk(graph.actor_count, kChunk, threads, [&](uint64_t, uint64_t begin, uint64_t end) {
    std::vector<DenseIndex> order;  // the sweep's queue: actors by distance
    const auto [first, last] = ComponentsStartingIn(ends, begin, end);
    for (size_t c = first; c < last; ++c) {
      if (single(c)) continue;  // at landmark distance 0
      const DenseIndex landmark = ends[c] - 1;
      order.assign(1, landmark);
      actor_met[landmark] = 1;
      BreadthFirst(
          graph, order, 0,
          [&](DenseIndex f) {
            if (film_met[f] != 0) return false;
            film_met[f] = 1;
            return true;
          },
          [&](DenseIndex b, DenseIndex a) {
            if (actor_met[b] != 0) return false;
            actor_met[b] = 1;
            distance_[b] = distance_[a] + 1;
            return true;
          });
      slice_begin_[entry[c] + 1] = distance_[order.back()];
    }
  });
  // Each entry's slice holds its prefix entries for landmark distances 0..depth.
  for (uint32_t e = 0; e < entries; ++e) slice_begin_[e + 1] += slice_begin_[e] + 1;
  count_upto_.assign(slice_begin_.back(), 0);
  sum_upto_.assign(slice_begin_.back(), 0);
  size_.resize(entries);
  if (single_entry != UINT32_MAX) {
    count_upto_[slice_begin_[single_entry]] = 1;
    size_[single_entry] = 1;
  }
  ForEachChunk(graph.actor_count, kChunk, threads, [&](uint64_t, uint64_t begin, uint64_t end) {
    const auto [first, last] = ComponentsStartingIn(ends, begin, end);
    for (size_t c = first; c < last; ++c) {
      const uint32_t e = entry[c];
      if (single(c)) {
        component_[start_of(c)] = e;
        continue;
      }
      uint64_t* const count = count_upto_.data() + slice_begin_[e];
      uint64_t* const sum = sum_upto_.data() + slice_begin_[e];
      for (DenseIndex v = start_of(c); v < ends[c]; ++v) {
        component_[v] = e;
        ++count[distance_[v]];
        sum[distance_[v]] += distance_[v];
      }
      const uint64_t depth = slice_begin_[e + 1] - slice_begin_[e] - 1;
      for (uint64_t j = 1; j <= depth; ++j) {
        count[j] += count[j - 1];
        sum[j] += sum[j - 1];
      }
      size_[e] = ends[c] - start_of(c);
    }
  });
}

LandmarkView Landmarks::ViewOf(DenseIndex actor) const {
  const uint32_t c = component_[actor];
  const uint64_t begin = slice_begin_[c];
  return LandmarkView{count_upto_.data() + begin, sum_upto_.data() + begin,
                      slice_begin_[c + 1] - begin - 1, distance_[actor]};
}

std::vector<uint64_t> ActorsAlone(const LocalGraph& local, const Landmarks& landmarks,
                                  unsigned threads) {
  const uint64_t actor_count = local.View().actor_count;
  std::vector<uint64_t> alone((actor_count + 63) / 64, 0);
  // Ranges of whole words, so that no two threads write the same one.
  ForEachRange(alone.size(), threads, [&](uint64_t begin, uint64_t end) {
    for (uint64_t w = begin; w < end; ++w) {
      uint64_t word = 0;
      for (uint64_t b = 0; b < 64 && w * 64 + b < actor_count; ++b) {
        const auto actor = static_cast<DenseIndex>(w * 64 + b);
        word |= uint64_t{landmarks.ComponentSize(local.LocalOf(actor)) == 1} << b;
      }
      alone[w] = word;
    }
  });
  return alone;
}

}  // namespace actor_centrality
