// Loading through the program's loaders, and the breadth-first searches of the report: level by
// level over the bipartite graph, an actor's distance being the number of films on the way.
#include "report_graph.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string_view>

#include "line_reader.h"
#include "loaders.h"
#include "paths.h"

namespace tools {

using actor_centrality::ByteSource;
using actor_centrality::DenseIndex;
using actor_centrality::FileSource;

namespace {

// A file's bytes, passed on unchanged, counting the lines that are not empty on the way.
class LineCountingSource final : public ByteSource {
 public:
  explicit LineCountingSource(const std::string& path) : file_(path) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t got = file_.Read(buffer, capacity);
    for (std::size_t i = 0; i < got; ++i) {
      // Both fields outlive the call, so a line split between two reads counts once. For the bytes
      // a, LF, LF, b the first LF counts a line, the second none, and NonEmptyLines adds the open
      // last line, giving 2.
      if (buffer[i] == '\n' && !at_line_start_) ++lines_;
      at_line_start_ = buffer[i] == '\n';
    }
    return got;
  }
  std::uint64_t SizeHint() const override { return file_.SizeHint(); }
  // Non-empty lines read, a last line without a line feed included.
  std::uint64_t NonEmptyLines() const { return lines_ + (at_line_start_ ? 0 : 1); }

 private:
  FileSource file_;
  std::uint64_t lines_ = 0;
  bool at_line_start_ = true;
};

void RequireReadable(const std::filesystem::path& path) {
  std::ifstream probe(path);
  if (!probe) throw InputError(ShownPath(path) + ": " + ErrorText(errno));
}

// Breadth-first search from `source` over the actors and films not yet marked, marking those it
// reaches; calls `level(n)` with the number of actors at each distance 0, 1, 2, ...
void SearchLevels(const DataSet& data, DenseIndex source, std::vector<char>& actor_seen,
                  std::vector<char>& film_seen, const std::function<void(std::uint64_t)>& level) {
  // `current` holds the actors of one distance and `next` those one film further. The marks are
  // left set on return, which ConnectedComponents relies on to start from unvisited actors.
  std::vector<DenseIndex> current{source}, next;
  actor_seen[source] = 1;
  while (!current.empty()) {
    level(current.size());
    next.clear();
    for (const DenseIndex actor : current) {
      for (const DenseIndex film : data.actors.DenseListAt(actor)) {
        // The first visit to a film marks its whole cast, so going through it again could add
        // nobody; skipping it keeps the search linear in the size of the lists.
        if (film_seen[film]) continue;
        film_seen[film] = 1;
        for (const DenseIndex co_actor : data.films.DenseListAt(film)) {
          if (actor_seen[co_actor]) continue;
          // Marking on entry to `next`, not on expansion, keeps an actor who shares several films
          // with this level from being counted twice.
          actor_seen[co_actor] = 1;
          next.push_back(co_actor);
        }
      }
    }
    current.swap(next);
  }
}

// The year of a title ending in " (1999)", as imported titles do; titles without one sort last.
int YearAtEnd(std::string_view title) {
  // Larger than any four-digit year, so such titles sort last.
  constexpr int kNoYear = 1 << 30;
  // The size test comes first because it guards the index: in "Heat (1995)" the opening bracket is
  // the sixth character from the end.
  if (title.size() < 6 || !title.ends_with(')') || title[title.size() - 6] != '(') return kNoYear;
  int year = 0;
  for (const char c : title.substr(title.size() - 5, 4)) {
    if (c < '0' || c > '9') return kNoYear;
    year = year * 10 + (c - '0');
  }
  return year;
}

}  // namespace

DataSet LoadDataSet(const InputLists& lists) {
  for (const auto* path : {&lists.actors, &lists.films, &lists.relations}) RequireReadable(*path);
  DataSet data;
  // The lines the program reports as unreadable are counted in what each list's reading returns.
  struct Uncounted final : actor_centrality::BadLines {
    void Report(std::uint64_t, actor_centrality::LineProblem) override {}
  } bad_lines;
  {
    FileSource actor_list(lists.actors.string());
    std::int32_t max_id = -1;
    data.unreadable_lines[0] = LoadList(actor_list, data.actors, &max_id, bad_lines).bad_lines;
  }
  {
    FileSource film_list(lists.films.string());
    data.unreadable_lines[1] = LoadList(film_list, data.films, nullptr, bad_lines).bad_lines;
  }
  LineCountingSource relation_list(lists.relations.string());
  data.unreadable_lines[2] =
      LinkRelations(relation_list, data.actors, data.films, bad_lines).bad_lines;
  data.relations = data.actors.DenseLists().targets.size();
  data.dropped_relations =
      relation_list.NonEmptyLines() - data.relations - data.unreadable_lines[2];
  return data;
}

Components ConnectedComponents(const DataSet& data) {
  std::vector<char> actor_seen(data.actors.Count(), 0), film_seen(data.films.Count(), 0);
  Components components;
  for (DenseIndex actor = 0; actor < data.actors.Count(); ++actor) {
    if (actor_seen[actor]) continue;
    std::uint64_t size = 0;
    // The marks are shared by all the searches, so each one covers exactly one new component, and
    // the sum of its level sizes is that component's number of actors.
    SearchLevels(data, actor, actor_seen, film_seen, [&](std::uint64_t n) { size += n; });
    ++components.count;
    components.largest = std::max(components.largest, size);
    if (size == 1) ++components.single_actors;
  }
  return components;
}

DistanceProfile ProfileOf(const DataSet& data, std::int32_t id) {
  std::vector<char> actor_seen(data.actors.Count(), 0), film_seen(data.films.Count(), 0);
  DistanceProfile profile;
  // The index is used without a test, which is why `id` must be listed.
  SearchLevels(data, *data.actors.IndexOf(id), actor_seen, film_seen,
               [&](std::uint64_t n) { profile.at_distance.push_back(n); });
  for (std::size_t d = 0; d < profile.at_distance.size(); ++d) {
    const std::uint64_t n = profile.at_distance[d];
    profile.reached += n;
    profile.distance_sum += n * d;
    if (d > 0) profile.harmonic += static_cast<double>(n) / static_cast<double>(d);
  }
  // Levels 1, 3, 2 in a list of 11 actors give reached 6, sum 3 + 2 * 2 = 7, harmonic 3 + 2 / 2 =
  // 4, closeness 25 / (10 * 7) = 0.357 and average 7 / 5 = 1.4. Reaching a second actor also means
  // that neither divisor is zero.
  if (profile.reached > 1) {
    const auto others = static_cast<double>(profile.reached - 1);
    const auto sum = static_cast<double>(profile.distance_sum);
    profile.closeness = others * others / (static_cast<double>(data.actors.Count() - 1) * sum);
    profile.average_distance = sum / others;
  }
  return profile;
}

std::vector<std::string> FilmTitlesOf(const DataSet& data, std::int32_t id) {
  const auto films = data.actors.DenseListAt(*data.actors.IndexOf(id));
  // Repeated relations repeat a film in the actor's list. Films are compared by index, so two
  // different films with the same title both stay.
  std::vector<DenseIndex> distinct(films.begin(), films.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::string> titles;
  for (const DenseIndex film : distinct) {
    std::string_view title = data.films.NameAt(film);
    if (title.ends_with('\r')) title.remove_suffix(1);
    titles.emplace_back(title);
  }
  std::sort(titles.begin(), titles.end(), [](const std::string& a, const std::string& b) {
    const int year_a = YearAtEnd(a), year_b = YearAtEnd(b);
    return year_a != year_b ? year_a < year_b : a < b;
  });
  return titles;
}

}  // namespace tools
