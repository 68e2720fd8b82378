// The two rankings: the shared best-k list, the workers and their progress lines.
#include "ranking.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "results.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The harmonic lines of a pass that ranks both measures, kept by each worker in memory until the
// pass ends instead of being appended to one shared text under a lock: each piece is keyed by
// where it goes among the insertions into the list. The lines of insertion i (counted under the
// list's lock) go at 2i; any other piece, a skip or an entry that cannot enter, goes at 2c + 1,
// c being the insertions counted when it was decided, after the last insertion that its decision
// may rely on. A worker's keys never decrease, so the pieces of all workers in the order of their
// keys (a worker's own pieces in their order) are the lines in the order of the insertions, each
// piece after every insertion that shut it out, as the shared text would hold them.
class HeldLines {
 public:
  static uint64_t AtInsertion(uint64_t insertion) { return 2 * insertion; }
  static uint64_t AfterInsertions(uint64_t insertions) { return 2 * insertions + 1; }

  // Appends `lines` at `key`, no smaller than the key of the last piece appended.
  void Append(uint64_t key, std::string_view lines) {
    if (runs_.empty() || runs_.back().key != key) runs_.push_back(Run{key, text_.size()});
    text_ += lines;
  }

  // The pieces of every worker's lines in the order of their keys, ties in the workers' order;
  // the workers' texts are moved into it.
  static HeldText InOrder(std::vector<HeldLines>& workers) {
    std::vector<std::pair<uint64_t, HeldText::Piece>> keyed;
    HeldText held;
    for (HeldLines& worker : workers) {
      const size_t text = held.texts.size();
      const size_t size = worker.text_.size();
      held.texts.push_back(std::move(worker.text_));
      for (size_t r = 0; r < worker.runs_.size(); ++r) {
        const size_t end = r + 1 < worker.runs_.size() ? worker.runs_[r + 1].begin : size;
        keyed.emplace_back(worker.runs_[r].key, HeldText::Piece{text, worker.runs_[r].begin, end});
      }
    }
    workers.clear();
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    held.pieces.reserve(keyed.size());
    for (const auto& [key, piece] : keyed) held.pieces.push_back(piece);
    return held;
  }

 private:
  struct Run {
    uint64_t key;
    size_t begin;  // in text_; a run ends where the next begins
  };
  std::string text_;
  std::vector<Run> runs_;
};

// The shared best-k list, in the lists' order: equal scores by id, lower first. The pruning tests
// read the k-th entry without taking the lock, from a copy that the inserter publishes while it
// holds the lock: its score and its actor's position, in two atomics. A test with the lock would
// see the k-th entry at the instant it took the lock; the two loads give an entry that ranks no
// better than one published by the instant of the second load, which is all a test needs, since
// the published entry only gets better:
// - A better score is published as three stores: the position kAfterEverySource, then the score
//   (release), then the entry's position; a better position with the same score as one store.
//   A reader loads the score, then the position, both with acquire.
// - A reader's position was stored after the kAfterEverySource that preceded the store of the
//   score it read (acquire), so it is that one, a position published later with that score (each
//   lower than the last), or one published with a better score: the entry read then ranks no
//   better than a published one.
// Until the list holds k entries the published entry is the one that no bound fails against (+inf
// for closeness, -inf for harmonic, at kAfterEverySource), which is the "list not yet full" case
// of the locked test. A k-th entry offered from elsewhere (another process's list) is published
// the same way when it is better: it is the k-th of a list of actors that the final list can only
// beat.
class SharedRanking final : public KthScoreBoard {
 public:
  SharedRanking(Measure measure, uint64_t k, const ActorTable& actors)
      : measure_(measure), k_(k), actors_(actors) {
    list_.reserve(k + 1);
    kth_score_.store(NotFull(), std::memory_order_relaxed);
    kth_source_.store(kAfterEverySource, std::memory_order_relaxed);
  }

  KthEntry Kth() const {
    const double score = kth_score_.load(std::memory_order_acquire);
    return KthEntry{score, kth_source_.load(std::memory_order_acquire)};
  }
  RankingList ListEntries() override {
    std::lock_guard<std::mutex> hold(ranking_lock_);
    return list_;
  }
  void Offer(const ScoredActor& kth) override {
    const std::optional<DenseIndex> source = actors_.IndexOf(kth.id);
    if (!source) return;
    std::lock_guard<std::mutex> hold(ranking_lock_);
    Improve(KthEntry{kth.score, *source});
  }
  bool WorkersDone() const override { return done_.load(std::memory_order_acquire); }
  void SetDone() { done_.store(true, std::memory_order_release); }

  // Inserts `entry` before every entry that ranks after it, drops the entry past k (the last in
  // the lists' order, so of the entries tied at the k-th score the lowest ids stay), and writes
  // `lines_under_lock` (when not empty) before the lock is released: on `out`, or into `held` as
  // the lines of this insertion (HeldLines). The new k-th entry is published only after those
  // lines are out, so a skip line justified by it always follows them.
  void Insert(ScoredActor entry, std::string_view lines_under_lock, Console* out, HeldLines* held) {
    std::lock_guard<std::mutex> hold(ranking_lock_);
    auto place = std::find_if(list_.begin(), list_.end(), [&](const ScoredActor& other) {
      return RanksAfter(measure_, other, entry);
    });
    list_.insert(place, entry);
    if (list_.size() > k_) list_.pop_back();
    if (held != nullptr) {
      const uint64_t insertion = insertions_.load(std::memory_order_relaxed) + 1;
      insertions_.store(insertion, std::memory_order_relaxed);
      held->Append(HeldLines::AtInsertion(insertion), lines_under_lock);
    } else if (!lines_under_lock.empty()) {
      out->Write(lines_under_lock);
    }
    if (list_.size() == k_)
      Improve(KthEntry{list_.back().score, *actors_.IndexOf(list_.back().id)});
  }

  // The insertions whose lines were held so far, read after the k-th entry that a decision was
  // made against: since each is counted before the k-th entry it yields is published (release),
  // and read after that entry was (acquire), the count read includes the insertion that published
  // the entry read.
  uint64_t HeldInsertions() const { return insertions_.load(std::memory_order_relaxed); }

  RankingList Take() { return std::move(list_); }

 private:
  double NotFull() const { return measure_ == Measure::kCloseness ? kInfinity : -kInfinity; }

  // Publishes `kth` when it ranks before the published entry; called under the lock, so that the
  // stores of two publications never interleave.
  void Improve(const KthEntry& kth) {
    const double score = kth_score_.load(std::memory_order_relaxed);
    if (kth.score == score) {
      if (kth.source < kth_source_.load(std::memory_order_relaxed)) {
        kth_source_.store(kth.source, std::memory_order_release);
      }
      return;
    }
    if (!RanksAfter(measure_, score, kth.score)) return;
    kth_source_.store(kAfterEverySource, std::memory_order_relaxed);
    kth_score_.store(kth.score, std::memory_order_release);
    kth_source_.store(kth.source, std::memory_order_release);
  }

  const Measure measure_;
  const uint64_t k_;
  const ActorTable& actors_;
  std::mutex ranking_lock_;
  RankingList list_;
  std::atomic<double> kth_score_;
  std::atomic<DenseIndex> kth_source_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> insertions_{0};  // insertions whose lines were held (HeldLines)
};

// The sources of global worker `worker` of `total_workers`: the actors whose id is in
// 0..max_actor_id and equals the worker's index modulo total_workers, in ascending id order.
std::vector<DenseIndex> WorkerSources(const ActorTable& actors, int32_t max_actor_id,
                                      int32_t worker, int32_t total_workers) {
  const std::span<const int32_t> ids = actors.Ids();
  const auto first = std::lower_bound(ids.begin(), ids.end(), 0);
  const auto last = std::upper_bound(ids.begin(), ids.end(), max_actor_id);
  std::vector<DenseIndex> sources;
  for (auto it = first; it < last; ++it) {
    if (*it % total_workers == worker) sources.push_back(static_cast<DenseIndex>(it - ids.begin()));
  }
  return sources;
}

// Reports each source's outcome exactly once: the skip line, or the insertion into the shared
// list with the completion lines. Each piece is written whole, on `out`, or kept in `held` when
// the measure's lines wait for the pass's end (HeldLines).
class SourceReporter final : public ScanSink {
 public:
  SourceReporter(Measure measure, const ActorTable& actors, SharedRanking& ranking, Console* out,
                 HeldLines* held, ScanObserver* observer)
      : measure_(measure),
        actors_(actors),
        ranking_(ranking),
        out_(out),
        held_(held),
        observer_(observer) {}

  KthEntry Kth() const override { return ranking_.Kth(); }

  void Abandoned(DenseIndex source, const KthEntry& kth_read) override {
    if (observer_ != nullptr) observer_->Abandoned(measure_, actors_.IdAt(source), kth_read);
    StartLines(source);
    lines_ += " SKIPPED\n";
    WriteDecided();
  }

  void Completed(DenseIndex source, double score) override {
    const ScoredActor entry{actors_.IdAt(source), score};
    StartLines(source);
    const bool closeness = measure_ == Measure::kCloseness;
    lines_ += closeness ? "\n\tCC: " : "\n\tHC: ";
    AppendGeneral(lines_, closeness ? ShownCloseness(score) : score);
    lines_ += '\n';
    // An entry that ranks after the k-th entry read now (a worse score, or an equal one at a
    // larger id) cannot enter, since the entry read ranks no better than one the list held and the
    // list's k-th entry only gets better: its lines go out without the lock. A harmonic k-th entry
    // is published only after the lines of its insertion, so these lines still follow every
    // insertion that shut this entry out, as if inserted and dropped.
    if (RanksAfterKth(measure_, score, source, ranking_.Kth())) {
      WriteDecided();
    } else if (closeness) {
      ranking_.Insert(entry, {}, out_, nullptr);
      out_->Write(lines_);
    } else {
      // The harmonic lines go out under the ranking's lock, in the order of the insertions.
      ranking_.Insert(entry, lines_, out_, held_);
    }
  }

 private:
  void StartLines(DenseIndex source) {
    lines_.clear();
    AppendInt(lines_, actors_.IdAt(source));
    lines_ += ' ';
    lines_ += actors_.NameAt(source);
  }

  // Writes the lines of a source decided without the list's lock, after the k-th entry that
  // decided it was read.
  void WriteDecided() {
    if (held_ != nullptr) {
      held_->Append(HeldLines::AfterInsertions(ranking_.HeldInsertions()), lines_);
    } else {
      out_->Write(lines_);
    }
  }

  const Measure measure_;
  const ActorTable& actors_;
  SharedRanking& ranking_;
  Console* const out_;  // null when the lines are held
  HeldLines* const held_;
  ScanObserver* const observer_;
  std::string lines_;
};

void AddTally(ScanTally& total, const ScanTally& part) {
  total.completed += part.completed;
  total.abandoned += part.abandoned;
  total.decided_early += part.decided_early;
  total.removed += part.removed;
  total.levels += part.levels;
  total.pull_levels += part.pull_levels;
  total.busy_in_dense += part.busy_in_dense;
  total.alone += part.alone;
  for (size_t b = 0; b < total.released_at.size(); ++b) total.released_at[b] += part.released_at[b];
}

// One pass of scans that ranks each measure of `runs` (one or both), each with its own shared
// list, progress console and tally. `plan.while_scanning` is given the boards of those measures.
struct MeasureRun {
  Measure measure;
  Console* out;      // null when the lines are held
  ScanTally* tally;  // may be null
  HeldText* held;    // when not null, the lines are kept here for later (HeldLines)
};

std::array<RankingList, 2> RunPass(std::span<const MeasureRun> runs, ScanGraphOnDemand& scan_graph,
                                   const ActorTable& actors, int32_t max_actor_id, uint64_t k,
                                   const RankingPlan& plan) {
  std::array<std::optional<SharedRanking>, 2> rankings;
  for (const MeasureRun& run : runs)
    rankings[MeasureIndex(run.measure)].emplace(run.measure, k, actors);
  std::vector<std::array<ScanTally, 2>> tallies(static_cast<size_t>(plan.threads));
  std::array<std::vector<HeldLines>, 2> held;
  for (const MeasureRun& run : runs) {
    if (run.held != nullptr)
      held[MeasureIndex(run.measure)].resize(static_cast<size_t>(plan.threads));
  }
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(plan.threads));
  for (int32_t w = 0; w < plan.threads; ++w) {
    workers.emplace_back([&, w] {
      const std::vector<DenseIndex> sources =
          WorkerSources(actors, max_actor_id, plan.first_worker + w, plan.total_workers);
      std::array<std::optional<SourceReporter>, 2> reporters;
      ScanTargets targets;
      targets.narrow_lanes = plan.narrow_lanes;
      targets.portable_lanes = plan.portable_lanes;
      for (const MeasureRun& run : runs) {
        const size_t m = MeasureIndex(run.measure);
        HeldLines* held_lines = held[m].empty() ? nullptr : &held[m][static_cast<size_t>(w)];
        reporters[m].emplace(run.measure, actors, *rankings[m], run.out, held_lines, plan.observer);
        targets.sinks[m] = &*reporters[m];
        targets.tallies[m] = &tallies[static_cast<size_t>(w)][m];
      }
      RunScans(sources, scan_graph, targets);
    });
  }
  const auto set_done = [&] {
    for (auto& ranking : rankings) {
      if (ranking) ranking->SetDone();
    }
  };
  if (plan.while_scanning) {
    // The workers are watched from a thread of their own, so that the board's WorkersDone turns
    // true while `while_scanning` runs here.
    std::thread watcher([&] {
      for (std::thread& worker : workers) worker.join();
      set_done();
    });
    const auto board = [&](Measure measure) -> KthScoreBoard* {
      auto& ranking = rankings[MeasureIndex(measure)];
      return ranking ? &*ranking : nullptr;
    };
    plan.while_scanning(board(Measure::kCloseness), board(Measure::kHarmonic));
    watcher.join();
  } else {
    for (std::thread& worker : workers) worker.join();
    set_done();
  }
  std::array<RankingList, 2> lists;
  for (const MeasureRun& run : runs) {
    const size_t m = MeasureIndex(run.measure);
    if (run.tally != nullptr) {
      for (const auto& t : tallies) AddTally(*run.tally, t[m]);
    }
    if (run.held != nullptr) *run.held = HeldLines::InOrder(held[m]);
    lists[m] = rankings[m]->Take();
  }
  return lists;
}

// The scan graph of the tables, prepared on demand on as many threads as the plan's workers (or
// at once, when the plan asks for it).
struct PlannedScanGraph {
  PlannedScanGraph(const ActorTable& actors, const FilmTable& films, const RankingPlan& plan)
      : graph(GraphOf(actors, films), static_cast<unsigned>(std::max(plan.threads, 1))) {
    if (plan.prepare_first) graph.Get();
  }
  ScanGraphOnDemand graph;
};

// Where the scans' time goes: how busy the dense steps were, how many scans ran on their own, and
// the histogram of the distances at which lanes were released, as a second statistics line.
[[maybe_unused]] void AppendLaneStatistics(std::string& stats, Measure measure,
                                           const ScanTally& tally) {
  stats += measure == Measure::kCloseness ? "closeness" : "harmonic";
  stats += " lanes: busy per dense step ";
  AppendGeneral(stats, tally.pull_levels == 0 ? 0.0
                                              : static_cast<double>(tally.busy_in_dense) /
                                                    static_cast<double>(tally.pull_levels));
  stats += ", scans run alone ";
  AppendUnsigned(stats, tally.alone);
  stats += ", released at distance";
  const char* separator = " ";
  for (size_t b = 0; b < tally.released_at.size(); ++b) {
    if (tally.released_at[b] == 0) continue;
    stats += separator;
    separator = ", ";
    if (b <= kReleaseSingles) {
      AppendUnsigned(stats, b);
    } else {
      // Bucket kReleaseSingles + 1 + j holds the distances of bit width 5 + j.
      const uint64_t width = 5 + (b - kReleaseSingles - 1);
      AppendUnsigned(stats,
                     b == kReleaseSingles + 1 ? kReleaseSingles + 1 : uint64_t{1} << (width - 1));
      stats += '-';
      AppendUnsigned(stats, width == 64 ? UINT64_MAX : (uint64_t{1} << width) - 1);
    }
    stats += ": ";
    AppendUnsigned(stats, tally.released_at[b]);
  }
  stats += '\n';
}

// The scan statistics, in builds that count them, and the result file.
void FinishRanking(Measure measure, const RankingList& list, const ActorTable& actors,
                   const ScanTally& tally, const RankingSinks& sinks) {
#if SCAN_STATISTICS
  std::string stats = measure == Measure::kCloseness ? "closeness" : "harmonic";
  const std::pair<std::string_view, uint64_t> counts[] = {{" scans: completed ", tally.completed},
                                                          {", abandoned ", tally.abandoned},
                                                          {" (decided early ", tally.decided_early},
                                                          {"), entries removed ", tally.removed},
                                                          {", levels ", tally.levels},
                                                          {" (dense ", tally.pull_levels}};
  AppendCounts(stats, counts);
  stats += ")\n";
  AppendLaneStatistics(stats, measure, tally);
  sinks.errors.Write(stats);
#else
  (void)tally;
#endif
  if (sinks.together != nullptr) {
    sinks.together->Write(measure, list, actors, sinks.result_path);
  } else {
    WriteResultFile(measure, list, actors, sinks.result_path, sinks.errors);
  }
}

// Both rankings in one pass: the closeness lines go to `closeness_out` as the scans end, the
// harmonic lines to `harmonic_lines`, in the order of the insertions.
BothRankings ScanBoth(ScanGraphOnDemand& graph, const ActorTable& actors, int32_t max_actor_id,
                      uint64_t k, Console& closeness_out, HeldText& harmonic_lines,
                      const RankingPlan& plan, std::array<ScanTally, 2>* tallies) {
  const MeasureRun runs[] = {
      {Measure::kCloseness, &closeness_out, tallies != nullptr ? &(*tallies)[0] : nullptr, nullptr},
      {Measure::kHarmonic, nullptr, tallies != nullptr ? &(*tallies)[1] : nullptr,
       &harmonic_lines}};
  std::array<RankingList, 2> lists = RunPass(runs, graph, actors, max_actor_id, k, plan);
  return BothRankings{std::move(lists[0]), std::move(lists[1])};
}

}  // namespace

void HeldText::WriteTo(Console& out) const {
  // Pieces are whole lines, and the workers' pieces alternate wherever an insertion falls between
  // them: small ones are gathered into writes of up to kWriteBytes, so that a graph with many
  // insertions does not cost a write for each piece; a piece of kOwnWriteBytes or more is written
  // as it stands, without being copied.
  constexpr size_t kWriteBytes = size_t{1} << 20;
  constexpr size_t kOwnWriteBytes = size_t{64} << 10;
  std::string batch;
  for (const Piece& piece : pieces) {
    const std::string_view text =
        std::string_view(texts[piece.text]).substr(piece.begin, piece.end - piece.begin);
    if (!batch.empty() &&
        (batch.size() + text.size() > kWriteBytes || text.size() >= kOwnWriteBytes)) {
      out.Write(batch);
      batch.clear();
    }
    if (text.size() >= kOwnWriteBytes) {
      out.Write(text);
    } else {
      batch += text;
    }
  }
  if (!batch.empty()) out.Write(batch);
}

RankingList ScanRanking(Measure measure, const ActorTable& actors, const FilmTable& films,
                        int32_t max_actor_id, uint64_t k, Console& out, const RankingPlan& plan,
                        ScanTally* tally) {
  const MeasureRun runs[] = {{measure, &out, tally, nullptr}};
  PlannedScanGraph planned(actors, films, plan);
  return std::move(
      RunPass(runs, planned.graph, actors, max_actor_id, k, plan)[MeasureIndex(measure)]);
}

BothRankings ScanBothRankings(const ActorTable& actors, const FilmTable& films,
                              int32_t max_actor_id, uint64_t k, Console& closeness_out,
                              Console& harmonic_out, const RankingPlan& plan,
                              std::array<ScanTally, 2>* tallies) {
  PlannedScanGraph planned(actors, films, plan);
  HeldText harmonic_lines;
  BothRankings both = ScanBoth(planned.graph, actors, max_actor_id, k, closeness_out,
                               harmonic_lines, plan, tallies);
  harmonic_lines.WriteTo(harmonic_out);
  return both;
}

RankingList RankActors(Measure measure, const ActorTable& actors, const FilmTable& films,
                       int32_t max_actor_id, uint64_t k, const RankingSinks& sinks,
                       const RankingPlan& plan) {
  ScanTally tally;
  RankingList list = ScanRanking(measure, actors, films, max_actor_id, k, sinks.out, plan, &tally);
  FinishRanking(measure, list, actors, tally, sinks);
  return list;
}

RankingPass RunRankingPass(ScanGraphOnDemand& graph, const ActorTable& actors, int32_t max_actor_id,
                           uint64_t k, Console& closeness_out) {
  RankingPass pass;
  BothRankings both = ScanBoth(graph, actors, max_actor_id, k, closeness_out, pass.harmonic_lines,
                               {}, &pass.tallies);
  pass.closeness = std::move(both.closeness);
  pass.harmonic = std::move(both.harmonic);
  return pass;
}

RankingList closeness(const RankingPass& pass, const ActorTable& actors,
                      const RankingSinks& sinks) {
  FinishRanking(Measure::kCloseness, pass.closeness, actors, pass.tallies[0], sinks);
  return pass.closeness;
}

RankingList harmonic(const RankingPass& pass, const ActorTable& actors, const RankingSinks& sinks) {
  PrintHarmonicLines(pass, sinks.out);
  return HarmonicResult(pass, actors, sinks);
}

void PrintHarmonicLines(const RankingPass& pass, Console& out) { pass.harmonic_lines.WriteTo(out); }

RankingList HarmonicResult(const RankingPass& pass, const ActorTable& actors,
                           const RankingSinks& sinks) {
  FinishRanking(Measure::kHarmonic, pass.harmonic, actors, pass.tallies[1], sinks);
  return pass.harmonic;
}
