// The rankings' view of the tables, and connected component sizes by union-find.
#include "graph.h"

#include <limits>
#include <numeric>

#include "parallel.h"

Graph GraphOf(const ActorTable& actors, const FilmTable& films) {
  const auto a = actors.DenseLists();
  const auto f = films.DenseLists();
  return Graph{actors.Count(),   films.Count(),    a.targets.size(), a.offsets.data(),
               a.targets.data(), f.offsets.data(), f.targets.data()};
}

LocalGraph::LocalGraph(const Graph& graph, unsigned threads)
    : local_of_(graph.actor_count, std::numeric_limits<DenseIndex>::max()) {
  constexpr DenseIndex kUnset = std::numeric_limits<DenseIndex>::max();
  std::vector<DenseIndex> film_local(graph.film_count, kUnset);
  std::vector<DenseIndex> actor_order;  // table positions by local position
  std::vector<DenseIndex> film_order;
  actor_order.reserve(graph.actor_count);
  film_order.reserve(graph.film_count);
  for (DenseIndex first = 0; first < graph.actor_count; ++first) {
    if (local_of_[first] != kUnset) continue;
    size_t head = actor_order.size();
    local_of_[first] = static_cast<DenseIndex>(actor_order.size());
    actor_order.push_back(first);
    while (head < actor_order.size()) {
      const DenseIndex a = actor_order[head++];
      for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
        const DenseIndex f = graph.actor_films[fi];
        if (film_local[f] != kUnset) continue;
        film_local[f] = static_cast<DenseIndex>(film_order.size());
        film_order.push_back(f);
        for (uint64_t ai = graph.film_offsets[f]; ai < graph.film_offsets[f + 1]; ++ai) {
          const DenseIndex b = graph.film_actors[ai];
          if (local_of_[b] != kUnset) continue;
          local_of_[b] = static_cast<DenseIndex>(actor_order.size());
          actor_order.push_back(b);
        }
      }
    }
    component_ends_.push_back(static_cast<DenseIndex>(actor_order.size()));
  }
  // Films that nobody plays in keep their place after the others.
  for (DenseIndex f = 0; f < graph.film_count; ++f) {
    if (film_local[f] == kUnset) {
      film_local[f] = static_cast<DenseIndex>(film_order.size());
      film_order.push_back(f);
    }
  }
  // Each list in its new order, pointing to new positions: the offsets first, then the lists in
  // ranges of positions on threads of their own.
  const auto renumber = [&](const std::vector<DenseIndex>& order, const uint64_t* offsets,
                            const DenseIndex* targets, const std::vector<DenseIndex>& new_target,
                            std::vector<uint64_t>& new_offsets, std::vector<DenseIndex>& lists) {
    new_offsets.resize(order.size() + 1);
    new_offsets[0] = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      new_offsets[i + 1] = new_offsets[i] + (offsets[order[i] + 1] - offsets[order[i]]);
    }
    lists.resize(graph.relation_count);
    ForEachRange(order.size(), threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t i = begin; i < end; ++i) {
        DenseIndex* out = lists.data() + new_offsets[i];
        for (uint64_t r = offsets[order[i]]; r < offsets[order[i] + 1]; ++r) {
          *out++ = new_target[targets[r]];
        }
      }
    });
  };
  renumber(actor_order, graph.actor_offsets, graph.actor_films, film_local, actor_offsets_,
           actor_films_);
  renumber(film_order, graph.film_offsets, graph.film_actors, local_of_, film_offsets_,
           film_actors_);
  view_ =
      Graph{graph.actor_count,   graph.film_count,     graph.relation_count, actor_offsets_.data(),
            actor_films_.data(), film_offsets_.data(), film_actors_.data()};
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
