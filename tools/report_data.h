// What the visual report shows, read from the program's files: the two ranked result lists and,
// for the ranked actors, their numbers of films and of distinct co-actors in the input lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

struct RankedActor {
  std::int32_t id = 0;
  std::string name;        // raw bytes, as in the file
  std::string value_text;  // the value exactly as printed in the file
  double value = 0;
};

// Reads a result file ("id TAB name TAB value" per line, best first; the name is whatever lies
// between the first and the last tab; a carriage return ending a line, as in a file converted to
// CR LF line ends, is left out). Malformed lines are reported on `warnings` and skipped.
// Throws InputError when the file cannot be read.
std::vector<RankedActor> ReadRanking(const std::filesystem::path& path, std::ostream& warnings);

struct ActorCounts {
  std::size_t films = 0;
  std::size_t co_actors = 0;
};

struct InputLists {
  std::filesystem::path actors, films, relations;
};

// For each id of `actors`, the number of distinct films it plays in and of distinct other actors
// it shares a film with. Like the program, only relations whose film and actor are both listed
// count; CR LF line ends are read like LF. Two streaming passes over the relation list: the films
// of the wanted actors, then the casts of those films. Returns nullopt, after a warning, when a
// list cannot be read.
std::optional<std::vector<ActorCounts>> CountFilmsAndCoActors(
    const InputLists& lists, const std::vector<std::int32_t>& actors, std::ostream& warnings);

}  // namespace tools
