// The standard output of the ranks of actor-centrality-mpi, each read on its own (mpirun's
// --output-filename keeps each rank's output whole in a file of its own), as one output in the
// order of the program's, so that run-view can show it as it shows the program's. mpirun's merged
// output cannot serve: it relays each rank's output in pieces of a few KiB as they come, so the
// lines of different ranks cut into one another (and its --tag-output drops the end of a piece of
// many short lines). The ranks' lines go out, each head line with its value line, in this order:
//   - rank 0's lines up to the one after the banner (the counts, the listing, the banner and the
//     empty line after it), as they come; the other ranks' lines wait until then;
//   - the closeness progress lines of every rank, as they come;
//   - the harmonic progress lines of every rank, once every rank has begun its own; until then
//     they wait. A rank prints all its closeness lines before its harmonic ones, which name the
//     same actors again, so a rank's first head line naming an actor it has named already is its
//     first harmonic line;
//   - rank 0's lines from the empty line after its progress lines (the final table), at the end.
// At the end, whatever still waits goes out in that order (a rank without sources never begins
// its harmonic lines), and a last line without a line feed gets one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console.h"

namespace tools {

class RankLines {
 public:
  // For a job of `ranks` ranks; the lines go to `out`.
  RankLines(int ranks, Console& out);

  // Takes the next bytes of the standard output of `rank`, cut anywhere.
  void Feed(int rank, std::string_view bytes);
  // Puts out everything that still waits, at the end of the ranks' output.
  void Finish();

 private:
  enum class Stage { kHead, kCloseness, kHarmonic, kTable };
  struct Rank {
    std::string line;  // the start of its next line
    Stage stage = Stage::kCloseness;
    std::unordered_set<int32_t> named;  // the actors its closeness lines named
    // Its last head line, held until the next line says whether a value line belongs to it.
    std::string event;
    std::string closeness_waiting;  // lines waiting for their turn, each with its line feed
    std::string harmonic_waiting;
    std::string table;  // rank 0's
  };

  Rank& RankAt(int rank);
  // A whole line of `rank`, without its line feed.
  void Line(int rank, std::string_view text);
  void ProgressLine(Rank& rank, std::string_view text);
  // Puts the event held (a head line, and its value line if one came) where the lines of its
  // ranking go.
  void EndEvent(Rank& rank);
  // The rank's closeness lines are over.
  void EndCloseness(Rank& rank);
  // Moves what waited for rank 0's head, and for every rank's harmonic lines, to the lines ready
  // to go out, once they are due.
  void Release();
  static void Append(std::string& to, std::string_view line);
  void PutOut();

  Console& out_;
  int ranks_;
  std::vector<Rank> ranks_seen_;
  bool saw_banner_ = false;    // rank 0 printed the banner
  bool head_done_ = false;     // rank 0 printed the line after it
  int ranks_in_harmonic_ = 0;  // ranks whose closeness lines are over
  bool harmonic_released_ = false;
  std::string ready_;  // lines to put out at the end of this Feed, in order
};

}  // namespace tools
