// The graph the rankings walk: CSR arrays of each actor's films and each film's cast over dense
// positions, the plain breadth-first search over them, and a copy renumbered for locality.
#pragma once

#include <cstdint>
#include <vector>

#include "core.h"

namespace actor_centrality {

struct GraphView {
  uint64_t actor_count;
  uint64_t film_count;
  uint64_t relation_count;
  const uint64_t* actor_offsets;  // actor a plays in actor_films[actor_offsets[a] .. [a + 1])
  const DenseIndex* actor_films;
  const uint64_t* film_offsets;  // film f's cast is film_actors[film_offsets[f] .. [f + 1])
  const DenseIndex* film_actors;
  // Beside actor_films, the cast size of each entry's film, so that a walk of film lists reads
  // the sizes in the same stream: kept by the renumbered copy when every cast fits in 32 bits,
  // null otherwise.
  const uint32_t* actor_film_casts = nullptr;
};

GraphView GraphOf(const ActorTable& actors, const FilmTable& films);

// Breadth-first search over actors and films: each actor taken from `queue` passes to its films,
// each film met for the first time (`first_film(f)` returns true, and marks it) to its cast, and
// each actor met for the first time (`first_actor(b, a)` returns true, and marks it, a being the
// actor it is met from) is queued. ExpandUpTo takes the actors from `head` up to `end` (one
// level, when `end` is where it begins); BreadthFirst goes on until the queue is empty, and the
// queue then holds the actors reached, by distance.
template <class FirstFilm, class FirstActor>
size_t ExpandUpTo(const GraphView& graph, std::vector<DenseIndex>& queue, size_t head, size_t end,
                  const FirstFilm& first_film, const FirstActor& first_actor) {
  for (; head < end; ++head) {
    const DenseIndex a = queue[head];
    for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
      const DenseIndex f = graph.actor_films[fi];
      if (!first_film(f)) continue;
      for (uint64_t ai = graph.film_offsets[f]; ai < graph.film_offsets[f + 1]; ++ai) {
        const DenseIndex b = graph.film_actors[ai];
        if (first_actor(b, a)) queue.push_back(b);
      }
    }
  }
  return head;
}

template <class FirstFilm, class FirstActor>
void BreadthFirst(const GraphView& graph, std::vector<DenseIndex>& queue, size_t head,
                  const FirstFilm& first_film, const FirstActor& first_actor) {
  while (head < queue.size()) {
    head = ExpandUpTo(graph, queue, head, queue.size(), first_film, first_actor);
  }
}

// The graph renumbered for locality: actors in the order of a breadth-first search from the
// first actor of each component, films in the order that search first meets them. The films of
// an actor and the casts of a film then lie close together in memory, and so do the masks the
// scans keep per actor and per film, which dense steps read at random. The components of more
// than `small_up_to` actors come first, with their films, so that the scans that walk only those
// keep marks for a prefix of the positions; films that nobody plays in come last. The lists are
// renumbered on up to `threads` threads.
class LocalGraph {
 public:
  explicit LocalGraph(const GraphView& graph, unsigned threads = 1, uint64_t small_up_to = 0);
  const GraphView& View() const { return view_; }
  // The actors of the components of more than `small_up_to` actors: positions 0 .. this - 1.
  uint64_t LargeActorCount() const { return lane_actor_count_; }
  // Their films: positions 0 .. this - 1.
  uint64_t LargeFilmCount() const { return lane_film_count_; }
  // The local position of the actor at `table_position` in the tables' dense order.
  DenseIndex LocalOf(DenseIndex table_position) const { return local_of_[table_position]; }
  // Where each component's local positions end, in order: a component's actors are the positions
  // from the previous end up to its own, in the order its search reached them.
  const std::vector<DenseIndex>& ComponentEnds() const { return component_ends_; }
  // The positions of a component's actors, and of its films, which follow one another too.
  struct Component {
    DenseIndex actor_begin;
    DenseIndex actor_end;
    DenseIndex film_begin;
    DenseIndex film_end;
  };
  // The component of the actor at local position `actor`.
  Component ComponentOf(DenseIndex actor) const;

 private:
  std::vector<uint64_t> actor_offsets_;
  std::vector<DenseIndex> actor_films_;
  std::vector<uint64_t> film_offsets_;
  std::vector<DenseIndex> film_actors_;
  std::vector<uint32_t> actor_film_casts_;
  std::vector<DenseIndex> local_of_;
  std::vector<DenseIndex> component_ends_;
  std::vector<DenseIndex> component_film_ends_;  // beside component_ends_, where its films end
  uint64_t lane_actor_count_ = 0;
  uint64_t lane_film_count_ = 0;
  GraphView view_{};
};

}  // namespace actor_centrality
