// Parallel pruned breadth-first rankings, the final table and the serial reference.
//
// One scan, from source s: a FIFO queue of actors (dense positions) in breadth-first order, with a
// bit per actor that marks it as queued and a bit per film that marks it as expanded. Removing an
// actor v at distance d appends, for each film of v and each actor of that film in stored order,
// every actor not yet queued. A film already expanded in this scan is skipped: when it was first
// expanded all its actors were queued, so expanding it again would append nothing. That keeps the
// queue order exactly that of the plain scan while sparing the cost that grows with the square of
// a cast. The distance of a queue entry follows from level boundaries in the queue.
#include "ranking.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::string_view kClosenessResultPath = "visualization/top_actors_c.txt";
constexpr std::string_view kHarmonicResultPath = "visualization/top_actors_h.txt";

// The stored closeness score (|A| - 1) * S / (r - 1)^2, evaluated in this order; +inf when the
// source reaches nobody.
double StoredCloseness(uint64_t actor_count, uint64_t reached, uint64_t distance_sum) {
  if (reached <= 1) return kInfinity;
  const double others = static_cast<double>(reached) - 1.0;
  return (static_cast<double>(actor_count - 1) * (1.0 / (others * others))) *
         static_cast<double>(distance_sum);
}

// True when `score` ranks strictly after `other` in the measure's order.
bool RanksAfter(Measure measure, double score, double other) {
  return measure == Measure::kCloseness ? score > other : score < other;
}

// The shared best-k list. The pruning tests read the k-th score without taking the lock, from a
// copy that the inserter publishes while it holds the lock. A test with the lock would see the
// k-th score at the instant it took the lock; the atomic load sees the value at the instant of
// the load, which is the value the list held at some instant during the test. So every outcome of
// the lock-free test is an outcome the locked test could have had at that instant. Until the list
// holds k entries the published value is the one that no bound can fail against (+inf for
// closeness, -inf for harmonic), which is the "list not yet full" case of the locked test.
class SharedRanking {
 public:
  SharedRanking(Measure measure, uint64_t k) : measure_(measure), k_(k) {
    list_.reserve(k + 1);
    kth_.store(NotFull(), std::memory_order_relaxed);
  }

  double KthScore() const { return kth_.load(std::memory_order_acquire); }

  // Inserts after every entry that does not rank after it, drops the entry past k, and writes
  // `lines_under_lock` (when not empty) before the lock is released.
  void Insert(ScoredActor entry, std::string_view lines_under_lock, Console& out) {
    std::lock_guard<std::mutex> hold(ranking_lock_);
    auto place = std::find_if(list_.begin(), list_.end(), [&](const ScoredActor& other) {
      return RanksAfter(measure_, other.score, entry.score);
    });
    list_.insert(place, entry);
    if (list_.size() > k_) list_.pop_back();
    if (k_ > 0 && list_.size() == k_) kth_.store(list_.back().score, std::memory_order_release);
    if (!lines_under_lock.empty()) out.Write(lines_under_lock);
  }

  RankingList Take() { return std::move(list_); }

 private:
  double NotFull() const { return measure_ == Measure::kCloseness ? kInfinity : -kInfinity; }

  const Measure measure_;
  const uint64_t k_;
  std::mutex ranking_lock_;
  RankingList list_;
  std::atomic<double> kth_;
};

struct Graph {
  uint64_t actor_count;
  uint64_t film_count;
  const uint64_t* actor_offsets;
  const DenseIndex* actor_films;
  const uint64_t* film_offsets;
  const DenseIndex* film_actors;
};

Graph GraphOf(const ActorTable& actors, const FilmTable& films) {
  const auto a = actors.DenseLists();
  const auto f = films.DenseLists();
  return Graph{actors.Count(),   films.Count(),    a.offsets.data(),
               a.targets.data(), f.offsets.data(), f.targets.data()};
}

class BitSet {
 public:
  explicit BitSet(uint64_t size) : words_((size + 63) / 64, 0) {}
  bool Test(uint64_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  void Set(uint64_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  void Clear(uint64_t i) { words_[i >> 6] &= ~(uint64_t{1} << (i & 63)); }

 private:
  std::vector<uint64_t> words_;
};

// What a worker keeps for its whole life; a scan resets only what it touched.
struct ScanSpace {
  explicit ScanSpace(const Graph& graph)
      : queued(graph.actor_count),
        expanded(graph.film_count),
        queue(graph.actor_count),
        expanded_films(graph.film_count) {}
  BitSet queued;
  BitSet expanded;
  std::vector<DenseIndex> queue;
  std::vector<DenseIndex> expanded_films;
};

// Constants of the two bounds for one ranking.
struct Bounds {
  uint64_t actor_count;
  double inverse_others;  // 1 / (|A| - 1)
  // Rounding margins. Closeness abandons only when the k-th score is at most the bound shrunk by
  // a few ulps, harmonic only when the bound grown by the summation's worst rounding error is at
  // most the k-th score, so that a scan whose computed score would enter the list is never
  // abandoned because of rounding in the bound or in the score.
  double closeness_shrink;
  double harmonic_grow;
};

Bounds BoundsFor(uint64_t actor_count) {
  const double actors = static_cast<double>(actor_count);
  return Bounds{actor_count, 1.0 / static_cast<double>(actor_count - 1), 1.0 - 8 * DBL_EPSILON,
                1.0 + (actors + 16) * DBL_EPSILON};
}

struct ScanOutcome {
  bool completed;
  double score;
  uint64_t removed;
};

// One scan from `source`. Closeness accumulates r (entries removed) and S (their distances);
// harmonic accumulates h = 1/d + h for each removed entry at distance d > 0, after its test.
template <Measure kMeasure>
ScanOutcome ScanFrom(DenseIndex source, const Graph& graph, ScanSpace& space,
                     const SharedRanking& ranking, const Bounds& bounds) {
  DenseIndex* const queue = space.queue.data();
  size_t head = 0;
  size_t tail = 0;
  size_t level_end = 1;  // queue position where the entries at distance + 1 begin
  uint64_t distance = 0;
  size_t expanded_count = 0;
  uint64_t distance_sum = 0;
  double harmonic = 0.0;
  bool abandoned = false;

  queue[tail++] = source;
  space.queued.Set(source);
  while (head < tail) {
    if (head == level_end) {
      ++distance;
      level_end = tail;
    }
    const DenseIndex v = queue[head++];
    if (distance > 0) {
      const uint64_t left = tail - head;
      const double kth = ranking.KthScore();
      if constexpr (kMeasure == Measure::kCloseness) {
        // Every entry still to come has distance >= d, so S grows by at least d per entry.
        const double bound =
            static_cast<double>(distance * left + distance_sum) * bounds.inverse_others;
        if (kth <= bound * bounds.closeness_shrink) {
          abandoned = true;
          break;
        }
      } else {
        // v and the entries left are at distance >= d, every actor not yet reached at >= d + 1.
        const double d = static_cast<double>(distance);
        const double unreached = static_cast<double>(bounds.actor_count - head - left);
        const double bound = harmonic + static_cast<double>(left + 1) / d + unreached / (d + 1.0);
        if (bound * bounds.harmonic_grow <= kth) {
          abandoned = true;
          break;
        }
        harmonic = 1.0 / d + harmonic;
      }
    }
    for (uint64_t fi = graph.actor_offsets[v]; fi < graph.actor_offsets[v + 1]; ++fi) {
      const DenseIndex film = graph.actor_films[fi];
      if (space.expanded.Test(film)) continue;
      space.expanded.Set(film);
      space.expanded_films[expanded_count++] = film;
      for (uint64_t ai = graph.film_offsets[film]; ai < graph.film_offsets[film + 1]; ++ai) {
        const DenseIndex actor = graph.film_actors[ai];
        if (space.queued.Test(actor)) continue;
        space.queued.Set(actor);
        queue[tail++] = actor;
      }
    }
    distance_sum += distance;
  }

  for (size_t i = 0; i < tail; ++i) space.queued.Clear(queue[i]);
  for (size_t i = 0; i < expanded_count; ++i) space.expanded.Clear(space.expanded_films[i]);

  const uint64_t removed = abandoned ? head - 1 : head;  // the abandoned entry was not expanded
  if (abandoned) return ScanOutcome{false, 0.0, removed};
  if constexpr (kMeasure == Measure::kCloseness) {
    return ScanOutcome{true, StoredCloseness(bounds.actor_count, removed, distance_sum), removed};
  } else {
    return ScanOutcome{true, harmonic, removed};
  }
}

struct WorkerTally {
  uint64_t completed = 0;
  uint64_t abandoned = 0;
  uint64_t removed = 0;
};

void AppendSourceHead(std::string& line, int32_t id, std::string_view name) {
  AppendInt(line, id);
  line += ' ';
  line += name;
}

template <Measure kMeasure>
void RunWorker(int32_t worker, const ActorTable& actors, const Graph& graph, int32_t max_actor_id,
               SharedRanking& ranking, const Bounds& bounds, Console& out, WorkerTally& tally) {
  ScanSpace space(graph);
  std::string lines;
  const std::span<const int32_t> ids = actors.Ids();
  // Sources: this worker's ids in ascending order, those present in the table.
  const auto first = std::lower_bound(ids.begin(), ids.end(), 0);
  const auto last = std::upper_bound(ids.begin(), ids.end(), max_actor_id);
  for (auto it = first; it < last; ++it) {
    if (*it % WORKER_COUNT != worker) continue;
    const auto source = static_cast<DenseIndex>(it - ids.begin());
    const ScanOutcome outcome = ScanFrom<kMeasure>(source, graph, space, ranking, bounds);
    tally.removed += outcome.removed;
    lines.clear();
    AppendSourceHead(lines, *it, actors.NameAt(source));
    if (!outcome.completed) {
      ++tally.abandoned;
      lines += " SKIPPED\n";
      out.Write(lines);
      continue;
    }
    ++tally.completed;
    if constexpr (kMeasure == Measure::kCloseness) {
      lines += "\n\tCC: ";
      AppendGeneral(lines, ShownCloseness(outcome.score));
      lines += '\n';
      ranking.Insert(ScoredActor{*it, outcome.score}, {}, out);
      out.Write(lines);
    } else {
      // The harmonic lines go out under the ranking's lock, in the order of the insertions.
      lines += "\n\tHC: ";
      AppendGeneral(lines, outcome.score);
      lines += '\n';
      ranking.Insert(ScoredActor{*it, outcome.score}, lines, out);
    }
  }
}

void WriteResultFile(Measure measure, const RankingList& list, const ActorTable& actors,
                     const RankingSinks& sinks) {
  std::FILE* file = std::fopen(sinks.result_path.c_str(), "w");
  if (file == nullptr) {
    sinks.errors.Write("Could not write " + sinks.result_path + ": " + std::strerror(errno) + "\n");
    return;
  }
  std::string line;
  bool failed = false;
  for (const ScoredActor& entry : list) {
    line.clear();
    AppendInt(line, entry.id);
    line += '\t';
    line += actors.Find(entry.id).name;
    line += '\t';
    AppendGeneral(line, measure == Measure::kCloseness ? ShownCloseness(entry.score) : entry.score);
    line += '\n';
    failed |= std::fwrite(line.data(), 1, line.size(), file) != line.size();
    failed |= std::fflush(file) != 0;
  }
  const int saved_errno = errno;
  failed |= std::fclose(file) != 0;
  if (failed) {
    sinks.errors.Write("Could not write " + sinks.result_path + ": " +
                       std::strerror(saved_errno != 0 ? saved_errno : errno) + "\n");
  }
}

template <Measure kMeasure>
RankingList RankWith(const ActorTable& actors, const FilmTable& films, int32_t max_actor_id,
                     uint64_t k, const RankingSinks& sinks) {
  SharedRanking ranking(kMeasure, k);
  const Graph graph = GraphOf(actors, films);
  const Bounds bounds = BoundsFor(actors.Count());
  std::vector<WorkerTally> tallies(WORKER_COUNT);
  std::vector<std::thread> workers;
  workers.reserve(WORKER_COUNT);
  for (int32_t w = 0; w < WORKER_COUNT; ++w) {
    workers.emplace_back([&, w] {
      RunWorker<kMeasure>(w, actors, graph, max_actor_id, ranking, bounds, sinks.out, tallies[w]);
    });
  }
  for (std::thread& worker : workers) worker.join();

#if SCAN_STATISTICS
  WorkerTally total;
  for (const WorkerTally& t : tallies) {
    total.completed += t.completed;
    total.abandoned += t.abandoned;
    total.removed += t.removed;
  }
  std::string stats = kMeasure == Measure::kCloseness ? "closeness" : "harmonic";
  stats += " scans: completed ";
  AppendUnsigned(stats, total.completed);
  stats += ", abandoned ";
  AppendUnsigned(stats, total.abandoned);
  stats += ", entries removed ";
  AppendUnsigned(stats, total.removed);
  stats += '\n';
  sinks.errors.Write(stats);
#endif

  RankingList list = ranking.Take();
  WriteResultFile(kMeasure, list, actors, sinks);
  return list;
}

void AppendPaddedName(std::string& out, std::string_view name) {
  constexpr size_t kWidth = 25;
  if (name.size() < kWidth) out.append(kWidth - name.size(), ' ');
  out += name;
}

void AppendValueColumn(std::string& out, double value) {
  char digits[40];
  const int size = std::snprintf(digits, sizeof digits, "%8g", value);
  out.append(digits, static_cast<size_t>(size));
}

}  // namespace

double ShownCloseness(double stored_score) { return 1.0 / stored_score; }

RankingList RankActors(Measure measure, const ActorTable& actors, const FilmTable& films,
                       int32_t max_actor_id, uint64_t k, const RankingSinks& sinks) {
  return measure == Measure::kCloseness
             ? RankWith<Measure::kCloseness>(actors, films, max_actor_id, k, sinks)
             : RankWith<Measure::kHarmonic>(actors, films, max_actor_id, k, sinks);
}

RankingList closeness(uint64_t k) {
  return RankActors(
      Measure::kCloseness, A, F, MAX_ACTOR_ID, k,
      RankingSinks{Console::Out(), Console::Err(), std::string(kClosenessResultPath)});
}

RankingList harmonic(uint64_t k) {
  return RankActors(Measure::kHarmonic, A, F, MAX_ACTOR_ID, k,
                    RankingSinks{Console::Out(), Console::Err(), std::string(kHarmonicResultPath)});
}

void PrintRankingTable(const ActorTable& actors, const RankingList& closeness_list,
                       const RankingList& harmonic_list, Console& out) {
  char header[128];
  const int size = std::snprintf(header, sizeof header, "\n%36s        %36s\n",
                                 "CLOSENESS CENTRALITY", "HARMONIC CENTRALITY");
  std::string table(header, static_cast<size_t>(size));
  const size_t rows = std::min<size_t>({TOP_K, closeness_list.size(), harmonic_list.size()});
  for (size_t i = 0; i < rows; ++i) {
    // Names are printed whole, byte for byte, right-aligned in 25 bytes.
    AppendPaddedName(table, actors.Find(closeness_list[i].id).name);
    table += " : ";
    AppendValueColumn(table, ShownCloseness(closeness_list[i].score));
    table += "        ";
    AppendPaddedName(table, actors.Find(harmonic_list[i].id).name);
    table += " : ";
    AppendValueColumn(table, harmonic_list[i].score);
    table += '\n';
  }
  out.Write(table);
}

std::vector<ReferenceScore> ReferenceScores(const ActorTable& actors, const FilmTable& films) {
  // Breadth-first search over the bipartite graph of actors and films, from every actor: an
  // actor's distance is the number of films on the way. Sources are independent, so they are
  // shared out over threads; each scan itself is plain.
  const Graph graph = GraphOf(actors, films);
  const uint64_t actor_count = graph.actor_count;
  std::vector<ReferenceScore> scores(actor_count);
  const unsigned thread_count = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int64_t> actor_distance(actor_count, -1);
      std::vector<char> film_seen(graph.film_count, 0);
      std::vector<DenseIndex> order;
      for (DenseIndex s = t; s < actor_count; s += thread_count) {
        order.assign(1, s);
        actor_distance[s] = 0;
        for (size_t next = 0; next < order.size(); ++next) {
          const DenseIndex v = order[next];
          for (uint64_t fi = graph.actor_offsets[v]; fi < graph.actor_offsets[v + 1]; ++fi) {
            const DenseIndex film = graph.actor_films[fi];
            if (film_seen[film]) continue;
            film_seen[film] = 1;
            for (uint64_t ai = graph.film_offsets[film]; ai < graph.film_offsets[film + 1]; ++ai) {
              const DenseIndex co_actor = graph.film_actors[ai];
              if (actor_distance[co_actor] >= 0) continue;
              actor_distance[co_actor] = actor_distance[v] + 1;
              order.push_back(co_actor);
            }
          }
        }
        // `order` is by nondecreasing distance, so h adds 1/1 for every actor at distance 1, then
        // 1/2 for every actor at distance 2, and so on, as the ranking does.
        uint64_t distance_sum = 0;
        double harmonic = 0.0;
        for (const DenseIndex v : order) {
          const auto d = static_cast<uint64_t>(actor_distance[v]);
          distance_sum += d;
          if (d > 0) harmonic = 1.0 / static_cast<double>(d) + harmonic;
        }
        scores[s] =
            ReferenceScore{StoredCloseness(actor_count, order.size(), distance_sum), harmonic};
        // Back to unvisited: the actors reached, and the films of those actors.
        for (const DenseIndex v : order) {
          actor_distance[v] = -1;
          for (uint64_t fi = graph.actor_offsets[v]; fi < graph.actor_offsets[v + 1]; ++fi) {
            film_seen[graph.actor_films[fi]] = 0;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return scores;
}
