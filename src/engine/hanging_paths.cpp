// Finding hanging paths: every film's cast is reduced to at most two distinct actors (or marked
// larger), then every actor's distinct co-actors to at most two (or marked more). A path is
// walked from each actor with exactly one co-actor, through actors with exactly two, up to the
// first actor that has more or plays in a larger cast: the root. A walk that ends at another
// actor with one co-actor is a whole component, which has no root, and is left to the scans.
#include "hanging_paths.h"

#include "parallel.h"

namespace actor_centrality {

namespace {

constexpr DenseIndex kNobody = UINT32_MAX;
constexpr DenseIndex kCrowd = UINT32_MAX - 1;  // more actors than fit the pair

// Up to two distinct actors, or kCrowd in `second` once a third one is met.
struct Pair {
  DenseIndex first = kNobody;
  DenseIndex second = kNobody;
  bool Crowded() const { return second == kCrowd; }
  void Add(DenseIndex a) {
    if (Crowded() || a == first || a == second) return;
    if (first == kNobody) {
      first = a;
    } else if (second == kNobody) {
      second = a;
    } else {
      second = kCrowd;
    }
  }
  uint32_t Size() const { return Crowded() ? 3 : (first != kNobody) + (second != kNobody); }
  // The member other than `a`, of a pair holding a.
  DenseIndex Other(DenseIndex a) const { return first == a ? second : first; }
};

}  // namespace

HangingPaths::HangingPaths(const GraphView& graph, unsigned threads, uint64_t shortest) {
  std::vector<Pair> casts(graph.film_count);
  ForEachRange(graph.film_count, threads, [&](uint64_t begin, uint64_t end) {
    for (uint64_t f = begin; f < end; ++f) {
      for (uint64_t i = graph.film_offsets[f]; i < graph.film_offsets[f + 1]; ++i) {
        casts[f].Add(graph.film_actors[i]);
      }
    }
  });
  // co_actors[a]: a's distinct co-actors, crowded also when a plays in a cast of three or more.
  std::vector<Pair> co_actors(graph.actor_count);
  ForEachRange(graph.actor_count, threads, [&](uint64_t begin, uint64_t end) {
    for (uint64_t a = begin; a < end; ++a) {
      Pair& mine = co_actors[a];
      for (uint64_t i = graph.actor_offsets[a]; i < graph.actor_offsets[a + 1] && !mine.Crowded();
           ++i) {
        const Pair& cast = casts[graph.actor_films[i]];
        if (cast.Crowded()) {
          mine.second = kCrowd;
        } else if (cast.Size() == 2) {
          mine.Add(cast.Other(static_cast<DenseIndex>(a)));
        }
      }
    }
  });
  std::vector<DenseIndex> chain;
  for (DenseIndex leaf = 0; leaf < graph.actor_count; ++leaf) {
    if (co_actors[leaf].Size() != 1) continue;
    chain.assign(1, leaf);
    DenseIndex previous = leaf;
    DenseIndex at = co_actors[leaf].first;
    while (co_actors[at].Size() == 2) {
      chain.push_back(at);
      const DenseIndex next = co_actors[at].Other(previous);
      previous = at;
      at = next;
    }
    if (co_actors[at].Size() == 1 || chain.size() < shortest) continue;  // a component, or short
    if (paths_.empty()) {
      path_of_actor_.assign(graph.actor_count, kNone);
      entered_by_film_.assign(graph.film_count, kNone);
    }
    const auto path = static_cast<uint32_t>(paths_.size());
    paths_.push_back({at, chain.size()});
    for (const DenseIndex a : chain) path_of_actor_[a] = path;
    const DenseIndex first = chain.back();
    for (uint64_t i = graph.actor_offsets[first]; i < graph.actor_offsets[first + 1]; ++i) {
      const DenseIndex f = graph.actor_films[i];
      if (casts[f].Size() == 2 && casts[f].Other(first) == at) entered_by_film_[f] = path;
    }
  }
}

}  // namespace actor_centrality
