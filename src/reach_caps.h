// Upper bounds on how many actors lie at distance 1, 2 and 3 from each actor, from the casts
// alone: an actor at distance k + 1 from s is at distance k from one of s's co-actors, so the
// count at k + 1 is at most the sum of the co-actors' counts at k. Co-actors are summed once per
// shared film, without removing repeats, so that the whole table costs three passes over the
// casts; every bound is also capped by the size of the actor's component.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graph.h"
#include "landmarks.h"

inline constexpr size_t kCappedDistances = 3;
// [k - 1]: at most this many actors at distance k.
using ReachCap = std::array<uint32_t, kCappedDistances>;

// Caps for every actor of `graph`, computed on up to `threads` threads; `landmarks` give the
// component sizes.
std::vector<ReachCap> ReachCaps(const Graph& graph, const Landmarks& landmarks,
                                unsigned threads = 1);
