// The rankings' results: the result files and the final side-by-side table.
#pragma once

#include <string>
#include <string_view>

#include "console.h"
#include "ranking_list.h"
#include "scores.h"
#include "tables.h"

inline constexpr std::string_view kClosenessResultPath = "visualization/top_actors_c.txt";
inline constexpr std::string_view kHarmonicResultPath = "visualization/top_actors_h.txt";

// Appends one result-file line: id, tab, name, tab, the value shown (closeness as the reciprocal
// of the stored score), line feed.
void AppendResultLine(std::string& out, Measure measure, const ScoredActor& entry,
                      const ActorTable& actors);

// Writes one line per entry, best first: id, tab, name, tab, the value shown (closeness as the
// reciprocal of the stored score). A file that cannot be written is reported on `errors`.
void WriteResultFile(Measure measure, const RankingList& list, const ActorTable& actors,
                     const std::string& path, Console& errors);

// The final table: both lists side by side, at most TOP_K rows.
void PrintRankingTable(const ActorTable& actors, const RankingList& closeness_list,
                       const RankingList& harmonic_list, Console& out);
