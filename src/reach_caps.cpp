// Reach caps by three passes over the casts, and their tightening for one source.
#include "reach_caps.h"

#include <algorithm>

#include "parallel.h"

std::vector<ReachCap> ReachCaps(const Graph& graph, const Landmarks& landmarks, unsigned threads) {
  std::vector<ReachCap> caps(graph.actor_count);
  std::vector<uint64_t> film_sum(graph.film_count);
  for (size_t k = 0; k < kCappedDistances; ++k) {
    // At distance 0 every actor has itself; the counts at distance k are built from those at
    // k - 1.
    const auto previous = [&](DenseIndex a) -> uint64_t { return k == 0 ? 1 : caps[a][k - 1]; };
    ForEachRange(graph.film_count, threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t f = begin; f < end; ++f) {
        uint64_t sum = 0;
        for (uint64_t ai = graph.film_offsets[f]; ai < graph.film_offsets[f + 1]; ++ai) {
          sum += previous(graph.film_actors[ai]);
        }
        film_sum[f] = sum;
      }
    });
    ForEachRange(graph.actor_count, threads, [&](uint64_t begin, uint64_t end) {
      for (uint64_t a = begin; a < end; ++a) {
        // Each film's co-actors: its cast's counts without a's own.
        const auto actor = static_cast<DenseIndex>(a);
        uint64_t count = 0;
        for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
          count += film_sum[graph.actor_films[fi]] - previous(actor);
        }
        caps[a][k] = static_cast<uint32_t>(std::min(count, landmarks.ComponentSize(actor) - 1));
      }
    });
  }
  return caps;
}

NearCaps::NearCaps(const Graph& graph, Walks walks)
    : graph_(graph),
      walks_when_(walks),
      actor_marked_((graph.actor_count + 63) / 64, 0),
      film_marked_((graph.film_count + 63) / 64, 0) {}

bool NearCaps::Mark(std::vector<uint64_t>& bits, DenseIndex index) {
  uint64_t& word = bits[index / 64];
  const uint64_t bit = uint64_t{1} << (index % 64);
  if ((word & bit) != 0) return false;
  word |= bit;
  return true;
}

// Sets the bit of film `f` in `marked`, listing its word in `words` when the word was clear, so
// that Unmark clears each word once; returns whether the bit was clear.
namespace {
bool MarkFilm(uint64_t* marked, std::vector<DenseIndex>& words, DenseIndex f) {
  uint64_t& word = marked[f / 64];
  const uint64_t bit = uint64_t{1} << (f % 64);
  if ((word & bit) != 0) return false;
  if (word == 0) words.push_back(f / 64);
  word |= bit;
  return true;
}
}  // namespace

// docs/pruning.md, "Distance 2 by the films within reach": the walks behind NearCaps::Tighten.
uint64_t NearCaps::MarkNear(DenseIndex source) {
  const Graph& g = graph_;
  near_.assign(1, source);
  Mark(actor_marked_, source);
  reach_entries_ = 0;
  for (uint64_t fi = g.actor_offsets[source]; fi < g.actor_offsets[source + 1]; ++fi) {
    const DenseIndex f = g.actor_films[fi];
    if (!MarkFilm(film_marked_.data(), marked_words_, f)) continue;  // a film listed twice
    reach_entries_ += g.film_offsets[f + 1] - g.film_offsets[f];
    for (uint64_t ai = g.film_offsets[f]; ai < g.film_offsets[f + 1]; ++ai) {
      const DenseIndex a = g.film_actors[ai];
      if (Mark(actor_marked_, a)) near_.push_back(a);
    }
  }
  near_entries_ = 0;
  for (const DenseIndex b : near_) near_entries_ += g.actor_offsets[b + 1] - g.actor_offsets[b];
  return near_.size() - 1;
}

uint64_t NearCaps::FilmsWithinReach(uint64_t limit) {
  const Graph& g = graph_;
  if (g.actor_film_casts != nullptr) {
    // The sizes beside the film lists: the walk reads two streams per co-actor.
    return WalkFilmLists(limit, [&](uint64_t fi, DenseIndex) { return g.actor_film_casts[fi]; });
  }
  return WalkFilmLists(
      limit, [&](uint64_t, DenseIndex f) { return g.film_offsets[f + 1] - g.film_offsets[f]; });
}

template <class CastOf>
uint64_t NearCaps::WalkFilmLists(uint64_t limit, const CastOf& cast_of) {
  const uint64_t* const offsets = graph_.actor_offsets;
  const DenseIndex* const lists = graph_.actor_films;
  uint64_t* const marked = film_marked_.data();
  const DenseIndex* const near = near_.data();
  const size_t count = near_.size();
  uint64_t reach = reach_entries_;
  const uint64_t most = near_entries_ + limit;
  // The cast entries only grow along the walk, and every entry of a near actor lies in a film
  // within reach: the difference does not wrap once the walk is done.
  for (size_t i = 1; i < count; ++i) {
    const DenseIndex b = near[i];
    for (uint64_t fi = offsets[b]; fi < offsets[b + 1]; ++fi) {
      const DenseIndex f = lists[fi];
      if (MarkFilm(marked, marked_words_, f)) reach += cast_of(fi, f);
    }
    if (reach > most) {
      reach_entries_ = reach;
      return limit + 1;
    }
  }
  reach_entries_ = reach;
  return reach - near_entries_;
}

// A walk that decides reads every film-list entry of the co-actors, about the near entries, and
// decides only when the films within reach are few for them: on the generated graphs no walk with
// more than 0.034 near entries per unit of limit decided, and those above cost most of the walks'
// time. Each thread learns that ratio from its own walks (with room to spare, after the first
// walks, and walking one in kExplore of the rest) and skips the walks far above it; cheap walks
// are always taken. A walk skipped keeps the stored cap, which holds (docs/pruning.md, "Distance
// 2 by the films within reach"): it can only leave a scan to run that the walk would have spared.
bool NearCaps::WorthWalking(uint64_t limit) {
  constexpr uint64_t kCheap = 1024;
  constexpr uint64_t kFirst = 64;
  constexpr uint64_t kExplore = 32;
  constexpr double kRoom = 1.25;
  if (walks_when_ == Walks::kAlways || near_entries_ <= kCheap || walks_ < kFirst) return true;
  if (static_cast<double>(near_entries_) <=
      kRoom * most_entries_per_limit_ * static_cast<double>(limit)) {
    return true;
  }
  return ++skipped_ % kExplore == 0;
}

void NearCaps::Learn(bool decided, uint64_t limit) {
  ++walks_;
  if (decided) {
    most_entries_per_limit_ =
        std::max(most_entries_per_limit_, static_cast<double>(near_entries_) /
                                              static_cast<double>(std::max<uint64_t>(limit, 1)));
  }
}

void NearCaps::Unmark() {
  for (const DenseIndex w : marked_words_) film_marked_[w] = 0;
  for (const DenseIndex b : near_) actor_marked_[b / 64] = 0;
  marked_words_.clear();
}
