// Reach caps by three passes over the casts, and their tightening for one source.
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

NearCaps::NearCaps(const Graph& graph)
    : graph_(graph),
      actor_marked_((graph.actor_count + 63) / 64, 0),
      film_marked_((graph.film_count + 63) / 64, 0) {}

bool NearCaps::Mark(std::vector<uint64_t>& bits, DenseIndex index) {
  uint64_t& word = bits[index / 64];
  const uint64_t bit = uint64_t{1} << (index % 64);
  if ((word & bit) != 0) return false;
  word |= bit;
  return true;
}

// docs/pruning.md, "Distance 2 by the films within reach": the walks behind NearCaps::Tighten.
uint64_t NearCaps::MarkNear(DenseIndex source) {
  const Graph& g = graph_;
  near_.assign(1, source);
  Mark(actor_marked_, source);
  reach_entries_ = 0;
  for (uint64_t fi = g.actor_offsets[source]; fi < g.actor_offsets[source + 1]; ++fi) {
    const DenseIndex f = g.actor_films[fi];
    if (!Mark(film_marked_, f)) continue;  // a film listed twice
    films_.push_back(f);
    reach_entries_ += g.film_offsets[f + 1] - g.film_offsets[f];
    for (uint64_t ai = g.film_offsets[f]; ai < g.film_offsets[f + 1]; ++ai) {
      const DenseIndex a = g.film_actors[ai];
      if (Mark(actor_marked_, a)) near_.push_back(a);
    }
  }
  near_entries_ = 0;
  for (const DenseIndex b : near_) near_entries_ += g.actor_offsets[b + 1] - g.actor_offsets[b];
  return near_.size() - 1;
}

uint64_t NearCaps::FilmsWithinReach(uint64_t limit) {
  const Graph& g = graph_;
  // The cast entries only grow along the walk, and every entry of a near actor lies in a film
  // within reach: the difference does not wrap once the walk is done.
  for (size_t i = 1; i < near_.size(); ++i) {
    const DenseIndex b = near_[i];
    for (uint64_t fi = g.actor_offsets[b]; fi < g.actor_offsets[b + 1]; ++fi) {
      const DenseIndex f = g.actor_films[fi];
      if (!Mark(film_marked_, f)) continue;
      films_.push_back(f);
      reach_entries_ += g.film_offsets[f + 1] - g.film_offsets[f];
    }
    if (reach_entries_ > near_entries_ + limit) return limit + 1;
  }
  return reach_entries_ - near_entries_;
}

void NearCaps::Unmark() {
  for (const DenseIndex f : films_) film_marked_[f / 64] = 0;
  for (const DenseIndex b : near_) actor_marked_[b / 64] = 0;
  films_.clear();
}
