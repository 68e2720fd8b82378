// The program's two ranked result lists, as the report reads them, with each entry's rank.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

struct RankedActor {
  std::int32_t id = 0;
  std::string name;        // raw bytes, as in the file
  std::string value_text;  // the value exactly as printed in the file
  double value = 0;
  // Competition rank: 1 + the number of entries of the list with a higher value, so that equal
  // values share a rank: 1, 2, 2, 4. ReadRanking ranks by the values as printed; the report then
  // tells equal ones apart by exact value (RankByExactValues).
  std::size_t rank = 0;
};

// Reads a result file ("id TAB name TAB value" per line, best first; the name is whatever lies
// between the first and the last tab; a carriage return ending a line, as in a file converted to
// CR LF line ends, is left out). Malformed lines are reported on `warnings` and skipped.
// Throws InputError when the file cannot be read.
std::vector<RankedActor> ReadRanking(const std::filesystem::path& path, std::ostream& warnings);

// How many entries at the head of `ranking` hold a rank of at most `places`: the top `places`,
// with every entry tied at the last place.
std::size_t TopCount(const std::vector<RankedActor>& ranking, std::size_t places);

}  // namespace tools
