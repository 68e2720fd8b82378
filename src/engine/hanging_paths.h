// Long paths hanging off the graph. A hanging path is a chain of actors c_1 .. c_L in which each
// actor shares films (of at most two actors) only with its neighbours on the chain, c_L has no
// other co-actor, and c_1 has one more: the root, an actor off the chain. Every search that
// starts off the path reaches it through the root only, so its actors lie at the root's distance
// plus 1, 2, .., L: the scans count them instead of walking them (see the scan kernel).
#pragma once

#include <cstdint>
#include <vector>

#include "graph.h"

namespace actor_centrality {

struct HangingPath {
  DenseIndex root;
  uint64_t length;
};

class HangingPaths {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Paths shorter than this are walked like the rest of the graph.
  static constexpr uint64_t kShortest = 32;

  // Finds the hanging paths of `graph` of at least `shortest` actors, on up to `threads` threads.
  explicit HangingPaths(const GraphView& graph, unsigned threads = 1,
                        uint64_t shortest = kShortest);

  bool Empty() const { return paths_.empty(); }
  const std::vector<HangingPath>& Paths() const { return paths_; }
  // The path that actor `a` is on, or kNone.
  uint32_t PathOf(DenseIndex a) const { return paths_.empty() ? kNone : path_of_actor_[a]; }
  // The path whose first actor film `f` joins with the root (f's cast is those two), or kNone.
  uint32_t EnteredBy(DenseIndex f) const { return paths_.empty() ? kNone : entered_by_film_[f]; }

 private:
  std::vector<HangingPath> paths_;
  std::vector<uint32_t> path_of_actor_;    // empty when there is no path
  std::vector<uint32_t> entered_by_film_;  // empty when there is no path
};

}  // namespace actor_centrality
