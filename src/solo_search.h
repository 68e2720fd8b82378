// A plain breadth-first search of one scan, taken level by level: the scans whose lanes would share
// nothing (small components, thin ones such as long cycles) run this way instead of in a lane, so
// that they cost what a plain scan per source costs. It walks every actor, hanging paths included,
// and gives the number of actors at each distance, as the lane's search would count them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph.h"

class SoloSearch {
 public:
  explicit SoloSearch(const Graph& graph) : graph_(graph) {}

  // Starts a search from actor `at`, in a component of `component` actors; returns the number of
  // actors at distance 1. An actor in no film touches no memory, so a graph of such actors
  // allocates none.
  uint64_t Start(DenseIndex at, uint64_t component) {
    queue_.clear();
    head_ = 0;
    if (graph_.actor_offsets[at] == graph_.actor_offsets[at + 1]) return 0;
    queue_.reserve(component);
    NextStamp();
    actor_mark_[at] = stamp_;
    queue_.push_back(at);
    return Next();
  }

  // Takes the next distance; returns the number of actors there (0: the search has ended).
  uint64_t Next() {
    const size_t level_end = queue_.size();
    // The stamp and the marks' places are copied, so that the loop keeps them in registers: a
    // mark's store could otherwise change the member stamp for all the compiler knows.
    const uint32_t stamp = stamp_;
    uint32_t* const film_mark = film_mark_.data();
    uint32_t* const actor_mark = actor_mark_.data();
    const auto mark = [stamp](uint32_t& at) {
      if (at == stamp) return false;
      at = stamp;
      return true;
    };
    head_ = ExpandUpTo(
        graph_, queue_, head_, level_end, [&](DenseIndex f) { return mark(film_mark[f]); },
        [&](DenseIndex b, DenseIndex) { return mark(actor_mark[b]); });
    return queue_.size() - level_end;
  }

 private:
  // Marks hold the number of the search that reached an actor or film, so that nothing needs
  // clearing between searches; they are allocated at the first search that walks a film.
  void NextStamp() {
    if (actor_mark_.empty()) {
      actor_mark_.assign(graph_.actor_count, 0);
      film_mark_.assign(graph_.film_count, 0);
    }
    if (++stamp_ == 0) {
      std::fill(actor_mark_.begin(), actor_mark_.end(), 0);
      std::fill(film_mark_.begin(), film_mark_.end(), 0);
      stamp_ = 1;
    }
  }

  const Graph& graph_;
  std::vector<uint32_t> actor_mark_;
  std::vector<uint32_t> film_mark_;
  uint32_t stamp_ = 0;
  std::vector<DenseIndex> queue_;  // the actors reached, by distance
  size_t head_ = 0;                // the first actor of the last level
};
