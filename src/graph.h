// The graph the rankings walk: CSR arrays of each actor's films and each film's cast over dense
// positions, and the size of every actor's connected component.
#pragma once

#include <cstdint>
#include <vector>

#include "core.h"

struct Graph {
  uint64_t actor_count;
  uint64_t film_count;
  uint64_t relation_count;
  const uint64_t* actor_offsets;  // actor a plays in actor_films[actor_offsets[a] .. [a + 1])
  const DenseIndex* actor_films;
  const uint64_t* film_offsets;  // film f's cast is film_actors[film_offsets[f] .. [f + 1])
  const DenseIndex* film_actors;
};

Graph GraphOf(const ActorTable& actors, const FilmTable& films);

// The graph renumbered for locality: actors in the order of a breadth-first search from the
// first actor of each component, films in the order that search first meets them. The films of
// an actor and the casts of a film then lie close together in memory, and so do the masks the
// scans keep per actor and per film, which dense steps read at random. The lists are renumbered
// on up to `threads` threads.
class LocalGraph {
 public:
  explicit LocalGraph(const Graph& graph, unsigned threads = 1);
  const Graph& View() const { return view_; }
  // The local position of the actor at `table_position` in the tables' dense order.
  DenseIndex LocalOf(DenseIndex table_position) const { return local_of_[table_position]; }
  // Where each component's local positions end, in order: a component's actors are the positions
  // from the previous end up to its own, in the order its search reached them.
  const std::vector<DenseIndex>& ComponentEnds() const { return component_ends_; }

 private:
  std::vector<uint64_t> actor_offsets_;
  std::vector<DenseIndex> actor_films_;
  std::vector<uint64_t> film_offsets_;
  std::vector<DenseIndex> film_actors_;
  std::vector<DenseIndex> local_of_;
  std::vector<DenseIndex> component_ends_;
  Graph view_{};
};

// For every actor, the number of actors in its connected component, itself included: the number
// of actors a complete scan from it reaches. Union-find over the casts, by size, with path halving.
std::vector<uint32_t> ComponentSizes(const Graph& graph);
