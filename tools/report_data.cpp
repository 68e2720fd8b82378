// Reading of the result files.
#include "report_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "line_reader.h"
#include "paths.h"

namespace tools {

namespace {

// A line without the carriage return that ends it in a file with CR LF line ends.
std::string_view WithoutCr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The whole text has to be the number: from_chars skips no blanks and takes no plus sign, and
// `stop != end` turns down whatever follows the digits, so "12 " and "+12" give no id, and neither
// does a number beyond 32 bits.
std::optional<std::int32_t> ParseId(std::string_view text) {
  std::int32_t id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return id;
}

}  // namespace

std::vector<RankedActor> ReadRanking(const std::filesystem::path& path, std::ostream& warnings) {
  std::vector<RankedActor> ranking;
  LineReader reader(path);
  std::string_view line;
  while (reader.Next(line)) {
    line = WithoutCr(line);
    if (line.empty()) continue;
    const std::size_t first_tab = line.find('\t');
    const std::size_t last_tab = line.rfind('\t');
    RankedActor actor;
    // With one tab both searches find the same place, and with none both give npos, so unequal
    // positions mean at least two tabs.
    bool ok = first_tab != last_tab;
    if (ok) {
      const auto id = ParseId(line.substr(0, first_tab));
      const std::string_view value = line.substr(last_tab + 1);
      const auto [stop, error] =
          std::from_chars(value.data(), value.data() + value.size(), actor.value);
      // from_chars also accepts "inf" and "nan", hence the test for a finite value.
      ok = id && !value.empty() && error == std::errc() && stop == value.data() + value.size() &&
           std::isfinite(actor.value) && actor.value >= 0;
      if (ok) {
        actor.id = *id;
        actor.name = line.substr(first_tab + 1, last_tab - first_tab - 1);
        actor.value_text = value;
      }
    }
    if (!ok) {
      warnings << ShownPath(path) << ":" << reader.LineNumber()
               << ": not an \"id TAB name TAB value\" line, skipped\n";
      continue;
    }
    ranking.push_back(std::move(actor));
  }
  for (RankedActor& actor : ranking) {
    // Counting over the whole list makes the rank independent of the order of the lines: values 9,
    // 7, 7, 4 give ranks 1, 2, 2, 4. The cost grows with the square of the list's length.
    actor.rank = 1 + static_cast<std::size_t>(std::count_if(
                         ranking.begin(), ranking.end(),
                         [&](const RankedActor& other) { return other.value > actor.value; }));
  }
  return ranking;
}

std::size_t TopCount(const std::vector<RankedActor>& ranking, std::size_t places) {
  // Stops at the first rank beyond `places`, so the list must be best first. Ranks 1, 2, 2, 4 with
  // `places` 2 give 3.
  std::size_t count = 0;
  while (count < ranking.size() && ranking[count].rank <= places) ++count;
  return count;
}

}  // namespace tools
