// A plain breadth-first search of one scan, taken level by level: the scans whose lanes would share
// nothing (small components, thin ones such as long cycles) run this way instead of in a lane, so
// that they cost what a plain scan per source costs. It walks every actor, hanging paths included,
// and gives the number of actors at each distance, as the lane's search would count them. Its marks
// cover the source's component alone, whose actors and films follow one another (LocalGraph), so
// that it keeps what the largest component it searched needs, not what the graph does.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "graph.h"

namespace actor_centrality {

// Scans from components of at most this many actors run on their own.
inline constexpr uint64_t kAloneUpTo = 64;
// A scan run on its own skips the tests due before it has walked this many actors since its last.
inline constexpr uint64_t kAloneTestEvery = 512;

class SoloSearch {
 public:
  explicit SoloSearch(const LocalGraph& local) : local_(local), graph_(local.View()) {}

  // Starts a search from actor `at`, in a component of `component` actors; returns the number of
  // actors at distance 1. An actor in no film touches no memory, so a graph of such actors
  // allocates none.
  uint64_t Start(DenseIndex at, uint64_t component) {
    head_ = 0;
    tail_ = 0;
    if (graph_.actor_offsets[at] == graph_.actor_offsets[at + 1]) return 0;
    if (queue_.size() < component) queue_.resize(component);
    const LocalGraph::Component range = local_.ComponentOf(at);
    actor_base_ = range.actor_begin;
    film_base_ = range.film_begin;
    NextStamp(range.actor_end - range.actor_begin, range.film_end - range.film_begin);
    actor_mark_[at - actor_base_] = stamp_;
    queue_[tail_++] = at;
    return Next();
  }

  // Takes the next distance; returns the number of actors there (0: the search has ended).
  uint64_t Next() {
    // Everything the loop reads is copied into locals, and the marks and the queue are declared
    // apart from one another and from the graph (restrict), so that a mark's store does not make
    // the compiler load the stamp, the bases, the arrays' places or the loop bounds again: the
    // search is a chain of dependent loads, and each reload lengthens it (half the time of a search
    // on a long cycle).
    const uint64_t* const actor_offsets = graph_.actor_offsets;
    const DenseIndex* const actor_films = graph_.actor_films;
    const uint64_t* const film_offsets = graph_.film_offsets;
    const DenseIndex* const film_actors = graph_.film_actors;
    uint32_t* __restrict const film_mark = film_mark_.data();
    uint32_t* __restrict const actor_mark = actor_mark_.data();
    DenseIndex* __restrict const queue = queue_.data();
    const uint32_t stamp = stamp_;
    const DenseIndex actor_base = actor_base_;
    const DenseIndex film_base = film_base_;
    const size_t level_end = tail_;
    size_t tail = tail_;
    for (size_t head = head_; head < level_end; ++head) {
      const DenseIndex a = queue[head];
      for (uint64_t fi = actor_offsets[a], films_end = actor_offsets[a + 1]; fi < films_end; ++fi) {
        const DenseIndex f = actor_films[fi];
        if (film_mark[f - film_base] == stamp) continue;
        film_mark[f - film_base] = stamp;
        for (uint64_t ai = film_offsets[f], cast_end = film_offsets[f + 1]; ai < cast_end; ++ai) {
          const DenseIndex b = film_actors[ai];
          if (actor_mark[b - actor_base] == stamp) continue;
          actor_mark[b - actor_base] = stamp;
          assert(tail < queue_.size());  // a search reaches no more than its component
          queue[tail++] = b;
        }
      }
    }
    head_ = level_end;
    tail_ = tail;
    return tail - level_end;
  }

 private:
  // Marks hold the number of the search that reached an actor or film, so that nothing needs
  // clearing between searches; there are enough for a component of `actors` and `films`, from
  // the first search that walks a film on.
  void NextStamp(uint64_t actors, uint64_t films) {
    if (actor_mark_.size() < actors || film_mark_.size() < films) {
      actor_mark_.assign(std::max<uint64_t>(actors, actor_mark_.size()), 0);
      film_mark_.assign(std::max<uint64_t>(films, film_mark_.size()), 0);
      stamp_ = 0;
    }
    if (++stamp_ == 0) {
      std::fill(actor_mark_.begin(), actor_mark_.end(), 0);
      std::fill(film_mark_.begin(), film_mark_.end(), 0);
      stamp_ = 1;
    }
  }

  const LocalGraph& local_;
  const GraphView& graph_;
  std::vector<uint32_t> actor_mark_;  // by position less actor_base_
  std::vector<uint32_t> film_mark_;   // by position less film_base_
  DenseIndex actor_base_ = 0;         // the first actor and film of the component searched
  DenseIndex film_base_ = 0;
  uint32_t stamp_ = 0;
  std::vector<DenseIndex> queue_;  // the actors reached, by distance: the first tail_ entries
  size_t head_ = 0;                // the first actor of the last level
  size_t tail_ = 0;
};

}  // namespace actor_centrality
