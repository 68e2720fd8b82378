// Centrality ranking: closeness and harmonic centrality of every actor in the co-appearance graph
// (two actors are adjacent when they play in the same film), keeping the best k of each.
//
// Each ranking runs WORKER_COUNT threads; worker i takes the actors whose id is i modulo
// WORKER_COUNT, in ascending id order, and scans the actor-film-actor graph breadth-first from
// each of them, 64 scans at a time. A scan is abandoned as soon as a bound computed from its
// partial state shows that the actor cannot enter the current top k. The best k live in one shared
// list guarded by one mutex. Afterwards the list is written to the ranking's result file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "core.h"
#include "graph.h"

inline constexpr int32_t WORKER_COUNT = 12;

struct ScoredActor {
  int32_t id;
  double score;
};

// Best first: closeness holds the stored score (|A| - 1) * S / (r - 1)^2 ascending, +inf for an
// actor who reaches nobody; harmonic holds the harmonic score descending.
using RankingList = std::vector<ScoredActor>;

enum class Measure { kCloseness, kHarmonic };

// Where a ranking reports: progress lines to `out`, the result file at `result_path`, and a line
// to `errors` when the result file cannot be written.
struct RankingSinks {
  Console& out;
  Console& errors;
  std::string result_path;
};

// Ranks the actors whose id lies in 0..max_actor_id (every actor of the tables may be passed
// through by a scan). k is at least 1.
RankingList RankActors(Measure measure, const ActorTable& actors, const FilmTable& films,
                       int32_t max_actor_id, uint64_t k, const RankingSinks& sinks);

// The two rankings on the process-wide tables, printing to standard output and writing
// "visualization/top_actors_c.txt" and "visualization/top_actors_h.txt".
RankingList closeness(uint64_t k);
RankingList harmonic(uint64_t k);

// The closeness shown to users: the reciprocal of the stored score, 0 for +inf.
double ShownCloseness(double stored_score);

// The final table: both lists side by side, at most TOP_K rows.
void PrintRankingTable(const ActorTable& actors, const RankingList& closeness_list,
                       const RankingList& harmonic_list, Console& out);

// Plain serial reference for tests: one complete breadth-first scan per actor, no pruning, scores
// computed with the same arithmetic as the ranking, indexed by dense actor position.
struct ReferenceScore {
  double closeness_stored;
  double harmonic;
};
std::vector<ReferenceScore> ReferenceScores(const ActorTable& actors, const FilmTable& films);
