// The graph of the front ends (actor-rank and the Python module), loaded with the engine's loaders
// but held to a stricter standard than the fixed-path program's: a line that cannot be read is a
// data error, not a line skipped, and so is a list that cannot have been meant as one (no line
// with a tab, ids that are not numbers, relations of which none names a listed film and actor).
// Each list may be plain or gzip (told by its first bytes) and may be standard input ("-"); IMDb's
// dataset files are read with the importer's reader and selection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_centrality.h"
#include "imdb_dataset.h"

namespace actor_rank {

// Input that cannot be ranked. Lines() holds what to tell, one line each: the first says what is
// wrong (naming the file and line), up to 10 further problem lines of each file follow, then how
// many more there are, then a hint when one helps. SystemError() is the errno value when a file
// could not be opened or read, 0 when its content is wrong.
class DataError : public std::runtime_error {
 public:
  explicit DataError(std::vector<std::string> lines, int system_error = 0);
  const std::vector<std::string>& Lines() const { return lines_; }
  int SystemError() const { return system_error_; }

 private:
  std::vector<std::string> lines_;
  int system_error_;
};

// The hint of a list that is not tab-separated, or whose ids are not numbers.
inline constexpr std::string_view kListHint = "the lists are tab-separated: id, tab, name";

// How many problem lines of one file a DataError shows.
inline constexpr std::size_t kShownProblems = 10;

struct ListFiles {
  std::string actors, films, relations;  // paths, or "-" for standard input
};

// The three lists in `dir` under their usual names (Attori.txt, FilmFiltrati.txt and
// Relazioni.txt), each with ".gz" added when only that file is there.
ListFiles ListsIn(const std::filesystem::path& dir);

// Throws DataError.
actor_centrality::Graph LoadLists(const ListFiles& files);

// IMDb's name.basics, title.basics and title.principals in `dir` (and title.ratings for a vote
// threshold), with the selection applied as imdb-import applies it, so that the graph is the one
// an import and a load of its three lists give. Malformed lines are skipped, as the import skips
// them, and each is handed to `skipped` ("FILE:LINE: malformed line (WHY), skipped"; after the
// 10th of a file, one line with their count once the file is read) when it is given. A progress
// bar is drawn per file when `progress` is set and standard error is a terminal. Throws DataError.
actor_centrality::Graph LoadImdb(const std::filesystem::path& dir, const imdb::Selection& selection,
                                 bool progress,
                                 const std::function<void(const std::string&)>& skipped);

// The actor ids listed in `path` ("-": standard input), one a line (the first field of a
// tab-separated line; empty lines are skipped), each an actor of `graph`. Throws DataError.
std::vector<std::int32_t> ReadActorIds(const std::string& path,
                                       const actor_centrality::Graph& graph);

}  // namespace actor_rank
