// Rankings across the ranks of an MPI job. Every rank holds the whole graph and scans its share of
// the sources with the single-process scans, bounds and early decisions; while they scan, the
// ranks share the best k-th score known anywhere as a pruning threshold, and at the end rank 0
// gathers the ranks' lists and merges them into the ranking's list.
//
// MPI is called only from the thread that calls these functions (MPI_THREAD_FUNNELED is enough).
#pragma once

#include <mpi.h>

#include <cstdint>

#include "console.h"
#include "core.h"
#include "ranking.h"
#include "scan_kernel.h"

// What one rank handed to MPI for one ranking: the rounds of the k-th score reduction and the
// payload bytes it contributed (16 a round, and 12 per list entry plus 4 for the count when it
// sends its list to rank 0). How many bytes travel on the wire for a reduction depends on the
// algorithm Open MPI picks: about log2(ranks) times the payload for recursive doubling.
struct ExchangeTally {
  uint64_t rounds = 0;
  uint64_t bytes_sent = 0;
};

// The lists of all ranks, concatenated in rank order (each in the ranking's order), merged into
// the best k: equal scores keep their order in the concatenation, which is the single-process
// insertion rule (a new entry goes after the equal ones) applied to the ranks' lists in turn.
RankingList MergeRankLists(Measure measure, RankingList concatenated, uint64_t k);

// One ranking across the ranks of `comm`, `threads` workers on each: rank r runs the global
// workers r * threads to r * threads + threads - 1 of ranks * threads, and worker g takes the ids
// equal to g modulo ranks * threads. Prints this rank's progress lines on `out`. Returns, on rank
// 0, the merged list once every rank has delivered its own; an empty list on the other ranks.
// Collective: every rank of `comm` calls it with the same measure and k.
RankingList RankAcrossRanks(Measure measure, const ActorTable& actors, const FilmTable& films,
                            int32_t max_actor_id, uint64_t k, int32_t threads, MPI_Comm comm,
                            Console& out, ScanTally& scans, ExchangeTally& exchange);
