// Rankings across the ranks of an MPI job. Every rank holds the whole graph and scans its share of
// the sources with the single-process scans, bounds and early decisions; while they scan, the
// ranks merge their lists' best k scores into the best k known anywhere, whose k-th is every
// rank's pruning threshold, and at the end rank 0 gathers the ranks' lists and merges them into
// the ranking's list.
//
// MPI is called only from the thread that calls these functions (MPI_THREAD_FUNNELED is enough).
#pragma once

#include <mpi.h>

#include <cstdint>
#include <span>

#include "console.h"
#include "core.h"
#include "ranking.h"
#include "scan_kernel.h"

// What one rank handed to MPI for one ranking: the rounds of the best-scores reduction and the
// payload bytes it contributed (8 * (k + 1) a round, its k best scores and its done flag, and 12
// per list entry plus 4 for the count when it sends its list to rank 0). How many bytes travel on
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

// A rank's contribution to a round of the best-scores reduction is k + 1 doubles: the k best
// scores of its list in ascending order, harmonic scores negated so that smaller is better for
// both measures, padded with +inf past the list's end; then 1 when its workers are done, else 0.
// Merges contribution `from` into `into`, both of that layout: `into` becomes the k smallest of
// their 2k scores, ascending, equal scores counted as often as they occur, and the smaller flag.
void MergeBestScores(std::span<const double> from, std::span<double> into);

// One ranking across the ranks of `comm`, `threads` workers on each: rank r runs the global
// workers r * threads to r * threads + threads - 1 of ranks * threads, and worker g takes the ids
// equal to g modulo ranks * threads. Prints this rank's progress lines on `out`. Returns, on rank
// 0, the merged list once every rank has delivered its own; an empty list on the other ranks.
// Collective: every rank of `comm` calls it with the same measure and k.
RankingList RankAcrossRanks(Measure measure, const ActorTable& actors, const FilmTable& films,
                            int32_t max_actor_id, uint64_t k, int32_t threads, MPI_Comm comm,
                            Console& out, ScanTally& scans, ExchangeTally& exchange);
