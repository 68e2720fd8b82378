// The ranking pass: workers, shared lists, outcomes and progress.
#include "ranking_pass.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "scan_kernel.h"
#include "shared_ranking.h"

namespace actor_centrality {
namespace {

// The counts of one worker that the progress thread reads; a cache line each, so that the
// workers never share one.
struct alignas(64) WorkerCounts {
  std::array<std::atomic<uint64_t>, 2> completed{};
  std::array<std::atomic<uint64_t>, 2> abandoned{};
};

// Reports each source's outcome in one measure exactly once: into the shared list, to the front
// end's events when it has any, and to the progress counts when they are kept.
class Reporter final : public ScanSink {
 public:
  Reporter(Measure measure, const ActorTable& actors, SharedRanking& ranking, ScanEvents* events,
           WorkerCounts* counts)
      : measure_(measure), actors_(actors), ranking_(ranking), events_(events), counts_(counts) {}

  KthEntry Kth() const override { return ranking_.Kth(); }

  void Abandoned(DenseIndex source, const KthEntry& kth_read) override {
    if (events_ != nullptr) events_->Abandoned(source, kth_read, ranking_.Insertions());
    Count(counts_ != nullptr ? &counts_->abandoned : nullptr);
  }

  void Completed(DenseIndex source, double score, uint64_t reached,
                 uint64_t distance_sum) override {
    if (events_ != nullptr) events_->Completed(source, score);
    // An entry that ranks after the k-th entry read now (a worse score, or an equal one at a
    // larger id) cannot enter, since the entry read ranks no better than one the list held and the
    // list's k-th entry only gets better. What the events are told of it still follows every
    // insertion that shut it out, as if inserted and dropped.
    if (RanksAfterKth(measure_, score, source, ranking_.Kth())) {
      if (events_ != nullptr) events_->ShutOut(ranking_.Insertions());
    } else {
      ranking_.Insert(ScoredActor{actors_.IdAt(source), score, reached, distance_sum},
                      [&](uint64_t insertion) {
                        if (events_ != nullptr) events_->Inserting(insertion);
                      });
      if (events_ != nullptr) events_->Inserted();
    }
    Count(counts_ != nullptr ? &counts_->completed : nullptr);
  }

 private:
  void Count(std::array<std::atomic<uint64_t>, 2>* counter) {
    if (counter == nullptr) return;
    std::atomic<uint64_t>& mine = (*counter)[MeasureIndex(measure_)];
    mine.store(mine.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  const Measure measure_;
  const ActorTable& actors_;
  SharedRanking& ranking_;
  ScanEvents* const events_;
  WorkerCounts* const counts_;
};

uint64_t WorkerOf(int32_t id, uint64_t total_workers) {
  const auto total = static_cast<int64_t>(total_workers);
  return static_cast<uint64_t>(((id % total) + total) % total);
}

bool Candidate(std::span<const uint64_t> candidates, size_t position) {
  return candidates.empty() || ((candidates[position / 64] >> (position % 64)) & 1) != 0;
}

// The positions in the tables' order of the ids the plan ranks, min_id .. max_id.
struct PositionRange {
  size_t begin;
  size_t end;
};
PositionRange RankedPositions(const ActorTable& actors, const PassPlan& plan) {
  const std::span<const int32_t> ids = actors.Ids();
  return {static_cast<size_t>(std::lower_bound(ids.begin(), ids.end(), plan.min_id) - ids.begin()),
          static_cast<size_t>(std::upper_bound(ids.begin(), ids.end(), plan.max_id) - ids.begin())};
}

// The sources of global worker `worker`: the actors of the ids ranked that it takes, in ascending
// id order, as positions in the tables' order.
std::vector<DenseIndex> WorkerSources(const ActorTable& actors, const PassPlan& plan,
                                      uint64_t worker, uint64_t total_workers) {
  const std::span<const int32_t> ids = actors.Ids();
  const PositionRange ranked = RankedPositions(actors, plan);
  std::vector<DenseIndex> sources;
  for (size_t position = ranked.begin; position < ranked.end; ++position) {
    if (WorkerOf(ids[position], total_workers) == worker && Candidate(plan.candidates, position)) {
      sources.push_back(static_cast<DenseIndex>(position));
    }
  }
  return sources;
}

// The sources of local worker `worker` of `threads` when the plan gives their order.
std::vector<DenseIndex> OrderedSources(const ActorTable& actors, const PassPlan& plan,
                                       unsigned worker, unsigned threads) {
  std::vector<DenseIndex> sources;
  size_t taken = 0;  // ranked sources met so far
  for (const DenseIndex position : plan.order) {
    const int32_t id = actors.IdAt(position);
    if (id < plan.min_id || id > plan.max_id || !Candidate(plan.candidates, position)) continue;
    if (taken++ % threads == worker) sources.push_back(position);
  }
  return sources;
}

uint64_t SourceCount(const ActorTable& actors, const PassPlan& plan) {
  const PositionRange ranked = RankedPositions(actors, plan);
  if (plan.candidates.empty()) return ranked.end - ranked.begin;
  uint64_t count = 0;
  for (size_t position = ranked.begin; position < ranked.end; ++position)
    count += Candidate(plan.candidates, position);
  return count;
}

// The scan targets of the plan's lanes, for `threads` workers, without sinks.
ScanTargets LaneTargets(const PassPlan& plan, unsigned threads) {
  ScanTargets targets;
  targets.lanes = plan.lanes;
  targets.mask_budget = plan.mask_budget;
  targets.workers = threads;
  targets.portable = plan.portable_lanes;
  return targets;
}

// Calls the plan's progress callback every progress_every on a thread of its own until stopped,
// then once more.
class ProgressThread {
 public:
  ProgressThread(const PassPlan& plan, std::span<const WorkerCounts> counts, uint64_t sources)
      : plan_(plan), counts_(counts), sources_(sources) {
    if (plan_.progress) thread_ = std::thread([this] { Run(); });
  }
  ~ProgressThread() { Stop(); }

  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopped_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, plan_.progress_every, [&] { return stopped_; })) Report();
    Report();
  }

  void Report() const {
    std::array<PassProgress, 2> progress{};
    for (size_t m = 0; m < 2; ++m) {
      progress[m].sources = plan_.ranks[m] ? sources_ : 0;
      for (const WorkerCounts& worker : counts_) {
        progress[m].completed += worker.completed[m].load(std::memory_order_relaxed);
        progress[m].abandoned += worker.abandoned[m].load(std::memory_order_relaxed);
      }
    }
    plan_.progress(progress);
  }

  const PassPlan& plan_;
  const std::span<const WorkerCounts> counts_;
  const uint64_t sources_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace

PassResult RunPass(ScanGraphOnDemand& scan_graph, const ActorTable& actors, const PassPlan& plan) {
  const auto start = std::chrono::steady_clock::now();
  const unsigned threads = std::max(plan.threads, 1u);
  const uint64_t total_workers = plan.total_workers == 0 ? threads : plan.total_workers;
  std::array<std::optional<SharedRanking>, 2> rankings;
  const std::array<Measure, 2> measures{Measure::kCloseness, Measure::kHarmonic};
  for (size_t m = 0; m < 2; ++m) {
    if (plan.ranks[m]) rankings[m].emplace(measures[m], plan.k, plan.keep_ties, actors);
  }
  std::vector<std::array<ScanTally, 2>> tallies(threads);
  std::vector<WorkerCounts> counts(plan.progress ? threads : 0);
  std::optional<ProgressThread> progress;
  if (plan.progress) progress.emplace(plan, counts, SourceCount(actors, plan));

  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      const std::vector<DenseIndex> sources =
          plan.order.empty() ? WorkerSources(actors, plan, plan.first_worker + w, total_workers)
                             : OrderedSources(actors, plan, w, threads);
      std::array<std::optional<Reporter>, 2> reporters;
      ScanTargets targets = LaneTargets(plan, threads);
      targets.cancel = plan.cancel;
      targets.component_bounds = plan.component_bounds;
      for (size_t m = 0; m < 2; ++m) {
        if (!rankings[m]) continue;
        ScanEvents* events = plan.events[m] ? plan.events[m](w) : nullptr;
        reporters[m].emplace(measures[m], actors, *rankings[m], events,
                             counts.empty() ? nullptr : &counts[w]);
        targets.sinks[m] = &*reporters[m];
        targets.tallies[m] = &tallies[w][m];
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
    // The workers are watched from a thread of their own, so that the boards' WorkersDone turns
    // true while `while_scanning` runs here.
    std::thread watcher([&] {
      for (std::thread& worker : workers) worker.join();
      set_done();
    });
    const auto board = [&](size_t m) -> KthScoreBoard* {
      return rankings[m] ? &*rankings[m] : nullptr;
    };
    plan.while_scanning(board(0), board(1));
    watcher.join();
  } else {
    for (std::thread& worker : workers) worker.join();
    set_done();
  }
  if (progress) progress->Stop();

  PassResult result;
  result.cancelled = plan.cancel != nullptr && plan.cancel->load(std::memory_order_relaxed);
  for (size_t m = 0; m < 2; ++m) {
    if (!rankings[m]) continue;
    for (const auto& t : tallies) AddTally(result.tallies[m], t[m]);
    SharedRanking::Final final = rankings[m]->Take();
    result.best[m] = std::move(final.best);
    result.ties[m] = std::move(final.ties);
  }
  if (scan_graph.Prepared()) result.lanes = ScanLanes(LaneTargets(plan, threads), scan_graph.Get());
  result.preparation = scan_graph.PreparationTime();
  result.total = std::chrono::steady_clock::now() - start;
  return result;
}

}  // namespace actor_centrality
