// The shared best-k list of one measure's ranking: the workers' completed scans enter it under
// one lock, and the scans' tests read its k-th entry without the lock.
//
// The list is a heap of its k best entries, worst on top, so that an entry enters in O(log k)
// whatever k; it is sorted once, at the end. The k-th entry is published in two atomics (its score
// and its actor's position): see SharedRanking's comment in shared_ranking.cpp for why two loads
// give a sound entry to test against. With ties kept, every actor beyond the k-th whose score
// equals the k-th score is kept beside the heap, and only a bound strictly worse than the k-th
// score abandons a scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core.h"
#include "kth_entry.h"
#include "ranking_list.h"
#include "score_board.h"
#include "scores.h"

namespace actor_centrality {

class SharedRanking final : public KthScoreBoard {
 public:
  SharedRanking(Measure measure, uint64_t k, bool keep_ties, const ActorTable& actors);

  KthEntry Kth() const {
    const double score = kth_score_.load(std::memory_order_acquire);
    return KthEntry{score, kth_source_.load(std::memory_order_acquire)};
  }
  RankingList ListEntries() override;
  void Offer(const ScoredActor& kth) override;
  bool WorkersDone() const override { return done_.load(std::memory_order_acquire); }
  void SetDone() { done_.store(true, std::memory_order_release); }

  // Offers `entry` to the list under its lock: it enters unless k entries rank before it (then
  // it is dropped, or kept as a tie), and `under_lock(insertion)` runs before the lock is
  // released, `insertion` counting the calls of Insert from 1. The new k-th entry is published
  // only after that, so that whatever a test decides against it follows what ran under the lock.
  template <class UnderLock>
  void Insert(const ScoredActor& entry, UnderLock&& under_lock) {
    std::lock_guard<std::mutex> hold(ranking_lock_);
    const uint64_t insertion = insertions_.load(std::memory_order_relaxed) + 1;
    insertions_.store(insertion, std::memory_order_relaxed);
    Place(entry);
    under_lock(insertion);
    if (best_.size() == k_) Improve(KthOfList());
  }

  // The calls of Insert so far, read after the k-th entry that a decision was made against:
  // since each is counted before the k-th entry it yields is published (release), and read after
  // that entry was (acquire), the count read includes the insertion that published the entry
  // read.
  uint64_t Insertions() const { return insertions_.load(std::memory_order_relaxed); }

  // Once the workers are done: the best k, best first, and the actors tied with the k-th score
  // beyond them, by id (empty unless ties are kept).
  struct Final {
    RankingList best;
    RankingList ties;
  };
  Final Take();

 private:
  double NotFull() const;
  bool Before(const ScoredActor& a, const ScoredActor& b) const {
    return RanksAfter(measure_, b, a);
  }
  void Place(const ScoredActor& entry);
  KthEntry KthOfList() const;
  void Improve(const KthEntry& kth);

  const Measure measure_;
  const uint64_t k_;
  const bool keep_ties_;
  const ActorTable& actors_;
  std::mutex ranking_lock_;
  std::vector<ScoredActor> best_;  // a heap by Before: the entry that ranks last on top
  std::vector<ScoredActor> ties_;  // beyond k, with the k-th score
  std::atomic<double> kth_score_;
  std::atomic<DenseIndex> kth_source_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> insertions_{0};
};

}  // namespace actor_centrality
