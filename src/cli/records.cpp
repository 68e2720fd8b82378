// Rows from the engine's ranked entries; numbers in their shortest exact text by std::to_chars.
#include "records.h"

#include <charconv>

namespace actor_rank {

std::vector<Row> RowsOf(std::string_view measure, const actor_centrality::Ranking& ranking) {
  std::vector<Row> rows;
  rows.reserve(ranking.entries.size());
  std::uint64_t rank = 0;
  for (const actor_centrality::RankedActor& entry : ranking.entries) {
    std::string_view name = entry.name;
    // Only the local view shrinks, by at most one character; the text in the ranking stays as it
    // is.
    if (name.ends_with('\r')) name.remove_suffix(1);
    std::optional<double> average;
    // `reach` counts the actor itself, so a reach of 1 would divide by zero; a sum of 8 over a
    // reach of 5 averages 8 / 4 = 2.
    if (entry.reach > 1) {
      average = static_cast<double>(entry.distance_sum) / static_cast<double>(entry.reach - 1);
    }
    rows.push_back(
        {measure, ++rank, entry.id, name, entry.score, entry.reach, average, entry.ties_kth});
  }
  return rows;
}

std::vector<Row> RowsOf(const actor_centrality::RankResult& result) {
  std::vector<Row> rows;
  if (result.closeness) rows = RowsOf("closeness", *result.closeness);
  if (result.harmonic) {
    // Ranks start again at 1 here, since each call counts its own.
    const std::vector<Row> harmonic = RowsOf("harmonic", *result.harmonic);
    rows.insert(rows.end(), harmonic.begin(), harmonic.end());
  }
  return rows;
}

std::string ShortestText(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating null, so `end` sets the length; an error gives an empty string.
  return std::string(text, error == std::errc() ? end : text);
}

}  // namespace actor_rank
