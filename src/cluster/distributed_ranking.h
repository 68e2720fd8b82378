// Rankings across the ranks of an MPI job. Every rank holds the whole graph and scans its share of
// the sources with the single-process scans, bounds and early decisions; while they scan, the
// ranks merge their lists' best k entries into the best k known anywhere, whose k-th is every
// rank's pruning threshold, for both rankings at once (one pass of scans serves both), and at the
// end rank 0 gathers the ranks' lists of each ranking and merges them into the ranking's list,
// which is the single-process program's: the best k in the lists' order (equal scores by id).
//
// MPI is called only from the thread that calls these functions (MPI_THREAD_FUNNELED is enough).
#pragma once

#include <mpi.h>

#include <array>
#include <cstdint>
#include <span>

#include "console.h"
#include "core.h"
#include "rankings.h"
#include "scan_graph.h"

// What one rank handed to MPI: the rounds of the best-scores reduction and the payload bytes it
// contributed (8 * (4k + 1) a round: the k best entries of each ranking, a score and an id each,
// and its done flag; and 12 per list entry plus 4 for the count when it sends a list to rank 0).
// How many bytes travel on the wire for a reduction depends on the algorithm Open MPI picks: about
// log2(ranks) times the payload for recursive doubling. The payload does not grow with the number
// of ranks, since each step merges two contributions into one of the same size.
struct ExchangeTally {
  uint64_t rounds = 0;
  uint64_t bytes_sent = 0;
};

// The lists of all ranks, concatenated (in any order), merged into the best k in the lists'
// order, equal scores by id, lower first, as the single-process list holds them.
RankingList MergeRankLists(Measure measure, RankingList concatenated, uint64_t k);

// A rank's contribution to a round of the best-scores reduction is 4k + 1 doubles: two halves of k
// entries, the closeness half then the harmonic half, each entry a score and its actor's id (exact
// as a double); each half the k best entries of that ranking's list in its order, harmonic scores
// negated so that both halves ascend by score, then by id; padded with (+inf, +inf) past the
// list's end; then 1 when its workers are done, else 0. Merges contribution `from` into `into`,
// both of that layout: each half of `into` becomes the k first of the 2k entries of that half in
// both, in that order, equal entries counted as often as they occur; the flag becomes the smaller
// of the two.
void MergeBestScores(std::span<const double> from, std::span<double> into);

// Both rankings across the ranks of `comm` in one pass of scans, `threads` workers on this rank
// (the ranks may pass different counts): the ranks first exchange their counts, rank r runs the
// global workers from the sum of the counts of the ranks before it on, and of T workers in all,
// worker g takes the ids equal to g modulo T. While the workers scan, this thread shares the
// ranks' best scores of both rankings. Prints this rank's closeness lines on `closeness_out` and
// holds its harmonic lines (PrintHarmonicLines). Returns this rank's own lists, each to be passed
// to GatherRanking, with the held lines and its scans' tallies. Collective: every rank of `comm`
// calls it with the same k.
RankingPass ScanAcrossRanks(const ActorTable& actors, const FilmTable& films, int32_t max_actor_id,
                            uint64_t k, int32_t threads, MPI_Comm comm, Console& closeness_out,
                            ExchangeTally& exchange);

// Rank 0 receives every rank's list of one ranking, in rank order, and returns them merged, once
// every rank has sent its own; the other ranks send theirs and return an empty list. Collective:
// every rank of `comm` calls it with the same measure and k.
RankingList GatherRanking(Measure measure, const RankingList& local, uint64_t k, MPI_Comm comm,
                          ExchangeTally& exchange);
