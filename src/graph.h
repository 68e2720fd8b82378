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

// For every actor, the number of actors in its connected component, itself included: the number
// of actors a complete scan from it reaches. Union-find over the casts, by size, with path halving.
std::vector<uint32_t> ComponentSizes(const Graph& graph);
