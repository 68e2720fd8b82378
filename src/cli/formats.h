// actor-rank's output formats, each a header row and one row per ranked actor:
//   tsv, csv  delimited text; a field holding the delimiter, a quote or a line end is quoted as
//             in RFC 4180 (so Python's csv and pandas read every name back), others are not;
//   json      an array of objects, one per row, keyed by the column names;
//   table     aligned columns for a terminal, one block per ranking.
// Scores and average distances are written in the shortest text that reads back to the same
// double; a missing average distance (an actor that reaches nobody) is an empty field, or null.
#pragma once

#include <span>
#include <string>

#include "options.h"
#include "records.h"

namespace actor_rank {

std::string Render(std::span<const Row> rows, Format format);

}  // namespace actor_rank
