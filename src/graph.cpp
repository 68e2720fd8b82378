// The rankings' view of the tables and its renumbered copy.
#include "graph.h"

#include <limits>

#include "parallel.h"

// Builds the arrays the rankings walk, first as pointers into the tables' dense lists, then as a
// renumbered copy that LocalGraph owns. Its constructor runs in order: breadth-first searches give
// actors and films new positions, both list sets are rewritten through those maps, and the view is
// pointed at the results. The maps must be complete before any list is rewritten, since each
// target is translated through them.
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
    const size_t head = actor_order.size();
    local_of_[first] = static_cast<DenseIndex>(actor_order.size());
    actor_order.push_back(first);
    // BreadthFirst has to append b to actor_order as soon as the second callback accepts it: that
    // callback takes b's position from the current size and does not push b itself, while the film
    // callback pushes its own.
    BreadthFirst(
        graph, actor_order, head,
        [&](DenseIndex f) {
          if (film_local[f] != kUnset) return false;
          film_local[f] = static_cast<DenseIndex>(film_order.size());
          film_order.push_back(f);
          return true;
        },
        [&](DenseIndex b, DenseIndex) {
          if (local_of_[b] != kUnset) return false;
          local_of_[b] = static_cast<DenseIndex>(actor_order.size());
          return true;
        });
    // The end is exclusive: components of 3 and 1 actors give ends 3 and 4.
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
      // With old offsets 0, 3, 5, 9 and an order starting 2, 0, the new offsets start 0, 4, 7.
      new_offsets[i + 1] = new_offsets[i] + (offsets[order[i] + 1] - offsets[order[i]]);
    }
    lists.resize(graph.relation_count);
    // Position i writes only from new_offsets[i] up to new_offsets[i + 1], so the threads need no
    // lock. Entries keep their old order within a list.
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
  // The view points into the member vectors, so they must have their final sizes by now.
  view_ =
      Graph{graph.actor_count,   graph.film_count,     graph.relation_count, actor_offsets_.data(),
            actor_films_.data(), film_offsets_.data(), film_actors_.data()};
  bool casts_fit = true;
  for (uint64_t f = 0; f < graph.film_count; ++f) {
    casts_fit = casts_fit && film_offsets_[f + 1] - film_offsets_[f] <= UINT32_MAX;
  }
  // One cast too large for 32 bits leaves the whole array unbuilt.
  if (casts_fit) {
    actor_film_casts_.resize(graph.relation_count);
    ForEachRange(graph.relation_count, threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t r = begin; r < end; ++r) {
        const DenseIndex f = actor_films_[r];
        // Entry r runs parallel to actor_films_[r], giving that film's cast size without a read of
        // film_offsets_.
        actor_film_casts_[r] = static_cast<uint32_t>(film_offsets_[f + 1] - film_offsets_[f]);
      }
    });
    view_.actor_film_casts = actor_film_casts_.data();
  }
}
