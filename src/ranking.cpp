// Parallel pruned breadth-first rankings, the final table and the serial reference.
//
// Every actor's scan is a breadth-first search of the actor-film-actor graph over dense positions
// (CSR arrays of each actor's films and each film's cast). Each worker runs its scans 64 at a time
// as one multi-source search with a bit per scan, tests each scan's bound at every distance, and
// drops a scan from its batch as soon as its bound shows that it cannot enter the top k.
#include "ranking.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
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
                1.0 + (2 * actors + 16) * DBL_EPSILON};
}

struct WorkerTally {
  uint64_t completed = 0;
  uint64_t abandoned = 0;
  uint64_t removed = 0;
};

// The sources of one worker: the actors whose id is in 0..max_actor_id and equals the worker's
// index modulo WORKER_COUNT, in ascending id order.
std::vector<DenseIndex> WorkerSources(const ActorTable& actors, int32_t max_actor_id,
                                      int32_t worker) {
  const std::span<const int32_t> ids = actors.Ids();
  const auto first = std::lower_bound(ids.begin(), ids.end(), 0);
  const auto last = std::upper_bound(ids.begin(), ids.end(), max_actor_id);
  std::vector<DenseIndex> sources;
  for (auto it = first; it < last; ++it) {
    if (*it % WORKER_COUNT == worker) sources.push_back(static_cast<DenseIndex>(it - ids.begin()));
  }
  return sources;
}

// Reports each source's outcome exactly once: the skip line, or the insertion into the shared
// list with the completion lines. Each piece is written whole.
class SourceReporter {
 public:
  SourceReporter(Measure measure, const ActorTable& actors, SharedRanking& ranking, Console& out,
                 WorkerTally& tally)
      : measure_(measure), actors_(actors), ranking_(ranking), out_(out), tally_(tally) {}

  void Abandoned(DenseIndex source, uint64_t removed) {
    ++tally_.abandoned;
    tally_.removed += removed;
    StartLines(source);
    lines_ += " SKIPPED\n";
    out_.Write(lines_);
  }

  void Completed(DenseIndex source, double score, uint64_t removed) {
    ++tally_.completed;
    tally_.removed += removed;
    StartLines(source);
    const ScoredActor entry{actors_.IdAt(source), score};
    if (measure_ == Measure::kCloseness) {
      lines_ += "\n\tCC: ";
      AppendGeneral(lines_, ShownCloseness(score));
      lines_ += '\n';
      ranking_.Insert(entry, {}, out_);
      out_.Write(lines_);
    } else {
      // The harmonic lines go out under the ranking's lock, in the order of the insertions.
      lines_ += "\n\tHC: ";
      AppendGeneral(lines_, score);
      lines_ += '\n';
      ranking_.Insert(entry, lines_, out_);
    }
  }

 private:
  void StartLines(DenseIndex source) {
    lines_.clear();
    AppendInt(lines_, actors_.IdAt(source));
    lines_ += ' ';
    lines_ += actors_.NameAt(source);
  }

  const Measure measure_;
  const ActorTable& actors_;
  SharedRanking& ranking_;
  Console& out_;
  WorkerTally& tally_;
  std::string lines_;
};

// Both rankings run their scans 64 at a time: a multi-source breadth-first search in which each
// source of a batch owns one bit ("lane") of a 64-bit mask per actor and per film. One level
// advances every scan of the batch at once: the current level's masks of the actors flow to their
// films, the films' new lanes flow to their casts, and each actor keeps only the lanes that had
// not reached it yet. One pass over the graph serves 64 scans, and a film's cast is walked at most
// once per lane.
//
// Why the outcomes are those of one scan per source with a test at every removed entry:
// - A completed scan's score depends only on the number n_j of actors found at each distance j:
//   closeness on r and S, harmonic on h, which adds 1/1 n_1 times, then 1/2 n_2 times, and so on,
//   in that order, because entries are removed in order of distance. The counts do not depend on
//   the order of the traversal, and h is summed in that same order, so scores are bit for bit
//   those of the plain scan.
// - Along one scan a bound changes at the entries in a way that lets level boundaries stand for
//   every entry. Closeness, (d * q + S) / (|A| - 1), never decreases: from one entry to the next
//   at the same distance q drops by at most one while S grows by d, and at the first entry of
//   distance d + 1, (d + 1) * (n_{d+1} - 1) + d >= d * n_{d+1}. Harmonic,
//   h + (q + 1) / d + (N - c - q - 1) / (d + 1), is lowest at the first entry of each distance
//   (later entries of that distance only move queued actors of distance d + 1 from weight
//   1 / (d + 1) to 1 / d) and falls from the last entry of one distance to the first of the next.
//   Meanwhile the k-th score only gets harder to beat. So a scan that passes the test at the
//   first entry of every distance and at its last entry passes every per-entry test made at those
//   moments, and a scan that fails one of them is abandoned by a per-entry execution that tests
//   that entry at that moment. The tests made here are exactly those.
// - Each source still produces exactly one event, the skip line or the completion lines, and an
//   abandoned source's lane is dropped from its batch at once, so its work stops.
constexpr size_t kLanes = 64;
using LaneMask = uint64_t;

// One counter per lane, kept as bit planes: adding a mask adds one to the counter of every lane
// whose bit is set, with one carry chain for the whole word.
class LaneCounters {
 public:
  void Add(LaneMask lanes) {
    size_t plane = 0;
    for (; lanes != 0; ++plane) {
      const LaneMask carry = planes_[plane] & lanes;
      planes_[plane] ^= lanes;
      lanes = carry;
    }
    used_ = std::max(used_, plane);
  }
  uint64_t Count(size_t lane) const {
    uint64_t count = 0;
    for (size_t plane = 0; plane < used_; ++plane) count |= ((planes_[plane] >> lane) & 1) << plane;
    return count;
  }
  void Clear() {
    std::fill(planes_.begin(), planes_.begin() + static_cast<std::ptrdiff_t>(used_), 0);
    used_ = 0;
  }

 private:
  std::array<LaneMask, 64> planes_{};  // 64 planes: a count never overflows
  size_t used_ = 0;
};

// An actor's lanes: those that have reached it, and those that reached it at the current distance.
// Kept side by side, since every visit reads both.
struct ActorLanes {
  LaneMask seen = 0;
  LaneMask level = 0;
};

// Pulling walks every actor still missing lanes, in order; pushing walks the casts of the films
// that pass lanes on, at random. Pushing is chosen while its walk is this many times shorter.
constexpr uint64_t kPullAdvantage = 4;

// What a worker keeps for its whole life: two masks per actor and two per film, and the harmonic
// ranking's counts of actors per distance for each lane.
struct BatchSpace {
  explicit BatchSpace(const Graph& graph)
      : actor(graph.actor_count),
        film_reached(graph.film_count, 0),
        film_passed(graph.film_count, 0) {}
  std::vector<ActorLanes> actor;
  std::vector<LaneMask> film_reached;  // lanes whose actors at this distance play in the film
  std::vector<LaneMask> film_passed;   // lanes the film has already passed on to its cast
  std::array<std::vector<uint64_t>, kLanes> counts_by_distance;
};

// Marks `fresh` as the lanes that reach actor `a` for the first time, at the next distance.
inline void Reach(ActorLanes& actor, LaneMask fresh, LaneCounters& found) {
  actor.seen |= fresh;
  actor.level |= fresh;
  found.Add(fresh);
}

// The harmonic score as the plain scan sums it: 1/d + h for every actor, by distance.
double HarmonicFromCounts(const std::vector<uint64_t>& counts_by_distance) {
  double harmonic = 0.0;
  for (size_t j = 1; j < counts_by_distance.size(); ++j) {
    const double step = 1.0 / static_cast<double>(j);
    for (uint64_t i = 0; i < counts_by_distance[j]; ++i) harmonic = step + harmonic;
  }
  return harmonic;
}

// Per-lane state of one scan.
struct Lane {
  uint64_t reached;       // r, or c: actors found at distance <= d, the source included
  uint64_t distance_sum;  // S over those actors
  double harmonic;        // sum of n_j / j over j <= d: h, up to rounding, for the bound
};

template <Measure kMeasure>
void ScanBatch(std::span<const DenseIndex> batch, const Graph& graph, BatchSpace& space,
               const SharedRanking& ranking, const Bounds& bounds, SourceReporter& report) {
  std::array<Lane, kLanes> lanes{};
  LaneMask active = batch.size() == kLanes ? ~LaneMask{0} : (LaneMask{1} << batch.size()) - 1;
  LaneCounters found;
  for (size_t lane = 0; lane < batch.size(); ++lane) {
    Reach(space.actor[batch[lane]], LaneMask{1} << lane, found);
    lanes[lane] = Lane{1, 0, 0.0};
    if constexpr (kMeasure == Measure::kHarmonic) space.counts_by_distance[lane].assign(1, 1);
  }
  const double actor_count = static_cast<double>(bounds.actor_count);
  for (uint64_t distance = 0; active != 0; ++distance) {
    // The actors at this distance pass their lanes to their films.
    for (DenseIndex a = 0; a < graph.actor_count; ++a) {
      const LaneMask at_level = space.actor[a].level & active;
      space.actor[a].level = 0;
      if (at_level == 0) continue;
      for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
        space.film_reached[graph.actor_films[fi]] |= at_level;
      }
    }
    // Each film passes on the lanes that reach it for the first time; an actor reached in a lane
    // for the first time is at distance + 1 in that lane.
    uint64_t push_work = 0;
    for (DenseIndex f = 0; f < graph.film_count; ++f) {
      const LaneMask passing = space.film_reached[f] & ~space.film_passed[f];
      space.film_reached[f] = passing;
      if (passing == 0) continue;
      space.film_passed[f] |= passing;
      push_work += graph.film_offsets[f + 1] - graph.film_offsets[f];
    }
    found.Clear();
    if (push_work * kPullAdvantage < graph.relation_count) {
      // Few casts to walk: push the lanes from the films to their casts.
      for (DenseIndex f = 0; f < graph.film_count; ++f) {
        const LaneMask passing = space.film_reached[f];
        if (passing == 0) continue;
        space.film_reached[f] = 0;
        for (uint64_t ai = graph.film_offsets[f]; ai < graph.film_offsets[f + 1]; ++ai) {
          ActorLanes& actor = space.actor[graph.film_actors[ai]];
          const LaneMask fresh = passing & ~actor.seen;
          if (fresh != 0) Reach(actor, fresh, found);
        }
      }
    } else {
      // Most of the graph is in play: every actor that still misses active lanes pulls them from
      // its films, walking the actors in order instead of the casts at random.
      for (DenseIndex a = 0; a < graph.actor_count; ++a) {
        ActorLanes& actor = space.actor[a];
        const LaneMask missing = active & ~actor.seen;
        if (missing == 0) continue;
        LaneMask pulled = 0;
        for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
          pulled |= space.film_reached[graph.actor_films[fi]];
          if ((pulled & missing) == missing) break;
        }
        if ((pulled & missing) != 0) Reach(actor, pulled & missing, found);
      }
      std::fill(space.film_reached.begin(), space.film_reached.end(), 0);
    }
    // Every active lane now knows n, its number of actors at distance d + 1. If n is 0 its scan
    // ends with the entry last removed (at distance d, nothing left); otherwise the next entry
    // removed is the first at distance d + 1, with n - 1 left.
    const double d = static_cast<double>(distance);
    for (LaneMask pending = active; pending != 0; pending &= pending - 1) {
      const auto index = static_cast<size_t>(std::countr_zero(pending));
      Lane& lane = lanes[index];
      const uint64_t n = found.Count(index);
      bool abandon = false;
      if constexpr (kMeasure == Measure::kCloseness) {
        const uint64_t weighted =
            n == 0 ? lane.distance_sum - distance : (distance + 1) * (n - 1) + lane.distance_sum;
        const double bound = static_cast<double>(weighted) * bounds.inverse_others;
        abandon = (n > 0 || distance > 0) && ranking.KthScore() <= bound * bounds.closeness_shrink;
      } else {
        const double unreached = actor_count - static_cast<double>(lane.reached + n);
        const double bound =
            n == 0 ? lane.harmonic + unreached / (d + 1.0)
                   : lane.harmonic + static_cast<double>(n) / (d + 1.0) + unreached / (d + 2.0);
        abandon = (n > 0 || distance > 0) && bound * bounds.harmonic_grow <= ranking.KthScore();
      }
      if (abandon || n == 0) active &= ~(LaneMask{1} << index);
      if (abandon) {
        report.Abandoned(batch[index], lane.reached);
      } else if (n == 0) {
        const double score =
            kMeasure == Measure::kCloseness
                ? StoredCloseness(bounds.actor_count, lane.reached, lane.distance_sum)
                : HarmonicFromCounts(space.counts_by_distance[index]);
        report.Completed(batch[index], score, lane.reached);
      } else {
        lane.reached += n;
        lane.distance_sum += (distance + 1) * n;
        lane.harmonic += static_cast<double>(n) / (d + 1.0);
        if constexpr (kMeasure == Measure::kHarmonic) space.counts_by_distance[index].push_back(n);
      }
    }
  }
  // Lanes dropped by a test leave masks behind; the next batch starts from clean masks.
  std::fill(space.actor.begin(), space.actor.end(), ActorLanes{});
  std::fill(space.film_passed.begin(), space.film_passed.end(), 0);
}

template <Measure kMeasure>
void RunWorker(const std::vector<DenseIndex>& sources, const Graph& graph,
               const SharedRanking& ranking, const Bounds& bounds, SourceReporter& report) {
  BatchSpace space(graph);
  for (size_t first = 0; first < sources.size(); first += kLanes) {
    const size_t size = std::min(kLanes, sources.size() - first);
    ScanBatch<kMeasure>(std::span<const DenseIndex>(sources).subspan(first, size), graph, space,
                        ranking, bounds, report);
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
      const std::vector<DenseIndex> sources = WorkerSources(actors, max_actor_id, w);
      SourceReporter report(kMeasure, actors, ranking, sinks.out, tallies[w]);
      RunWorker<kMeasure>(sources, graph, ranking, bounds, report);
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
