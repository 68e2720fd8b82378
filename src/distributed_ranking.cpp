// The k-th score shared between the ranks while they scan, and the gathering and merging of the
// ranks' lists.
#include "distributed_ranking.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

namespace {

// How long the sharing thread waits between two looks at a reduction in flight. The k-th score
// settles early in a ranking and a scan step takes far longer than a reduction on a cluster
// network, so a few milliseconds of delay cost no pruning worth having.
constexpr std::chrono::milliseconds kPollInterval{2};

// Shares the best k-th score among the ranks until every rank's workers are done. Each round
// reduces, over all ranks, the pair (k-th score known here, workers done here) with one
// non-blocking MIN (harmonic scores negated, so that smaller is better for both measures), is
// driven by MPI_Test with short sleeps so that nothing waits on a slow rank, and offers the
// result to this rank's board. The round whose reduced flag says that every rank is done is the
// last on every rank, so all ranks run the same number of reductions and leave together.
//
// Why an abandoned scan stays justified. A rank's k-th score is that of k actors it completed,
// and a rank's list only improves, so its final list holds k actors at least that good; the
// merged list holds all of them, so its k-th score is at least as good as any rank's at any
// moment. A scan is abandoned only when its actor's score can be no better than the threshold
// it read. Against a value strictly worse than some rank's k-th score, that actor is strictly
// worse than k actors of the merged list and cannot enter it, whatever the order of ties.
//
// Ties. The merge puts equal scores in rank order, so an actor of rank i whose score equals the
// k-th score of a later rank j would stand before j's equal entries and could enter the merged
// list: skipping it on j's exact value would not be justified. So the reduced value is offered
// moved one unit in the last place towards worse (std::nextafter), which makes every skip it
// causes a skip of a score strictly worse than a rank's k-th score; a tie at the boundary then
// costs a completed scan, never a wrong list. The rank's own k-th score still skips equal scores
// as in the single-process program: the candidate would go after its own rank's k equal or
// better entries, and the merge keeps a rank's entries in their order. What a rank puts into a
// round is its Best(): its own k-th score or a value offered before, so the reduced value is some
// rank's k-th score or strictly worse than one, and the moved value is strictly worse than one.
void ShareKthScore(Measure measure, MPI_Comm comm, KthScoreBoard& board, ExchangeTally& tally) {
  const double sign = measure == Measure::kCloseness ? 1.0 : -1.0;
  const double worse = sign * std::numeric_limits<double>::infinity();
  for (;;) {
    double mine[2] = {sign * board.Best(), board.WorkersDone() ? 1.0 : 0.0};
    double all[2] = {0.0, 0.0};
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallreduce(mine, all, 2, MPI_DOUBLE, MPI_MIN, comm, &request);
    ++tally.rounds;
    tally.bytes_sent += sizeof mine;
    for (int complete = 0; !complete;) {
      std::this_thread::sleep_for(kPollInterval);
      MPI_Test(&request, &complete, MPI_STATUS_IGNORE);
    }
    board.Offer(std::nextafter(sign * all[0], worse));
    if (all[1] == 1.0) return;
  }
}

// The MPI type of a ScoredActor: a 32-bit id and a double, at their offsets in the struct.
MPI_Datatype ScoredActorType() {
  const int lengths[2] = {1, 1};
  const MPI_Aint offsets[2] = {offsetof(ScoredActor, id), offsetof(ScoredActor, score)};
  const MPI_Datatype types[2] = {MPI_INT32_T, MPI_DOUBLE};
  MPI_Datatype packed = MPI_DATATYPE_NULL;
  MPI_Datatype type = MPI_DATATYPE_NULL;
  MPI_Type_create_struct(2, lengths, offsets, types, &packed);
  MPI_Type_create_resized(packed, 0, sizeof(ScoredActor), &type);
  MPI_Type_free(&packed);
  MPI_Type_commit(&type);
  return type;
}

// Rank 0 receives every rank's list, in rank order, and merges them; the others return empty.
// Rank 0 returns only once every rank has sent its list.
RankingList GatherRanking(Measure measure, const RankingList& local, uint64_t k, MPI_Comm comm,
                          ExchangeTally& tally) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  int count = static_cast<int>(local.size());
  std::vector<int> counts(rank == 0 ? static_cast<size_t>(ranks) : 0);
  MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, comm);
  std::vector<int> offsets(counts.size());
  int total = 0;
  for (size_t r = 0; r < counts.size(); ++r) {
    offsets[r] = total;
    total += counts[r];
  }
  RankingList all(static_cast<size_t>(total));
  MPI_Datatype type = ScoredActorType();
  MPI_Gatherv(local.data(), count, type, all.data(), counts.data(), offsets.data(), type, 0, comm);
  MPI_Type_free(&type);
  if (rank != 0) {
    tally.bytes_sent += sizeof count + local.size() * (sizeof(int32_t) + sizeof(double));
    return {};
  }
  return MergeRankLists(measure, std::move(all), k);
}

}  // namespace

RankingList MergeRankLists(Measure measure, RankingList concatenated, uint64_t k) {
  std::stable_sort(concatenated.begin(), concatenated.end(),
                   [measure](const ScoredActor& a, const ScoredActor& b) {
                     return RanksAfter(measure, b.score, a.score);
                   });
  if (concatenated.size() > k) concatenated.resize(k);
  return concatenated;
}

RankingList RankAcrossRanks(Measure measure, const ActorTable& actors, const FilmTable& films,
                            int32_t max_actor_id, uint64_t k, int32_t threads, MPI_Comm comm,
                            Console& out, ScanTally& scans, ExchangeTally& exchange) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  RankingPlan plan;
  plan.threads = threads;
  plan.first_worker = rank * threads;
  plan.total_workers = ranks * threads;
  plan.while_scanning = [&](KthScoreBoard& board) {
    ShareKthScore(measure, comm, board, exchange);
  };
  const RankingList local = ScanRanking(measure, actors, films, max_actor_id, k, out, plan, &scans);
  return GatherRanking(measure, local, k, comm, exchange);
}
