// A running ranking's list as code that shares its entries with other processes sees it.
#pragma once

#include "ranking_list.h"

namespace actor_centrality {

class KthScoreBoard {
 public:
  virtual ~KthScoreBoard() = default;
  // This process's list as it stands, best first: k entries once the list is full, fewer before.
  // Copied under the list's lock; offered entries are not among them.
  virtual RankingList ListEntries() = 0;
  // The k-th of k entries of distinct actors known elsewhere: the final list can then only hold
  // actors that rank no later than it, so it bounds the scans as the list's own k-th entry does.
  // Ignored when it ranks after the k-th entry already known, or names no actor of the tables.
  virtual void Offer(const ScoredActor& kth) = 0;
  // True once every worker has ended.
  virtual bool WorkersDone() const = 0;
};

}  // namespace actor_centrality
