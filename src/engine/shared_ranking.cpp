// The shared best-k list.
//
// The pruning tests read the k-th entry without taking the lock, from a copy that the inserter
// publishes while it holds the lock: its score and its actor's position, in two atomics. A test
// with the lock would see the k-th entry at the instant it took the lock; the two loads give an
// entry that ranks no better than one published by the instant of the second load, which is all
// a test needs, since the published entry only gets better:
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
// beat. With ties kept the position published is always kAfterEverySource, so that a bound equal
// to the k-th score abandons no scan.
#include "shared_ranking.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace actor_centrality {

SharedRanking::SharedRanking(Measure measure, uint64_t k, bool keep_ties, const ActorTable& actors)
    : measure_(measure), k_(k), keep_ties_(keep_ties), actors_(actors) {
  best_.reserve(std::min<uint64_t>(k, actors.Count()) + 1);
  kth_score_.store(NotFull(), std::memory_order_relaxed);
  kth_source_.store(kAfterEverySource, std::memory_order_relaxed);
}

double SharedRanking::NotFull() const {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return measure_ == Measure::kCloseness ? kInfinity : -kInfinity;
}

RankingList SharedRanking::ListEntries() {
  RankingList list;
  {
    std::lock_guard<std::mutex> hold(ranking_lock_);
    list = best_;
  }
  std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return Before(a, b); });
  return list;
}

void SharedRanking::Offer(const ScoredActor& kth) {
  const std::optional<DenseIndex> source = actors_.IndexOf(kth.id);
  if (!source) return;
  std::lock_guard<std::mutex> hold(ranking_lock_);
  Improve(KthEntry{kth.score, keep_ties_ ? kAfterEverySource : *source});
}

void SharedRanking::Place(const ScoredActor& entry) {
  const auto before = [&](const auto& a, const auto& b) { return Before(a, b); };
  if (best_.size() < k_) {
    best_.push_back(entry);
    std::push_heap(best_.begin(), best_.end(), before);
    return;
  }
  // Of the entry and the list's k entries, the one that ranks last leaves.
  ScoredActor left = entry;
  if (Before(entry, best_.front())) {
    std::pop_heap(best_.begin(), best_.end(), before);
    left = best_.back();
    best_.back() = entry;
    std::push_heap(best_.begin(), best_.end(), before);
  }
  if (!keep_ties_) return;
  const double kth = best_.front().score;
  // Every kept tie holds the k-th score it was kept with; the k-th score only gets better.
  if (!ties_.empty() && ties_.front().score != kth) ties_.clear();
  if (left.score == kth) ties_.push_back(left);
}

KthEntry SharedRanking::KthOfList() const {
  const ScoredActor& kth = best_.front();
  return KthEntry{kth.score, keep_ties_ ? kAfterEverySource : *actors_.IndexOf(kth.id)};
}

// Publishes `kth` when it ranks before the published entry; called under the lock, so that the
// stores of two publications never interleave.
void SharedRanking::Improve(const KthEntry& kth) {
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

SharedRanking::Final SharedRanking::Take() {
  Final final;
  if (keep_ties_ && best_.size() == k_ && !ties_.empty()) {
    const double kth = best_.front().score;
    std::erase_if(ties_, [&](const ScoredActor& tie) { return tie.score != kth; });
    std::sort(ties_.begin(), ties_.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    final.ties = std::move(ties_);
  }
  std::sort_heap(best_.begin(), best_.end(),
                 [&](const auto& a, const auto& b) { return Before(a, b); });
  final.best = std::move(best_);
  return final;
}

}  // namespace actor_centrality
