// Reading of the result files and the film / co-actor counts of the ranked actors.
#include "report_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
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

std::optional<std::int32_t> ParseId(std::string_view text) {
  std::int32_t id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return id;
}

// The sorted ids at the start of each line ("id TAB ..."); lines without one are left out.
std::vector<std::int32_t> ReadListIds(const std::filesystem::path& path) {
  std::vector<std::int32_t> ids;
  LineReader reader(path);
  std::string_view line;
  while (reader.Next(line)) {
    line = WithoutCr(line);
    if (const auto id = ParseId(line.substr(0, line.find('\t')))) ids.push_back(*id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

bool Contains(const std::vector<std::int32_t>& sorted, std::int32_t id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

using Pair = std::pair<std::int32_t, std::int32_t>;

void SortUnique(std::vector<Pair>& pairs) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// Calls `use(film, actor)` for each relation whose film and actor are both listed.
void ForEachRelation(const std::filesystem::path& path, const std::vector<std::int32_t>& films,
                     const std::vector<std::int32_t>& actors,
                     const std::function<void(std::int32_t, std::int32_t)>& use) {
  LineReader reader(path);
  std::string_view line;
  while (reader.Next(line)) {
    line = WithoutCr(line);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const auto film = ParseId(line.substr(0, tab));
    const auto actor = ParseId(line.substr(tab + 1));
    if (film && actor && Contains(films, *film) && Contains(actors, *actor)) use(*film, *actor);
  }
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
    bool ok = first_tab != last_tab;
    if (ok) {
      const auto id = ParseId(line.substr(0, first_tab));
      const std::string_view value = line.substr(last_tab + 1);
      const auto [stop, error] =
          std::from_chars(value.data(), value.data() + value.size(), actor.value);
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
  return ranking;
}

std::optional<std::vector<ActorCounts>> CountFilmsAndCoActors(
    const InputLists& lists, const std::vector<std::int32_t>& actors, std::ostream& warnings) {
  try {
    const std::vector<std::int32_t> listed_actors = ReadListIds(lists.actors);
    const std::vector<std::int32_t> listed_films = ReadListIds(lists.films);
    std::vector<std::int32_t> wanted = actors;
    std::sort(wanted.begin(), wanted.end());

    // Pass 1: (film, wanted actor) pairs.
    std::vector<Pair> roles;
    ForEachRelation(lists.relations, listed_films, listed_actors,
                    [&](std::int32_t film, std::int32_t actor) {
                      if (Contains(wanted, actor)) roles.emplace_back(film, actor);
                    });
    SortUnique(roles);
    std::vector<std::int32_t> their_films;
    for (const auto& [film, actor] : roles) their_films.push_back(film);
    their_films.erase(std::unique(their_films.begin(), their_films.end()), their_films.end());

    // Pass 2: the casts of those films.
    std::vector<Pair> casts;
    ForEachRelation(
        lists.relations, their_films, listed_actors,
        [&](std::int32_t film, std::int32_t actor) { casts.emplace_back(film, actor); });
    SortUnique(casts);

    std::vector<ActorCounts> counts;
    std::vector<std::int32_t> partners;
    for (const std::int32_t actor : actors) {
      ActorCounts count;
      partners.clear();
      for (const auto& [film, who] : roles) {
        if (who != actor) continue;
        ++count.films;
        auto cast = std::lower_bound(casts.begin(), casts.end(), Pair(film, INT32_MIN));
        for (; cast != casts.end() && cast->first == film; ++cast) {
          if (cast->second != actor) partners.push_back(cast->second);
        }
      }
      std::sort(partners.begin(), partners.end());
      count.co_actors = static_cast<std::size_t>(std::unique(partners.begin(), partners.end()) -
                                                 partners.begin());
      counts.push_back(count);
    }
    return counts;
  } catch (const InputError& e) {
    warnings << "warning: " << e.what() << "; the film and co-actor counts are left out\n";
    return std::nullopt;
  }
}

}  // namespace tools
