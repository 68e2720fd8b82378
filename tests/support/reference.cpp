// The serial verifiers.
#include "reference.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace actor_centrality {

PlainScan::PlainScan(const GraphView& graph)
    : graph_(graph), actor_distance_(graph.actor_count, -1), film_seen_(graph.film_count, 0) {}

ReferenceScore PlainScan::From(DenseIndex source) {
  // Breadth-first search over the bipartite graph of actors and films: an actor's distance is
  // the number of films on the way.
  order_.assign(1, source);
  actor_distance_[source] = 0;
  for (size_t next = 0; next < order_.size(); ++next) {
    const DenseIndex v = order_[next];
    for (uint64_t fi = graph_.actor_offsets[v]; fi < graph_.actor_offsets[v + 1]; ++fi) {
      const DenseIndex film = graph_.actor_films[fi];
      if (film_seen_[film]) continue;
      film_seen_[film] = 1;
      for (uint64_t ai = graph_.film_offsets[film]; ai < graph_.film_offsets[film + 1]; ++ai) {
        const DenseIndex co_actor = graph_.film_actors[ai];
        if (actor_distance_[co_actor] >= 0) continue;
        actor_distance_[co_actor] = actor_distance_[v] + 1;
        order_.push_back(co_actor);
      }
    }
  }
  // `order_` is by nondecreasing distance, so h adds 1/1 for every actor at distance 1, then
  // 1/2 for every actor at distance 2, and so on, as the ranking does.
  uint64_t distance_sum = 0;
  double harmonic = 0.0;
  for (const DenseIndex v : order_) {
    const auto d = static_cast<uint64_t>(actor_distance_[v]);
    distance_sum += d;
    if (d > 0) harmonic = 1.0 / static_cast<double>(d) + harmonic;
  }
  // Back to unvisited: the actors reached, and the films of those actors.
  for (const DenseIndex v : order_) {
    actor_distance_[v] = -1;
    for (uint64_t fi = graph_.actor_offsets[v]; fi < graph_.actor_offsets[v + 1]; ++fi) {
      film_seen_[graph_.actor_films[fi]] = 0;
    }
  }
  return ReferenceScore{StoredCloseness(graph_.actor_count, order_.size(), distance_sum), harmonic};
}

std::vector<ReferenceScore> ReferenceScores(const ActorTable& actors, const FilmTable& films) {
  // Sources are independent, so they are shared out over threads; each scan itself is plain.
  const GraphView graph = GraphOf(actors, films);
  const uint64_t actor_count = graph.actor_count;
  std::vector<ReferenceScore> scores(actor_count);
  const unsigned thread_count = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      PlainScan scan(graph);
      for (DenseIndex s = t; s < actor_count; s += thread_count) scores[s] = scan.From(s);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return scores;
}

RankingList ReferenceList(Measure measure, const ActorTable& actors,
                          const std::vector<ReferenceScore>& scores, uint64_t k) {
  RankingList list;
  for (DenseIndex i = 0; i < actors.Count(); ++i) {
    if (actors.IdAt(i) < 0) continue;
    list.push_back({actors.IdAt(i), measure == Measure::kCloseness ? scores[i].closeness_stored
                                                                   : scores[i].harmonic});
  }
  const bool ascending = measure == Measure::kCloseness;
  std::sort(list.begin(), list.end(), [ascending](const ScoredActor& a, const ScoredActor& b) {
    if (a.score != b.score) return ascending ? a.score < b.score : a.score > b.score;
    return a.id < b.id;
  });
  if (list.size() > k) list.resize(k);
  return list;
}

bool PlainScanAbandons(Measure measure, const GraphView& graph, DenseIndex source,
                       const KthEntry& kth) {
  // A bound equal to the k-th score abandons the scan only when the source would rank after the
  // k-th entry with that score.
  const bool equal_abandons = source > kth.source;
  const uint64_t actor_count = graph.actor_count;
  const double inverse_others = 1.0 / static_cast<double>(actor_count - 1);
  std::vector<char> queued(actor_count, 0);
  struct Entry {
    DenseIndex actor;
    uint64_t distance;
  };
  std::deque<Entry> frontier{{source, 0}};
  queued[source] = 1;
  uint64_t reached = 0;       // r, or c: entries removed and expanded
  uint64_t distance_sum = 0;  // S
  double harmonic = 0.0;      // h
  while (!frontier.empty()) {
    const Entry entry = frontier.front();
    frontier.pop_front();
    const uint64_t d = entry.distance;
    const uint64_t q = frontier.size();
    if (d > 0) {
      if (measure == Measure::kCloseness) {
        const double bound = static_cast<double>(d * q + distance_sum) * inverse_others;
        if (kth.score < bound || (kth.score == bound && equal_abandons)) return true;
      } else {
        const double unreached = static_cast<double>(actor_count - reached - q - 1);
        const double bound = unreached / static_cast<double>(d + 1) +
                             (static_cast<double>(q + 1) / static_cast<double>(d) + harmonic);
        if (bound < kth.score || (bound == kth.score && equal_abandons)) return true;
      }
      harmonic = 1.0 / static_cast<double>(d) + harmonic;
    }
    for (uint64_t fi = graph.actor_offsets[entry.actor]; fi < graph.actor_offsets[entry.actor + 1];
         ++fi) {
      const DenseIndex film = graph.actor_films[fi];
      for (uint64_t ai = graph.film_offsets[film]; ai < graph.film_offsets[film + 1]; ++ai) {
        const DenseIndex co_actor = graph.film_actors[ai];
        if (queued[co_actor]) continue;
        queued[co_actor] = 1;
        frontier.push_back(Entry{co_actor, d + 1});
      }
    }
    ++reached;
    distance_sum += d;
  }
  return false;
}

}  // namespace actor_centrality
