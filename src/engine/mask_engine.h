// The mask engine: one breadth-first search over the bipartite graph of actors and films that
// advances up to 128 scans at once, one lane of a mask per scan. Per actor it keeps the lanes that
// have reached it and those that reached it at the last step; per film, the lanes it has already
// passed on to its cast. One step advances every running lane by one distance: the actors reached
// at the last step (the frontier) pass their lanes to their films, each film passes on the lanes
// new to it, and an actor reached in a lane for the first time is at the next distance in that
// lane, counted for it. A step walks only what it touches: the frontier, the films its actors play
// in, and those films' casts; when those casts are a large part of the graph, every actor still
// missing lanes pulls them from its films instead (in actor order, with an early stop). Lanes are
// independent: each has its own distances, and the engine knows nothing of what they score. The
// lanes reach only the first positions of the graph (the components they scan, LocalGraph), and
// the engine keeps masks and frontiers for those alone.
#pragma once

#include <cstdint>
#include <vector>

#include "frontier.h"
#include "graph.h"
#include "lane_masks.h"

namespace actor_centrality {

// About the most bytes that a mask engine whose masks take `mask_bytes` allocates, for lanes that
// reach `actors` and `films`: two masks per actor and per film, the frontiers' lists (each at
// most an eighth of its positions, kInOrderShare) and the films reached at a step.
constexpr uint64_t MaskEngineBytes(uint64_t actors, uint64_t films, uint64_t mask_bytes) {
  const uint64_t listed = sizeof(DenseIndex) * (3 * actors + films) / kInOrderShare;
  return 2 * mask_bytes * (actors + films) + listed + sizeof(DenseIndex) * films;
}

template <class LaneMask>
class MaskEngine {
 public:
  // The lanes start only at the actors 0 .. actors - 1, whose films are 0 .. films - 1 and whose
  // casts hold only them. `paths`: whether the graph has hanging paths, whose entry films the
  // steps ask about.
  MaskEngine(const GraphView& graph, uint64_t actors, uint64_t films, bool paths)
      : graph_(graph),
        paths_(paths),
        actor_count_(actors),
        film_count_(films),
        relation_count_(graph.actor_offsets[actors]),
        actor_(actors),
        film_reached_(films, 0),
        film_passed_(films, 0),
        frontier_(actors),
        next_frontier_(actors),
        touched_actors_(actors),
        touched_films_(films) {
    level_films_.reserve(films);  // at most every film, and never more room than that
  }

  // Takes the first step of the lane `bit`, started at actor `at`, on its own: the source's
  // co-actors are at distance 1, and join the frontier of the next shared step. Returns their
  // number. enter(f, lanes) gives the lanes of `lanes` that go on into film f (the others count a
  // hanging path instead of walking it).
  template <class Enter>
  uint64_t FirstStep(DenseIndex at, LaneMask bit, const Enter& enter) {
    ActorLanes& source = actor_[at];
    if (source.seen == 0) touched_actors_.Add(at);
    source.seen |= bit;
    uint64_t co_actors = 0;
    for (uint64_t fi = graph_.actor_offsets[at]; fi < graph_.actor_offsets[at + 1]; ++fi) {
      const DenseIndex f = graph_.actor_films[fi];
      if ((film_passed_[f] & bit) != 0) continue;  // a film listed twice
      if (paths_ && enter(f, bit) == 0) continue;
      MarkPassed(f, bit);
      for (uint64_t ai = graph_.film_offsets[f]; ai < graph_.film_offsets[f + 1]; ++ai) {
        const DenseIndex a = graph_.film_actors[ai];
        if ((actor_[a].seen & bit) != 0) continue;
        MarkReached(a, bit, frontier_);
        ++co_actors;
      }
    }
    return co_actors;
  }

  // Advances the running lanes `active` by one distance; Found then gives each lane's actors at
  // its new distance. Returns whether the step pulled (was dense). `enter` as for FirstStep.
  template <class Enter>
  bool Step(LaneMask active, const Enter& enter) {
    FrontierToFilms(active);
    const uint64_t push_work = KeepNewLanes(enter);
    found_.Clear();
    const bool pull = !PushPays(push_work, relation_count_);
    if (pull) {
      PullIntoActors(active);
    } else {
      PushAlongCasts();
    }
    frontier_.Swap(next_frontier_);
    return pull;
  }

  // The actors that the last step reached first in lane `lane`.
  uint64_t Found(size_t lane) const { return found_.Count(lane); }

  // The number of actors and films that hold some lane's bits: what clearing lanes walks.
  uint64_t Touched() const { return touched_actors_.Size() + touched_films_.Size(); }

  // Removes every lane but `keep` from the masks, so that those lanes start clean.
  void ClearLanes(LaneMask keep) {
    touched_actors_.Retain([&](DenseIndex a) {
      ActorLanes& actor = actor_[a];
      actor.seen &= keep;
      actor.level &= keep;
      return actor.seen != 0;
    });
    touched_films_.Retain([&](DenseIndex f) {
      film_passed_[f] &= keep;
      return film_passed_[f] != 0;
    });
  }

 private:
  struct ActorLanes {
    LaneMask seen = 0;   // lanes that have reached the actor
    LaneMask level = 0;  // lanes that reached it at the last step
  };

  // Marks `lanes`, none of which has reached actor `a` yet, as reaching it now, and adds the
  // actor to `reached_now` (the actors that pass lanes on at the next step).
  void MarkReached(DenseIndex a, LaneMask lanes, Frontier& reached_now) {
    ActorLanes& actor = actor_[a];
    if (actor.seen == 0) touched_actors_.Add(a);
    if (actor.level == 0) reached_now.Add(a);
    actor.seen |= lanes;
    actor.level |= lanes;
  }

  // Marks `lanes` as passed on by film `f` to its cast.
  void MarkPassed(DenseIndex f, LaneMask lanes) {
    if (film_passed_[f] == 0) touched_films_.Add(f);
    film_passed_[f] |= lanes;
  }

  // Marks `fresh` as the lanes that reach actor `a` for the first time, at this step.
  void Visit(DenseIndex a, LaneMask fresh) {
    if (fresh == 0) return;
    MarkReached(a, fresh, next_frontier_);
    found_.Add(fresh);
  }

  // Actor `a` of the frontier passes its running lanes to its films, listing the films newly
  // reached when kList.
  template <bool kList>
  void PassToFilms(DenseIndex a, LaneMask active) {
    ActorLanes& actor = actor_[a];
    const LaneMask at_level = actor.level & active;
    actor.level = 0;
    if (at_level == 0) return;
    for (uint64_t fi = graph_.actor_offsets[a]; fi < graph_.actor_offsets[a + 1]; ++fi) {
      const DenseIndex f = graph_.actor_films[fi];
      if (kList && film_reached_[f] == 0) level_films_.push_back(f);
      film_reached_[f] |= at_level;
    }
  }

  // The frontier passes its lanes to its films, listed in `level_films_`. A dense frontier is
  // walked in actor order and its films listed in film order, since memory in order is read
  // several times faster than at random.
  void FrontierToFilms(LaneMask active) {
    level_films_.clear();
    if (frontier_.Dense()) {
      frontier_.ForEach([&](DenseIndex a) { PassToFilms</*kList=*/false>(a, active); });
      for (DenseIndex f = 0; f < film_count_; ++f) {
        if (film_reached_[f] != 0) level_films_.push_back(f);
      }
    } else {
      frontier_.ForEach([&](DenseIndex a) { PassToFilms</*kList=*/true>(a, active); });
    }
    frontier_.Clear();
  }

  // Each film reached passes on the lanes that reach it for the first time, kept in
  // `film_reached_`; returns the length of the casts that pass lanes on.
  template <class Enter>
  uint64_t KeepNewLanes(const Enter& enter) {
    uint64_t push_work = 0;
    for (const DenseIndex f : level_films_) {
      LaneMask passing = film_reached_[f] & ~film_passed_[f];
      if (passing != 0 && paths_) passing = enter(f, passing);
      film_reached_[f] = passing;
      if (passing == 0) continue;
      MarkPassed(f, passing);
      push_work += graph_.film_offsets[f + 1] - graph_.film_offsets[f];
    }
    return push_work;
  }

  // Each film passes its lanes along its cast.
  void PushAlongCasts() {
    for (const DenseIndex f : level_films_) {
      const LaneMask passing = film_reached_[f];
      film_reached_[f] = 0;
      if (passing == 0) continue;
      for (uint64_t ai = graph_.film_offsets[f]; ai < graph_.film_offsets[f + 1]; ++ai) {
        const DenseIndex a = graph_.film_actors[ai];
        Visit(a, passing & ~actor_[a].seen);
      }
    }
  }

  // Most of the graph is in play: every actor still missing running lanes pulls them from its
  // films, walking the actors in order instead of the casts at random.
  void PullIntoActors(LaneMask active) {
    for (DenseIndex a = 0; a < actor_count_; ++a) {
      const LaneMask missing = active & ~actor_[a].seen;
      if (missing == 0) continue;
      LaneMask pulled = 0;
      for (uint64_t fi = graph_.actor_offsets[a]; fi < graph_.actor_offsets[a + 1]; ++fi) {
        pulled |= film_reached_[graph_.actor_films[fi]];
        if ((pulled & missing) == missing) break;
      }
      Visit(a, pulled & missing);
    }
    for (const DenseIndex f : level_films_) film_reached_[f] = 0;
  }

  const GraphView& graph_;
  const bool paths_;
  const uint64_t actor_count_;  // the positions the lanes reach
  const uint64_t film_count_;
  const uint64_t relation_count_;  // the film-list entries of those actors
  std::vector<ActorLanes> actor_;
  std::vector<LaneMask> film_reached_;  // lanes whose actors at the last step play in the film
  std::vector<LaneMask> film_passed_;   // lanes the film has already passed on to its cast
  Frontier frontier_;                   // actors reached at the last step (in some lane)
  Frontier next_frontier_;
  std::vector<DenseIndex> level_films_;  // films reached at this step
  Frontier touched_actors_;              // actors with a bit in `seen`
  Frontier touched_films_;               // films with a bit in `film_passed_`
  LaneCounters<LaneMask> found_;         // per lane, actors first reached at this step
};

}  // namespace actor_centrality
