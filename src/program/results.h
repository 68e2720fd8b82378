// The rankings' results: the result files and the final side-by-side table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "ranking_list.h"
#include "scores.h"
#include "tables.h"

namespace tools {
class OutputFile;
}

inline constexpr std::string_view kClosenessResultPath = "visualization/top_actors_c.txt";
inline constexpr std::string_view kHarmonicResultPath = "visualization/top_actors_h.txt";

// Appends one result-file line: id, tab, name, tab, the value shown (closeness as the reciprocal
// of the stored score), line feed.
void AppendResultLine(std::string& out, Measure measure, const ScoredActor& entry,
                      const ActorTable& actors);

// Result files replaced all together or not at all, so that a disk with room for only some of
// them never leaves a new file beside an old one of another run: each is written under a
// temporary name beside its target as its ranking ends (Write), and Place renames them into place
// together. The program and the MPI program use it alike, and it never creates visualization/:
// without it nothing is written. Every failure is one line on `errors`.
class ResultFiles {
 public:
  explicit ResultFiles(Console& errors);
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;

  // Writes the file of `list` at `path` under its temporary name; one that cannot be written is
  // reported ("Could not write PATH: reason"), and then none of the set is placed.
  void Write(Measure measure, const RankingList& list, const ActorTable& actors,
             const std::string& path);
  // Renames every file written into place, all or none; returns whether they were. Files that
  // were written but held back because another was not are named on `errors`.
  bool Place();

 private:
  Console& errors_;
  std::vector<std::unique_ptr<tools::OutputFile>> written_;
  bool failed_ = false;
};

// Writes one line per entry, best first: id, tab, name, tab, the value shown (closeness as the
// reciprocal of the stored score). A file that cannot be written is reported on `errors`.
void WriteResultFile(Measure measure, const RankingList& list, const ActorTable& actors,
                     const std::string& path, Console& errors);

// The final table: both lists side by side, as many rows as the shorter holds.
void PrintRankingTable(const ActorTable& actors, const RankingList& closeness_list,
                       const RankingList& harmonic_list, Console& out);
