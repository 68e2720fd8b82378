// Reach caps by three passes over the casts.
#include "reach_caps.h"

#include <algorithm>

#include "parallel.h"

std::vector<ReachCap> ReachCaps(const Graph& graph, const Landmarks& landmarks, unsigned threads) {
  std::vector<ReachCap> caps(graph.actor_count);
  // At distance 0 every actor has itself; the counts at distance k are built from those at k - 1.
  std::vector<uint64_t> previous(graph.actor_count, 1);
  std::vector<uint64_t> film_sum(graph.film_count);
  for (size_t k = 0; k < kCappedDistances; ++k) {
    ForEachRange(graph.film_count, threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t f = begin; f < end; ++f) {
        uint64_t sum = 0;
        for (uint64_t ai = graph.film_offsets[f]; ai < graph.film_offsets[f + 1]; ++ai) {
          sum += previous[graph.film_actors[ai]];
        }
        film_sum[f] = sum;
      }
    });
    ForEachRange(graph.actor_count, threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t a = begin; a < end; ++a) {
        // Each film's co-actors: its cast's counts without a's own.
        uint64_t count = 0;
        for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
          count += film_sum[graph.actor_films[fi]] - previous[a];
        }
        caps[a][k] = static_cast<uint32_t>(
            std::min(count, landmarks.ComponentSize(static_cast<DenseIndex>(a)) - 1));
      }
    });
    for (DenseIndex a = 0; a < graph.actor_count; ++a) previous[a] = caps[a][k];
  }
  return caps;
}
