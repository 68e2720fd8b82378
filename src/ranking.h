// Centrality ranking: closeness and harmonic centrality of every actor in the co-appearance graph
// (two actors are adjacent when they play in the same film), keeping the best k of each.
//
// Each ranking runs WORKER_COUNT threads; worker i takes the actors whose id is i modulo
// WORKER_COUNT, in ascending id order, and scans the graph breadth-first from each of them (the
// scan kernel). A scan is abandoned as soon as a bound computed from its partial state shows that
// the actor cannot enter the current top k. The best k live in one shared list guarded by one
// mutex. Afterwards the list is written to the ranking's result file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "core.h"
#include "graph.h"
#include "ranking_list.h"
#include "scan_kernel.h"
#include "scores.h"

inline constexpr int32_t WORKER_COUNT = 12;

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

// A view of a running ranking's list for code that shares its entries with other processes.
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

// Observes every abandoned scan and the k-th entry it was tested against, for tests; called on
// the workers' threads.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  virtual void Abandoned(Measure measure, int32_t id, const KthEntry& kth_read) = 0;
};

// How a ranking is split: this process runs `threads` workers, which are the workers
// first_worker .. first_worker + threads - 1 of `total_workers`; worker g takes the ids equal to g
// modulo total_workers. `while_scanning`, when set, runs on the calling thread while the workers
// scan, is given the board of each measure the pass ranks (null for a measure it does not rank)
// and must return once the boards say that the workers are done.
struct RankingPlan {
  int32_t threads = WORKER_COUNT;
  int32_t first_worker = 0;
  int32_t total_workers = WORKER_COUNT;
  std::function<void(KthScoreBoard* closeness, KthScoreBoard* harmonic)> while_scanning;
  ScanObserver* observer = nullptr;
  bool narrow_lanes = false;    // scans of 64 lanes whatever the graph's size, for tests
  bool portable_lanes = false;  // scans of 64 or 128 lanes whatever the processor, for tests
  // Every scan on the prepared scan graph, none on the tables' graph first, for tests.
  bool prepare_first = false;
};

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

// Progress lines kept in memory until their turn: the texts of the workers that held them, and
// the pieces of those texts in the order in which they are printed.
struct HeldText {
  struct Piece {
    size_t text;  // in texts
    size_t begin;
    size_t end;
  };
  std::vector<std::string> texts;
  std::vector<Piece> pieces;

  // Writes the pieces on `out` in order, each whole, several to a write.
  void WriteTo(Console& out) const;
};

// What one pass of both rankings delivers to a program that shows them one after the other: the
// closeness lines were printed as the pass ran; the harmonic lines, in the order of their
// insertions, wait here for the harmonic ranking's turn.
struct RankingPass {
  RankingList closeness;
  RankingList harmonic;
  HeldText harmonic_lines;
  std::array<ScanTally, 2> tallies;  // closeness, harmonic
};
RankingPass RunRankingPass(ScanGraphOnDemand& graph, const ActorTable& actors, int32_t max_actor_id,
                           uint64_t k, Console& closeness_out);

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
