// Reach caps by three passes over the casts, and their tightening for one source.
#include "reach_caps.h"

#include <algorithm>
#include <bit>

#include "parallel.h"

namespace actor_centrality {

std::vector<ReachCap> ReachCaps(const GraphView& graph, const Landmarks& landmarks,
                                unsigned threads) {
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

std::vector<uint32_t> CastSums(const GraphView& graph, unsigned threads) {
  std::vector<uint32_t> sums(graph.actor_count);
  ForEachRange(graph.actor_count, threads, [&](uint64_t begin, uint64_t end) {
    for (uint64_t a = begin; a < end; ++a) {
      uint64_t sum = 0;
      for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
        const DenseIndex f = graph.actor_films[fi];
        sum += graph.film_offsets[f + 1] - graph.film_offsets[f];
      }
      sums[a] = static_cast<uint32_t>(std::min<uint64_t>(sum, kUnknownCastSum));
    }
  });
  return sums;
}

NearCaps::NearCaps(const GraphView& graph, std::span<const uint32_t> cast_sums, Walks walks)
    : graph_(graph),
      cast_sums_(cast_sums),
      walks_when_(walks),
      actor_marked_((graph.actor_count + 63) / 64, 0),
      film_marked_((graph.film_count + 63) / 64, 0),
      marked_words_(film_marked_.size() + 1) {}

bool NearCaps::Mark(std::vector<uint64_t>& bits, DenseIndex index) {
  uint64_t& word = bits[index / 64];
  const uint64_t bit = uint64_t{1} << (index % 64);
  if ((word & bit) != 0) return false;
  word |= bit;
  return true;
}

// Sets the bit of film `f` in `marked`, listing its word at words[count] when the word was clear,
// so that Unmark clears each word once; returns whether the bit was clear.
namespace {
inline bool MarkFilm(uint64_t* marked, DenseIndex* words, size_t& count, DenseIndex f) {
  const DenseIndex w = f / 64;
  const uint64_t bit = uint64_t{1} << (f % 64);
  const uint64_t word = marked[w];
  words[count] = w;
  count += word == 0 ? 1 : 0;
  marked[w] = word | bit;
  return (word & bit) == 0;
}
}  // namespace

// docs/pruning.md, "Distance 2 by the films within reach": the walks behind NearCaps::Tighten.
uint64_t NearCaps::MarkNear(DenseIndex source) {
  const GraphView& g = graph_;
  near_.assign(1, source);
  met_in_cast_.assign(1, 0);
  Mark(actor_marked_, source);
  reach_entries_ = 0;
  for (uint64_t fi = g.actor_offsets[source]; fi < g.actor_offsets[source + 1]; ++fi) {
    const DenseIndex f = g.actor_films[fi];
    // A film listed twice for the source is taken once.
    if (!MarkFilm(film_marked_.data(), marked_words_.data(), marked_word_count_, f)) continue;
    const uint64_t cast = g.film_offsets[f + 1] - g.film_offsets[f];
    reach_entries_ += cast;
    for (uint64_t ai = g.film_offsets[f]; ai < g.film_offsets[f + 1]; ++ai) {
      const DenseIndex a = g.film_actors[ai];
      if (Mark(actor_marked_, a)) {
        // Its film list's offsets and cast sum are read next, at random: fetched from here on,
        // while the casts are still walked.
        __builtin_prefetch(g.actor_offsets + a);
        if (!cast_sums_.empty()) __builtin_prefetch(cast_sums_.data() + a);
        near_.push_back(a);
        met_in_cast_.push_back(cast);
      }
    }
  }
  near_entries_ = 0;
  for (const DenseIndex b : near_) near_entries_ += g.actor_offsets[b + 1] - g.actor_offsets[b];
  return near_.size() - 1;
}

uint64_t NearCaps::FilmsWithinReach(uint64_t limit) {
  const GraphView& g = graph_;
  if (g.actor_film_casts != nullptr) {
    // The sizes beside the film lists: the walk reads two streams per co-actor.
    return WalkFilmLists(limit, [&](uint64_t fi, DenseIndex) { return g.actor_film_casts[fi]; });
  }
  return WalkFilmLists(
      limit, [&](uint64_t, DenseIndex f) { return g.film_offsets[f + 1] - g.film_offsets[f]; });
}

uint64_t NearCaps::ListUnread() {
  const uint64_t* const offsets = graph_.actor_offsets;
  lists_.clear();
  bool known = !cast_sums_.empty();
  uint64_t unread = 0;
  for (size_t i = 1; i < near_.size(); ++i) {
    const DenseIndex b = near_[i];
    // A co-actor's cast sum holds the cast of the film it was met in, which is within reach.
    const uint64_t sum = known ? cast_sums_[b] : 0;
    known = known && sum != kUnknownCastSum;
    const uint64_t beyond = known ? sum - met_in_cast_[i] : 0;
    lists_.push_back(FilmList{offsets[b], offsets[b + 1], beyond});
    unread += beyond;
  }
  return known ? unread : UINT64_MAX;
}

void NearCaps::OrderUnread() {
  // By buckets of a quarter of a binary order of magnitude of what a list can add per entry,
  // read from a float's exponent and first two bits of mantissa: close enough to the exact order.
  constexpr size_t kBuckets = 128;
  constexpr uint32_t kOne = 127u << 2;  // the bucket of 1.0
  const auto bucket = [](const FilmList& list) {
    const float per_entry =
        static_cast<float>(list.unread) / static_cast<float>(list.end - list.begin);
    const uint32_t quarter = std::bit_cast<uint32_t>(per_entry) >> 21;
    return quarter <= kOne ? 0 : std::min<uint32_t>(quarter - kOne, kBuckets - 1);
  };
  std::array<uint32_t, kBuckets + 1> starts{};
  for (const FilmList& list : lists_) ++starts[kBuckets - 1 - bucket(list) + 1];
  for (size_t k = 1; k <= kBuckets; ++k) starts[k] += starts[k - 1];
  ordered_.resize(lists_.size());
  for (const FilmList& list : lists_) ordered_[starts[kBuckets - 1 - bucket(list)]++] = list;
  lists_.swap(ordered_);
}

template <class CastOf>
uint64_t NearCaps::WalkFilmLists(uint64_t limit, const CastOf& cast_of) {
  const DenseIndex* const films = graph_.actor_films;
  uint64_t* const marked = film_marked_.data();
  uint64_t reach = reach_entries_;
  const uint64_t most = near_entries_ + limit;
  // docs/pruning.md, "Film lists left unread": the casts of the films within reach are at most
  // `reach` and what the lists not read yet can add.
  uint64_t unread = ListUnread();
  const bool bounded = unread != UINT64_MAX;
  if (bounded) {
    if (reach + unread <= most) return reach + unread - near_entries_;
    OrderUnread();
  }
  // The cast entries only grow along the walk, and every entry of a near actor lies in a film
  // within reach: the difference does not wrap once the walk is done, nor does the bound. The
  // films' words are not listed as they are set (Unmark clears them from the lists read), which
  // leaves the loop without a chain from one entry to the next but through the bits.
  // Each list starts at random: its first entries and sizes are fetched a few lists ahead.
  constexpr size_t kFetchAhead = 8;
  const uint32_t* const casts = graph_.actor_film_casts;
  size_t read = 0;
  while (read < lists_.size()) {
    if (read + kFetchAhead < lists_.size()) {
      const uint64_t ahead = lists_[read + kFetchAhead].begin;
      __builtin_prefetch(films + ahead);
      if (casts != nullptr) __builtin_prefetch(casts + ahead);
    }
    const FilmList& list = lists_[read++];
    for (uint64_t fi = list.begin; fi < list.end; ++fi) {
      const DenseIndex f = films[fi];
      const uint64_t cast = cast_of(fi, f);
      const uint64_t bit = uint64_t{1} << (f % 64);
      const uint64_t word = marked[f / 64];
      marked[f / 64] = word | bit;
      reach += (word & bit) == 0 ? cast : 0;
    }
    entries_read_ += list.end - list.begin;
    if (reach > most) break;
    if (bounded) {
      unread -= list.unread;
      if (reach + unread <= most) break;
    }
  }
  lists_read_ = read;
  if (reach > most) return limit + 1;
  return reach + (bounded ? unread : 0) - near_entries_;
}

// A walk that decides reads most of the co-actors' film-list entries, about the near entries, and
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
  for (size_t i = 0; i < marked_word_count_; ++i) film_marked_[marked_words_[i]] = 0;
  if (lists_read_ > 0) {
    // The lists read again cost about an entry each, clearing every word about an eighth of one.
    constexpr uint64_t kWordsPerEntry = 8;
    if (film_marked_.size() <= kWordsPerEntry * entries_read_) {
      std::fill(film_marked_.begin(), film_marked_.end(), 0);
    } else {
      const DenseIndex* const films = graph_.actor_films;
      for (size_t i = 0; i < lists_read_; ++i) {
        for (uint64_t fi = lists_[i].begin; fi < lists_[i].end; ++fi) {
          film_marked_[films[fi] / 64] = 0;
        }
      }
    }
  }
  for (const DenseIndex b : near_) actor_marked_[b / 64] = 0;
  marked_word_count_ = 0;
  lists_read_ = 0;
  entries_read_ = 0;
}

}  // namespace actor_centrality
