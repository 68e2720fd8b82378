// The program's two loading stages: the actor and film lists into the process-wide tables, and
// the relation list that links them, all on their fixed paths, each line that cannot be read
// reported on the console with its number and the list it is in.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console.h"
#include "loaders.h"

// The fixed input paths, relative to the working directory.
inline constexpr std::string_view kActorListPath = "../data/data_actor_graph/Attori.txt";
inline constexpr std::string_view kFilmListPath = "../data/data_actor_graph/FilmFiltrati.txt";
inline constexpr std::string_view kRelationListPath = "data/Relazioni.txt";

inline constexpr std::string_view kActorsSuffix = " of Actors file";
inline constexpr std::string_view kFilmsSuffix = " of Film file";
inline constexpr std::string_view kRelationsSuffix = " of Releations file";

// Each bad line as "Could not read the line N" and the list's suffix, one write a line.
class BadLineMessages final : public actor_centrality::BadLines {
 public:
  BadLineMessages(Console& out, std::string_view suffix) : out_(out), suffix_(suffix) {}
  void Report(uint64_t line_number, actor_centrality::LineProblem problem) override;

 private:
  Console& out_;
  std::string_view suffix_;
};

// The two loading stages on the fixed paths and the process-wide tables, reporting bad lines on
// `out` (standard output when not given). DataRead returns what it found in the actor list and
// in the film list, BuildGraph in the relation list.
std::array<actor_centrality::ListRead, 2> DataRead(Console& out);
actor_centrality::ListRead BuildGraph(Console& out);
std::array<actor_centrality::ListRead, 2> DataRead();
actor_centrality::ListRead BuildGraph();
