// The program's rankings: closeness and harmonic centrality of every actor in the co-appearance
// graph, the best k of each, with a progress line for every actor and a result file per ranking.
//
// One pass of the engine's scans serves both rankings (ranking_pass.h): WORKER_COUNT workers,
// worker i taking the actors whose id is i modulo WORKER_COUNT, in ascending id order. The
// closeness lines are printed as the scans are decided; the harmonic lines are held, in the order
// of the harmonic list's insertions, until the harmonic ranking's turn.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console.h"
#include "core.h"
#include "progress_lines.h"
#include "ranking_list.h"
#include "ranking_pass.h"
#include "scan_graph.h"
#include "scan_tally.h"
#include "scores.h"
#include "tables.h"

using actor_centrality::KthScoreBoard;
using actor_centrality::ScanGraphOnDemand;
using actor_centrality::ScanTally;

class ResultFiles;

// Where a ranking reports: progress lines to `out`, the result file at `result_path`, and a line
// to `errors` when the result file cannot be written. With `together`, the file is written into
// that set, to be placed with the other rankings' files, rather than placed alone.
struct RankingSinks {
  Console& out;
  Console& errors;
  std::string result_path;
  ResultFiles* together = nullptr;
};

// How a ranking is split and run: this process runs `threads` workers, which are the workers
// first_worker .. first_worker + threads - 1 of `total_workers`; worker g takes the ids equal to g
// modulo total_workers. `lanes`: scans at a time per worker (0: the widest within
// kProgramMaskBudget). `while_scanning`, when set, runs on the calling thread while the workers
// scan, is given the board of each measure the pass ranks (null for a measure it does not rank) and
// must return once the boards say that the workers are done. `graph`, when set, is the scan graph
// of the tables to scan (else one is made for the call).
struct RankingPlan {
  int32_t threads = WORKER_COUNT;
  int32_t first_worker = 0;
  int32_t total_workers = WORKER_COUNT;
  unsigned lanes = 0;
  std::function<void(KthScoreBoard* closeness, KthScoreBoard* harmonic)> while_scanning;
  ScanGraphOnDemand* graph = nullptr;
};

// What the mask engines of the program's workers may take in all: the lanes are the widest that
// fit (ACTOR_CENTRALITY_PORTABLE=1 in the environment takes the portable path, without 256 lanes).
// On graphs of 0.3 films an actor, 256 lanes up to about 1.4 million actors and films in the
// components scanned in lanes (a million actors), 128 up to about 2.8 million, 64 beyond (three
// million actors), as the program chose its lanes before they followed a budget.
inline constexpr uint64_t kProgramMaskBudget = uint64_t{9} << 27;  // 1.125 GiB

// The engine's plan for the program's rankings of the ids 0..max_actor_id, best k.
actor_centrality::PassPlan PassPlanOf(const RankingPlan& plan, int32_t max_actor_id, uint64_t k);

// Ranks the actors whose id lies in 0..max_actor_id (every actor of the tables may be passed
// through by a scan) and prints their progress lines; writes no file. k is at least 1.
RankingList ScanRanking(Measure measure, const ActorTable& actors, const FilmTable& films,
                        int32_t max_actor_id, uint64_t k, Console& out,
                        const RankingPlan& plan = {}, ScanTally* tally = nullptr);

// Both rankings in one pass of scans, each scan serving both measures until it is decided in
// both: the closeness lines go to `closeness_out` and the harmonic lines to `harmonic_out`, each
// as their ranking's own pass would print them.
struct BothRankings {
  RankingList closeness;
  RankingList harmonic;
};
BothRankings ScanBothRankings(const ActorTable& actors, const FilmTable& films,
                              int32_t max_actor_id, uint64_t k, Console& closeness_out,
                              Console& harmonic_out, const RankingPlan& plan = {},
                              std::array<ScanTally, 2>* tallies = nullptr);

// ScanRanking, then the result file.
RankingList RankActors(Measure measure, const ActorTable& actors, const FilmTable& films,
                       int32_t max_actor_id, uint64_t k, const RankingSinks& sinks,
                       const RankingPlan& plan = {});

// What one pass of both rankings delivers to a program that shows them one after the other: the
// closeness lines were printed as the pass ran; the harmonic lines, in the order of their
// insertions, wait here for the harmonic ranking's turn.
struct RankingPass {
  RankingList closeness;
  RankingList harmonic;
  HeldText harmonic_lines;
  std::array<ScanTally, 2> tallies;  // closeness, harmonic
};
// `plan` as for ScanBothRankings, but for its graph: the pass scans `graph`.
RankingPass RunRankingPass(ScanGraphOnDemand& graph, const ActorTable& actors, int32_t max_actor_id,
                           uint64_t k, Console& closeness_out, const RankingPlan& plan = {});

// Each ranking's turn after the pass, closeness first: harmonic prints its held lines on
// sinks.out; then each writes its scan statistics (in builds that count them) on sinks.errors
// and its result file at sinks.result_path, and returns its list.
RankingList closeness(const RankingPass& pass, const ActorTable& actors, const RankingSinks& sinks);
RankingList harmonic(const RankingPass& pass, const ActorTable& actors, const RankingSinks& sinks);
// The harmonic ranking's turn in its two parts, for a program that writes the result files on a
// thread of their own while the console takes the lines: the held lines, then the statistics and
// the result file.
void PrintHarmonicLines(const RankingPass& pass, Console& out);
RankingList HarmonicResult(const RankingPass& pass, const ActorTable& actors,
                           const RankingSinks& sinks);
// The scan statistics of one ranking, in builds that count them, on `errors`.
void WriteScanStatistics(Measure measure, const ScanTally& tally, Console& errors);
