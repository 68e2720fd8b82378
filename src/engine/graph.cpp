// The rankings' view of the tables and its renumbered copy.
#include "graph.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <numeric>
#include <utility>

#include "parallel.h"

namespace actor_centrality {

GraphView GraphOf(const ActorTable& actors, const FilmTable& films) {
  const auto a = actors.DenseLists();
  const auto f = films.DenseLists();
  return GraphView{actors.Count(),   films.Count(),    a.targets.size(), a.offsets.data(),
                   a.targets.data(), f.offsets.data(), f.targets.data()};
}

namespace {

// Components by union-find over table positions, run on several threads at once: each set is
// joined under its smallest position, so that once every film has joined its cast, the actors
// whose parent is themselves are exactly the first positions of the components. Every parent
// store writes a position no larger than the one it replaces, an ancestor of the actor, so
// concurrent joins and path halvings only ever shorten a path to the same root.
DenseIndex RootOf(DenseIndex* parent, DenseIndex x) {
  while (true) {
    const DenseIndex p = std::atomic_ref(parent[x]).load(std::memory_order_relaxed);
    if (p == x) return x;
    const DenseIndex grand = std::atomic_ref(parent[p]).load(std::memory_order_relaxed);
    if (grand != p) std::atomic_ref(parent[x]).store(grand, std::memory_order_relaxed);
    x = grand;
  }
}

void Join(DenseIndex* parent, DenseIndex a, DenseIndex b) {
  while (true) {
    a = RootOf(parent, a);
    b = RootOf(parent, b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    // Only a root is linked, and only while it still is one.
    if (std::atomic_ref(parent[a]).compare_exchange_weak(a, b, std::memory_order_relaxed)) return;
  }
}

}  // namespace

LocalGraph::LocalGraph(const GraphView& graph, unsigned threads, uint64_t small_up_to)
    : local_of_(graph.actor_count, std::numeric_limits<DenseIndex>::max()) {
  constexpr DenseIndex kUnset = std::numeric_limits<DenseIndex>::max();
  struct Found {
    std::vector<DenseIndex> actors;  // table positions, in the order of the searches
    std::vector<DenseIndex> films;
    std::vector<DenseIndex> ends;       // per component: where its actors end in `actors`
    std::vector<DenseIndex> film_ends;  // and where its films end in `films`
  };
  std::vector<DenseIndex> film_local(graph.film_count, kUnset);
  // Searches the component of `first`, listing its actors and films after those `into` holds;
  // local_of_ and film_local only mark them as met until the numbers are laid out.
  const auto search = [&](Found& into, DenseIndex first) {
    const size_t head = into.actors.size();
    local_of_[first] = 0;
    into.actors.push_back(first);
    BreadthFirst(
        graph, into.actors, head,
        [&](DenseIndex f) {
          if (film_local[f] != kUnset) return false;
          film_local[f] = 0;
          into.films.push_back(f);
          return true;
        },
        [&](DenseIndex b, DenseIndex) {
          if (local_of_[b] != kUnset) return false;
          local_of_[b] = 0;
          return true;
        });
    into.ends.push_back(static_cast<DenseIndex>(into.actors.size()));
    into.film_ends.push_back(static_cast<DenseIndex>(into.films.size()));
  };
  // found[0]: the component of the first position, searched first, on its own. On most graphs it
  // is nearly the whole graph, and what follows is then short.
  constexpr uint64_t kChunk = 4096;
  std::vector<Found> found(1 + ChunkCount(graph.actor_count, kChunk));
  if (graph.actor_count > 0) search(found[0], 0);
  // The rest, on threads: components by union-find over the films not met yet, then each chunk
  // of positions searches the components that start in it, in order (found[1 + chunk]). The
  // chunks are small and taken in turn, since the components are uneven.
  std::vector<DenseIndex> parent(graph.actor_count);
  std::iota(parent.begin(), parent.end(), DenseIndex{0});
  ForEachRange(graph.film_count, threads, [&](uint64_t begin, uint64_t end) {
    for (uint64_t f = begin; f < end; ++f) {
      if (film_local[f] != kUnset) continue;
      for (uint64_t ai = graph.film_offsets[f] + 1; ai < graph.film_offsets[f + 1]; ++ai) {
        Join(parent.data(), graph.film_actors[graph.film_offsets[f]], graph.film_actors[ai]);
      }
    }
  });
  ForEachChunk(graph.actor_count, kChunk, threads,
               [&](uint64_t chunk, uint64_t begin, uint64_t end) {
                 for (auto first = static_cast<DenseIndex>(begin); first < end; ++first) {
                   // A first position whose parent is itself, but for those of found[0] (whose
                   // films took no part in the union-find).
                   if (parent[first] != first || local_of_[first] != kUnset) continue;
                   search(found[1 + chunk], first);
                 }
               });
  // The numbers follow the order of one search after the other over every component, but that
  // the components of more than `small_up_to` actors come first, with their films: the scans in
  // lanes walk only those, so that their marks cover a prefix of the positions.
  // bases[e][large]: where the components of found[e] of that kind begin, actors then films.
  const auto large = [&](const Found& mine, size_t c) {
    return mine.ends[c] - (c == 0 ? 0 : mine.ends[c - 1]) > small_up_to;
  };
  std::vector<std::array<std::array<DenseIndex, 2>, 2>> bases(found.size());
  DenseIndex actors_before = 0;
  DenseIndex films_before = 0;
  for (const bool want_large : {true, false}) {
    for (size_t e = 0; e < found.size(); ++e) {
      const Found& mine = found[e];
      bases[e][want_large] = {actors_before, films_before};
      for (size_t c = 0; c < mine.ends.size(); ++c) {
        if (large(mine, c) != want_large) continue;
        actors_before += mine.ends[c] - (c == 0 ? 0 : mine.ends[c - 1]);
        films_before += mine.film_ends[c] - (c == 0 ? 0 : mine.film_ends[c - 1]);
        component_ends_.push_back(actors_before);
        component_film_ends_.push_back(films_before);
      }
    }
    if (want_large) {
      lane_actor_count_ = actors_before;
      lane_film_count_ = films_before;
    }
  }
  // The parents are no longer needed: their place holds the table positions by local position.
  std::vector<DenseIndex> actor_order = std::move(parent);
  std::vector<DenseIndex> film_order(graph.film_count);
  // found.size() chunks of kChunk positions, on as many threads as a pass over the positions.
  ForEachChunk(graph.actor_count + kChunk, kChunk, threads, [&](uint64_t e, uint64_t, uint64_t) {
    const Found& mine = found[e];
    std::array<std::array<DenseIndex, 2>, 2> next = bases[e];
    for (size_t c = 0; c < mine.ends.size(); ++c) {
      auto& [actor_at, film_at] = next[large(mine, c)];
      for (DenseIndex i = c == 0 ? 0 : mine.ends[c - 1]; i < mine.ends[c]; ++i, ++actor_at) {
        actor_order[actor_at] = mine.actors[i];
        local_of_[mine.actors[i]] = actor_at;
      }
      for (DenseIndex i = c == 0 ? 0 : mine.film_ends[c - 1]; i < mine.film_ends[c];
           ++i, ++film_at) {
        film_order[film_at] = mine.films[i];
        film_local[mine.films[i]] = film_at;
      }
    }
  });
  found.clear();
  // Films that nobody plays in keep their place after the others.
  for (DenseIndex f = 0; f < graph.film_count; ++f) {
    if (film_local[f] == kUnset) {
      film_local[f] = films_before;
      film_order[films_before++] = f;
    }
  }
  // Each list in its new order, pointing to new positions: the offsets first, then the lists in
  // ranges of positions on threads of their own.
  const auto renumber = [&](const std::vector<DenseIndex>& order, const uint64_t* offsets,
                            const DenseIndex* targets, const std::vector<DenseIndex>& new_target,
                            std::vector<uint64_t>& new_offsets, std::vector<DenseIndex>& lists) {
    new_offsets.resize(order.size() + 1);
    new_offsets[0] = 0;
    // The lengths read at random on threads, summed in one sequential pass.
    ForEachRange(order.size(), threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t i = begin; i < end; ++i) {
        new_offsets[i + 1] = offsets[order[i] + 1] - offsets[order[i]];
      }
    });
    std::partial_sum(new_offsets.begin(), new_offsets.end(), new_offsets.begin());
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
  view_ = GraphView{graph.actor_count,     graph.film_count,    graph.relation_count,
                    actor_offsets_.data(), actor_films_.data(), film_offsets_.data(),
                    film_actors_.data()};
  bool casts_fit = true;
  for (uint64_t f = 0; f < graph.film_count; ++f) {
    casts_fit = casts_fit && film_offsets_[f + 1] - film_offsets_[f] <= UINT32_MAX;
  }
  if (casts_fit) {
    actor_film_casts_.resize(graph.relation_count);
    ForEachRange(graph.relation_count, threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t r = begin; r < end; ++r) {
        const DenseIndex f = actor_films_[r];
        actor_film_casts_[r] = static_cast<uint32_t>(film_offsets_[f + 1] - film_offsets_[f]);
      }
    });
    view_.actor_film_casts = actor_film_casts_.data();
  }
}

LocalGraph::Component LocalGraph::ComponentOf(DenseIndex actor) const {
  const auto c =
      static_cast<size_t>(std::upper_bound(component_ends_.begin(), component_ends_.end(), actor) -
                          component_ends_.begin());
  return Component{c == 0 ? 0 : component_ends_[c - 1], component_ends_[c],
                   c == 0 ? 0 : component_film_ends_[c - 1], component_film_ends_[c]};
}

}  // namespace actor_centrality
