// The rankings' view of the tables, and connected component sizes by union-find.
#include "graph.h"

#include <numeric>

Graph GraphOf(const ActorTable& actors, const FilmTable& films) {
  const auto a = actors.DenseLists();
  const auto f = films.DenseLists();
  return Graph{actors.Count(),   films.Count(),    a.targets.size(), a.offsets.data(),
               a.targets.data(), f.offsets.data(), f.targets.data()};
}

std::vector<uint32_t> ComponentSizes(const Graph& graph) {
  std::vector<uint32_t> parent(graph.actor_count);
  std::vector<uint32_t> size(graph.actor_count, 1);
  std::iota(parent.begin(), parent.end(), 0u);
  const auto root = [&](uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  // Every actor of a cast joins the set of the cast's first actor.
  for (uint64_t f = 0; f < graph.film_count; ++f) {
    const uint64_t begin = graph.film_offsets[f];
    const uint64_t end = graph.film_offsets[f + 1];
    if (end - begin < 2) continue;
    uint32_t first = root(graph.film_actors[begin]);
    for (uint64_t i = begin + 1; i < end; ++i) {
      uint32_t other = root(graph.film_actors[i]);
      if (other == first) continue;
      if (size[other] > size[first]) std::swap(other, first);
      parent[other] = first;
      size[first] += size[other];
    }
  }
  std::vector<uint32_t> component(graph.actor_count);
  for (uint32_t a = 0; a < graph.actor_count; ++a) component[a] = size[root(a)];
  return component;
}
