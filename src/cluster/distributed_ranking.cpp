// The best scores shared between the ranks while they scan, and the gathering and merging of the
// ranks' lists.
#include "distributed_ranking.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

#include "graph.h"
#include "scan_graph.h"

namespace {

// How long the sharing thread waits between two looks at a reduction in flight. The k-th score
// settles early in a ranking and a scan step takes far longer than a reduction on a cluster
// network, so a few milliseconds of delay cost no pruning worth having.
constexpr std::chrono::milliseconds kPollInterval{2};

// The reduction's operation: merges each of `count` contributions at `from` into the one at the
// same place in `into`; `type` is 4k + 1 contiguous doubles.
void MergeContributions(void* from, void* into, int* count, MPI_Datatype* type) {
  int bytes = 0;
  MPI_Type_size(*type, &bytes);
  const size_t width = static_cast<size_t>(bytes) / sizeof(double);
  const double* in = static_cast<const double*>(from);
  double* out = static_cast<double*>(into);
  for (size_t c = 0; c < static_cast<size_t>(*count); ++c) {
    MergeBestScores({in + c * width, width}, {out + c * width, width});
  }
}

// The k first of two ascending runs of k entries (score, id: two doubles each), ascending, into
// `into`.
void MergeBestHalf(std::span<const double> from, std::span<double> into) {
  const size_t k = into.size() / 2;
  const auto precedes = [](std::span<const double> a, size_t i, std::span<const double> b,
                           size_t j) {
    return a[2 * i] != b[2 * j] ? a[2 * i] < b[2 * j] : a[2 * i + 1] < b[2 * j + 1];
  };
  std::vector<double> best(2 * k);
  // Before each step i + j < k, so both runs still have an entry to offer.
  size_t i = 0;
  size_t j = 0;
  for (size_t n = 0; n < k; ++n) {
    const bool mine = precedes(from, i, into, j);
    const std::span<const double> run = mine ? from : std::span<const double>(into);
    const size_t at = mine ? i++ : j++;
    best[2 * n] = run[2 * at];
    best[2 * n + 1] = run[2 * at + 1];
  }
  std::copy(best.begin(), best.end(), into.begin());
}

// Shares the ranks' best entries of both rankings until every rank's workers are done. Each round
// reduces, over all ranks, one contribution per rank (the k best entries of each of its own lists
// and whether its workers are done, laid out as MergeBestScores says) with one non-blocking
// all-reduce whose operation is MergeBestScores, and offers the k-th entry of each half of the
// merged contribution to this rank's board of that ranking. The payload is 4k + 1 doubles however
// many ranks there are. A round is driven by MPI_Test with short sleeps, so that nothing waits on a
// slow rank. The round whose merged flag says that every rank is done is the last on every rank,
// so all ranks run the same number of reductions and leave together.
//
// Why a scan abandoned on a shared threshold stays justified: docs/pruning.md, "The MPI threshold".
void ShareBestScores(uint64_t k, MPI_Comm comm, KthScoreBoard& closeness, KthScoreBoard& harmonic,
                     ExchangeTally& tally) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Half {
    KthScoreBoard& board;
    double sign;
  };
  const Half halves[2] = {{closeness, 1.0}, {harmonic, -1.0}};
  const size_t width = 4 * k + 1;
  MPI_Datatype contribution = MPI_DATATYPE_NULL;
  MPI_Type_contiguous(static_cast<int>(width), MPI_DOUBLE, &contribution);
  MPI_Type_commit(&contribution);
  MPI_Op merge = MPI_OP_NULL;
  MPI_Op_create(&MergeContributions, /*commute=*/1, &merge);
  std::vector<double> mine(width);
  std::vector<double> all(width);
  for (;;) {
    // The flag is read first: when it says done, the scores below are the lists' final ones (both
    // boards say done only once every worker of the pass has ended).
    const bool done = closeness.WorkersDone();
    for (size_t h = 0; h < 2; ++h) {
      const RankingList entries = halves[h].board.ListEntries();
      for (size_t i = 0; i < k; ++i) {
        const bool listed = i < entries.size();
        mine[2 * (h * k + i)] = listed ? halves[h].sign * entries[i].score : kInfinity;
        mine[2 * (h * k + i) + 1] = listed ? static_cast<double>(entries[i].id) : kInfinity;
      }
    }
    mine[4 * k] = done ? 1.0 : 0.0;
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallreduce(mine.data(), all.data(), 1, contribution, merge, comm, &request);
    ++tally.rounds;
    tally.bytes_sent += width * sizeof(double);
    for (int complete = 0; !complete;) {
      std::this_thread::sleep_for(kPollInterval);
      MPI_Test(&request, &complete, MPI_STATUS_IGNORE);
    }
    for (size_t h = 0; h < 2; ++h) {
      const size_t kth = 2 * (h * k + k - 1);
      if (all[kth + 1] == kInfinity) continue;  // padding: fewer than k entries known
      halves[h].board.Offer({static_cast<int32_t>(all[kth + 1]), halves[h].sign * all[kth]});
    }
    if (all[4 * k] == 1.0) break;
  }
  MPI_Op_free(&merge);
  MPI_Type_free(&contribution);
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

}  // namespace

void MergeBestScores(std::span<const double> from, std::span<double> into) {
  const size_t half = (into.size() - 1) / 2;
  for (size_t h = 0; h < 2; ++h) {
    MergeBestHalf(from.subspan(h * half, half), into.subspan(h * half, half));
  }
  into[2 * half] = std::min(from[2 * half], into[2 * half]);
}

RankingList MergeRankLists(Measure measure, RankingList concatenated, uint64_t k) {
  std::sort(
      concatenated.begin(), concatenated.end(),
      [measure](const ScoredActor& a, const ScoredActor& b) { return RanksAfter(measure, b, a); });
  if (concatenated.size() > k) concatenated.resize(k);
  return concatenated;
}

RankingPass ScanAcrossRanks(const ActorTable& actors, const FilmTable& films, int32_t max_actor_id,
                            uint64_t k, int32_t threads, MPI_Comm comm, Console& closeness_out,
                            ExchangeTally& exchange) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  // Machines of different core counts run different numbers of workers: the global workers are
  // numbered across the ranks in rank order, so that every id falls to exactly one of them.
  std::vector<int32_t> counts(static_cast<size_t>(ranks));
  MPI_Allgather(&threads, 1, MPI_INT32_T, counts.data(), 1, MPI_INT32_T, comm);
  RankingPlan plan;
  plan.threads = threads;
  plan.first_worker = std::accumulate(counts.begin(), counts.begin() + rank, 0);
  plan.total_workers = std::accumulate(counts.begin(), counts.end(), 0);
  plan.while_scanning = [&](KthScoreBoard* closeness, KthScoreBoard* harmonic) {
    ShareBestScores(k, comm, *closeness, *harmonic, exchange);
  };
  ScanGraphOnDemand graph(GraphOf(actors, films), static_cast<unsigned>(std::max(threads, 1)));
  return RunRankingPass(graph, actors, max_actor_id, k, closeness_out, plan);
}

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
