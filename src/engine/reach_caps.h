// Upper bounds on how many actors lie at distance 1, 2 and 3 from each actor, from the casts
// alone: an actor at distance k + 1 from s is at distance k from one of s's co-actors, so the
// count at k + 1 is at most the sum of the co-actors' counts at k. Co-actors are summed once per
// shared film, without removing repeats, so that the whole table costs three passes over the
// casts; every bound is also capped by the size of the actor's component. For a source whose
// caps decide nothing, NearCaps tightens the first two from its films and its co-actors' film
// lists alone (docs/pruning.md, "Distance 2 by the films within reach").
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "graph.h"
#include "landmarks.h"

namespace actor_centrality {

inline constexpr size_t kCappedDistances = 3;
// [k - 1]: at most this many actors at distance k.
using ReachCap = std::array<uint32_t, kCappedDistances>;

// Caps for every actor of `graph`, computed on up to `threads` threads; `landmarks` give the
// component sizes.
std::vector<ReachCap> ReachCaps(const GraphView& graph, const Landmarks& landmarks,
                                unsigned threads = 1);

// Every actor's film-list entries weighted by their films' cast sizes, summed: what its film list
// can add to the casts of the films within reach (NearCaps). A sum that does not fit is stored as
// kUnknownCastSum.
inline constexpr uint32_t kUnknownCastSum = UINT32_MAX;
std::vector<uint32_t> CastSums(const GraphView& graph, unsigned threads = 1);

// The caps of one source tightened by a walk of its casts and of its co-actors' film lists, never
// of the casts of their films: at distance 1 the exact number of co-actors; at distance 2 the cast
// entries of the films within reach (those of the source and its co-actors, each counted once)
// less the entries of the source and its co-actors, of which each actor at distance 2 holds one
// at least (docs/pruning.md, "Distance 2 by the films within reach"). With `cast_sums` (CastSums;
// may be empty) the walk also stops once the film lists it has not read can no longer lift that
// cap above what decides (docs/pruning.md, "Film lists left unread"). Scratch space for one
// thread.
class NearCaps {
 public:
  // Whether the walk is taken wherever it may decide, or only where it is worth its cost (see
  // WorthWalking).
  enum class Walks { kWhenWorth, kAlways };
  NearCaps(const GraphView& graph, std::span<const uint32_t> cast_sums,
           Walks walks = Walks::kWhenWorth);

  // `cap`: the source's caps from ReachCaps; `component`: the size of its component. The caller's
  // `decides(caps)` says whether caps decide the scan, and is monotone: caps that decide it still
  // do with less at distance 2. The walk of the co-actors' film lists stops as soon as the cap at
  // distance 2 it gives can no longer decide, and that cap is then left as it was.
  template <class Decides>
  ReachCap Tighten(DenseIndex source, const ReachCap& cap, uint64_t component,
                   const Decides& decides) {
    ReachCap tight = cap;
    const uint64_t co_actors = MarkNear(source);
    tight[0] = static_cast<uint32_t>(std::min<uint64_t>(cap[0], co_actors));
    const auto at_two = [&](uint64_t count) {
      ReachCap with = tight;
      with[1] = static_cast<uint32_t>(count);
      return with;
    };
    const uint64_t known = std::min<uint64_t>(cap[1], component - 1 - co_actors);
    if (decides(at_two(known))) {
      tight[1] = static_cast<uint32_t>(known);
    } else if (decides(at_two(0))) {
      // The largest cap at distance 2 that decides, below `known`.
      uint64_t low = 0;
      uint64_t high = known;
      while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        (decides(at_two(middle)) ? low : high) = middle;
      }
      if (WorthWalking(low)) {
        const uint64_t walked = FilmsWithinReach(low);
        Learn(walked <= low, low);
        if (walked <= low) tight[1] = static_cast<uint32_t>(walked);
      }
    }
    Unmark();
    return tight;
  }

 private:
  // Sets the bit of `index` in `bits`; returns whether it was clear.
  static bool Mark(std::vector<uint64_t>& bits, DenseIndex index);
  // Marks the source, its films and its co-actors; returns the number of co-actors.
  uint64_t MarkNear(DenseIndex source);
  // The cap at distance 2 from the films within reach, or a value above `limit` once it is known
  // to exceed it.
  uint64_t FilmsWithinReach(uint64_t limit);
  // FilmsWithinReach with `cast_of(fi, f)` the cast size of film f at entry fi of a film list.
  template <class CastOf>
  uint64_t WalkFilmLists(uint64_t limit, const CastOf& cast_of);
  // Lists the co-actors' film lists in lists_, with what each can add beyond the film it was met
  // in; returns their sum, or UINT64_MAX where a cast sum is unknown.
  uint64_t ListUnread();
  // Orders lists_ by what each can add per entry, most first.
  void OrderUnread();
  void Unmark();
  // Whether the walk of the co-actors' film lists, which reads most of them when it decides, is
  // worth its cost for a cap at distance 2 of at most `limit`; and what the walk taught.
  bool WorthWalking(uint64_t limit);
  void Learn(bool decided, uint64_t limit);

  // A co-actor's film list as the walk reads it: its entries [begin, end) and the most the casts
  // of the films it brings within reach can add (`unread`), its cast sum less the cast of the film
  // it was met in.
  struct FilmList {
    uint64_t begin;
    uint64_t end;
    uint64_t unread;
  };

  const GraphView& graph_;
  const std::span<const uint32_t> cast_sums_;
  const Walks walks_when_;
  std::vector<uint64_t> actor_marked_;  // one bit per actor: the source and its co-actors
  std::vector<uint64_t> film_marked_;   // one bit per film: the films within reach
  std::vector<DenseIndex> near_;        // the actors marked, the source first
  std::vector<uint64_t> met_in_cast_;   // beside near_: the cast of the film each was met in
  std::vector<FilmList> lists_;         // the co-actors' film lists, as the walk takes them
  std::vector<FilmList> ordered_;       // scratch for OrderUnread
  // The words of film_marked_ set by MarkNear, each once, up to marked_word_count_ (and room for
  // one more); those the walk set are cleared from the lists it read.
  std::vector<DenseIndex> marked_words_;
  size_t marked_word_count_ = 0;
  size_t lists_read_ = 0;       // the first lists_ read by the walk
  uint64_t entries_read_ = 0;   // their entries
  uint64_t near_entries_ = 0;   // the film-list entries of the actors marked
  uint64_t reach_entries_ = 0;  // the cast entries of the films marked
  // The walks so far, those skipped since the last, and the largest near entries per unit of
  // limit among the walks that decided.
  uint64_t walks_ = 0;
  uint64_t skipped_ = 0;
  double most_entries_per_limit_ = 0.0;
};

}  // namespace actor_centrality
