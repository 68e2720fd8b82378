// Rankings across the ranks of an MPI job. Every rank holds the whole graph and scans its share of
// the sources with the single-process scans, bounds and early decisions; while they scan, the
// ranks merge their lists' best k scores into the best k known anywhere, whose k-th is every
// rank's pruning threshold, for both rankings at once (one pass of scans serves both), and at the
// end rank 0 gathers the ranks' lists of each ranking and merges them into the ranking's list.
//
// MPI is called only from the thread that calls these functions (MPI_THREAD_FUNNELED is enough).
#pragma once

#include <mpi.h>

#include <array>
#include <cstdint>
#include <span>

#include "console.h"
#include "core.h"
#include "ranking.h"
#include "scan_kernel.h"

// What one rank handed to MPI: the rounds of the best-scores reduction and the payload bytes it
// contributed (8 * (2k + 1) a round: the k best scores of each ranking and its done flag; and 12
// per list entry plus 4 for the count when it sends a list to rank 0). How many bytes travel on
// the wire for a reduction depends on the algorithm Open MPI picks: about log2(ranks) times the
// payload for recursive doubling. The payload does not grow with the number of ranks, since each
// step merges two contributions into one of the same size.
struct ExchangeTally {
  uint64_t rounds = 0;
  uint64_t bytes_sent = 0;
};

// The lists of all ranks, concatenated in rank order (each in the ranking's order), merged into
// the best k: equal scores keep their order in the concatenation, which is the single-process
// insertion rule (a new entry goes after the equal ones) applied to the ranks' lists in turn.
RankingList MergeRankLists(Measure measure, RankingList concatenated, uint64_t k);

// A rank's contribution to a round of the best-scores reduction is 2k + 1 doubles: two halves of k
// scores, the closeness half then the harmonic half, each the k best scores of that ranking's list
// in ascending order, harmonic scores negated so that smaller is better for both measures, padded
// with +inf past the list's end; then 1 when its workers are done, else 0. Merges contribution
// `from` into `into`, both of that layout: each half of `into` becomes the k smallest of the 2k
// scores of that half in both, ascending, equal scores counted as often as they occur; the flag
// becomes the smaller of the two.
void MergeBestScores(std::span<const double> from, std::span<double> into);

// Both rankings across the ranks of `comm` in one pass of scans, `threads` workers on each: rank r
// runs the global workers r * threads to r * threads + threads - 1 of ranks * threads, and worker
// g takes the ids equal to g modulo ranks * threads. While the workers scan, this thread shares
// the ranks' best scores of both rankings. Prints this rank's closeness lines on `closeness_out`
// and its harmonic lines on `harmonic_out`. Returns this rank's own lists, each to be passed to
// GatherRanking. Collective: every rank of `comm` calls it with the same k.
BothRankings ScanAcrossRanks(const ActorTable& actors, const FilmTable& films, int32_t max_actor_id,
                             uint64_t k, int32_t threads, MPI_Comm comm, Console& closeness_out,
                             Console& harmonic_out, std::array<ScanTally, 2>& scans,
                             ExchangeTally& exchange);

// Rank 0 receives every rank's list of one ranking, in rank order, and returns them merged, once
// every rank has sent its own; the other ranks send theirs and return an empty list. Collective:
// every rank of `comm` calls it with the same measure and k.
RankingList GatherRanking(Measure measure, const RankingList& local, uint64_t k, MPI_Comm comm,
                          ExchangeTally& exchange);
