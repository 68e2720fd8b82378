// The public interface on the engine's tables and ranking pass.
#include "actor_centrality.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "graph.h"
#include "id_index.h"
#include "loaded_graph.h"
#include "loaders.h"
#include "ranking_pass.h"
#include "scan_graph.h"
#include "scan_kernel.h"
#include "scores.h"

namespace actor_centrality {
namespace {

constexpr const char* kListNames[] = {"actor list", "film list", "relation list"};

// Every bad line of one list as a LoadError.
class CollectedBadLines final : public BadLines {
 public:
  CollectedBadLines(ListKind list, std::string file, std::vector<LoadError>& errors)
      : list_(list), file_(std::move(file)), errors_(errors) {}
  void Report(uint64_t line_number, LineProblem problem) override {
    errors_.push_back(LoadError{list_,
                                problem == LineProblem::kTooLong ? LoadError::Kind::kLineTooLong
                                                                 : LoadError::Kind::kMalformedLine,
                                file_, line_number, 0});
  }

 private:
  const ListKind list_;
  const std::string file_;
  std::vector<LoadError>& errors_;
};

ListSummary SummaryOf(const ListRead& read, const std::string& file) {
  ListSummary summary;
  summary.file = file;
  summary.lines = read.lines;
  summary.records = read.records;
  summary.malformed = read.bad_lines;
  summary.lines_with_tab = read.lines_with_tab;
  summary.crlf_lines = read.crlf_lines;
  summary.unknown_ids = read.unknown_ids;
  return summary;
}

// Loads the three lists from their sources; `files` names them (empty for text).
Loaded LoadFrom(std::array<ByteSource*, 3> sources, const std::array<std::string, 3>& files,
                const std::array<int, 3>& open_errors) {
  auto tables = std::make_shared<Tables>();
  std::vector<LoadError> errors;
  for (size_t list = 0; list < 3; ++list) {
    if (open_errors[list] != 0) {
      errors.push_back(LoadError{static_cast<ListKind>(list), LoadError::Kind::kCannotOpen,
                                 files[list], 0, open_errors[list]});
    }
  }
  CollectedBadLines actor_lines(ListKind::kActors, files[0], errors);
  CollectedBadLines film_lines(ListKind::kFilms, files[1], errors);
  CollectedBadLines relation_lines(ListKind::kRelations, files[2], errors);
  const ListRead actors = LoadList(*sources[0], tables->actors, nullptr, actor_lines);
  const ListRead films = LoadList(*sources[1], tables->films, nullptr, film_lines);
  const ListRead relations =
      LinkRelations(*sources[2], tables->actors, tables->films, relation_lines);
  tables->relations = relations.records;
  std::stable_sort(errors.begin(), errors.end(),
                   [](const LoadError& a, const LoadError& b) { return a.list < b.list; });
  return Loaded{Graph(std::move(tables)), std::move(errors), SummaryOf(actors, files[0]),
                SummaryOf(films, files[1]), SummaryOf(relations, files[2])};
}

unsigned DefaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// A quarter of the machine's memory, at most 4 GiB: what the scans' marks may take by default.
uint64_t DefaultBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  constexpr uint64_t kMost = uint64_t{4} << 30;
  if (pages <= 0 || page_size <= 0) return kMost / 4;
  return std::min(kMost, static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 4);
}

// Every actor's position in the order the call scans them: the actors with the most co-actor
// entries and the actors of the best closeness estimate from what is known before any scan, in
// turn, until `prefix` are taken; then the rest by co-actor entries. On graphs of short
// distances central actors have many co-actors; on long thin ones (paths, chains) they do not,
// but the landmark distances tell them: they bound the distance sum S from below by the sum of
// |d(l, v) - d(l, source)| over the component (each other actor at least 1 away), which gives an
// estimate of (r - 1)^2 / S. The sooner the best k are in the lists, the more scans are
// abandoned before their start (docs/pruning.md, "Ties kept, and the order of the sources").
std::vector<DenseIndex> LikelyBestFirst(const ScanGraph& graph, const ActorTable& actors,
                                        size_t prefix) {
  // The co-actor entries are the cast sums the distance-2 walks read (CastSums).
  std::vector<DenseIndex> by_cast(actors.Count());
  for (DenseIndex p = 0; p < actors.Count(); ++p) by_cast[p] = p;
  std::stable_sort(by_cast.begin(), by_cast.end(), [&](DenseIndex x, DenseIndex y) {
    return graph.cast_sums[graph.local.LocalOf(x)] > graph.cast_sums[graph.local.LocalOf(y)];
  });
  std::vector<double> estimate(actors.Count());
  for (DenseIndex p = 0; p < actors.Count(); ++p) {
    const DenseIndex at = graph.local.LocalOf(p);
    const uint64_t r = graph.landmarks.ComponentSize(at);
    if (r <= 1) {
      estimate[p] = 0.0;
      continue;
    }
    const LandmarkView view = graph.landmarks.ViewOf(at);
    const auto x = static_cast<int64_t>(view.offset);
    constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
    const uint64_t below = view.CountIn(0, x - 1);
    const uint64_t above = view.CountIn(x + 1, kAll);
    const double sum = static_cast<double>(view.offset * below - view.SumIn(0, x - 1)) +
                       static_cast<double>(view.SumIn(x + 1, kAll) - view.offset * above) +
                       static_cast<double>(view.CountIn(x, x) - 1);
    estimate[p] = static_cast<double>(r - 1) * static_cast<double>(r - 1) / sum;
  }
  std::vector<DenseIndex> by_estimate = by_cast;
  std::stable_sort(by_estimate.begin(), by_estimate.end(),
                   [&](DenseIndex a, DenseIndex b) { return estimate[a] > estimate[b]; });
  std::vector<DenseIndex> order;
  order.reserve(actors.Count());
  std::vector<char> taken(actors.Count(), 0);
  const auto take = [&](DenseIndex p) {
    if (taken[p] == 0) order.push_back(p);
    taken[p] = 1;
  };
  for (size_t i = 0; i < by_cast.size() && order.size() < prefix; ++i) {
    take(by_cast[i]);
    take(by_estimate[i]);
  }
  for (const DenseIndex p : by_cast) take(p);
  return order;
}

Ranking RankingOf(Measure measure, RankingList best, const RankingList& ties, uint64_t k,
                  const ActorTable& actors, const ScanTally& tally) {
  Ranking ranking;
  ranking.completed = tally.completed;
  ranking.abandoned = tally.abandoned;
  const bool full = best.size() == k && k > 0;
  const double kth = full ? best.back().score : 0.0;
  const auto add = [&](const ScoredActor& entry) {
    const DenseIndex at = *actors.IndexOf(entry.id);
    const double score = measure == Measure::kCloseness
                             ? (entry.reached <= 1 ? 0.0 : ShownCloseness(entry.score))
                             : entry.score;
    ranking.entries.push_back(RankedActor{entry.id, std::string(actors.NameAt(at)), score,
                                          entry.reached, entry.distance_sum,
                                          full && entry.score == kth});
  };
  ranking.entries.reserve(best.size() + ties.size());
  for (const ScoredActor& entry : best) add(entry);
  for (const ScoredActor& entry : ties) add(entry);
  return ranking;
}

}  // namespace

std::string LoadError::Message() const {
  std::string text =
      file.empty() ? std::string("the ") + kListNames[static_cast<size_t>(list)] : file;
  switch (kind) {
    case Kind::kCannotOpen:
      return text + ": cannot open: " + std::strerror(system_error);
    case Kind::kReadFailed:
      return text + ": line " + std::to_string(line) +
             ": read failed: " + std::strerror(system_error);
    case Kind::kMalformedLine:
      return text + ": line " + std::to_string(line) +
             (list == ListKind::kRelations ? ": no film id, tab, actor id (32-bit integers)"
                                           : ": no id (a 32-bit integer) before the tab");
    case Kind::kLineTooLong:
      return text + ": line " + std::to_string(line) + ": longer than " +
             std::to_string(kLongestLine >> 20) + " MiB";
  }
  return text;
}

Graph::Graph(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}

Loaded Graph::FromFiles(const std::string& actors, const std::string& films,
                        const std::string& relations) {
  FileSource actor_list(actors);
  FileSource film_list(films);
  FileSource relation_list(relations);
  return LoadFrom({&actor_list, &film_list, &relation_list}, {actors, films, relations},
                  {actor_list.OpenError(), film_list.OpenError(), relation_list.OpenError()});
}

Loaded Graph::FromText(std::string_view actors, std::string_view films,
                       std::string_view relations) {
  MemorySource actor_list(actors);
  MemorySource film_list(films);
  MemorySource relation_list(relations);
  return LoadFrom({&actor_list, &film_list, &relation_list}, {}, {0, 0, 0});
}

Graph Graph::FromRelations(std::span<const int32_t> film_ids, std::span<const int32_t> actor_ids,
                           std::span<const Named> actor_names, std::span<const Named> film_titles) {
  auto tables = std::make_shared<Tables>();
  const size_t pairs = std::min(film_ids.size(), actor_ids.size());
  // Each id once (sorted, without repeats), then the names, which a later store lets stand.
  const auto store_ids = [](auto& table, std::span<const int32_t> ids,
                            std::span<const Named> names) {
    std::vector<int32_t> distinct(ids.begin(), ids.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const int32_t id : distinct) table.Store(id, {});
    for (const Named& named : names) table.Store(named.id, named.name);
    table.Seal();
  };
  store_ids(tables->actors, actor_ids.first(pairs), actor_names);
  store_ids(tables->films, film_ids.first(pairs), film_titles);
  const IdIndex actor_index(tables->actors.Ids());
  const IdIndex film_index(tables->films.Ids());
  std::vector<DenseIndex> actor_at(pairs);
  std::vector<DenseIndex> film_at(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    actor_at[i] = *actor_index.Find(actor_ids[i]);
    film_at[i] = *film_index.Find(film_ids[i]);
  }
  std::vector<int32_t> other(film_ids.begin(), film_ids.begin() + static_cast<ptrdiff_t>(pairs));
  tables->actors.AssignLists(actor_at, other, film_at);
  other.assign(actor_ids.begin(), actor_ids.begin() + static_cast<ptrdiff_t>(pairs));
  tables->films.AssignLists(film_at, other, actor_at);
  tables->relations = pairs;
  return Graph(std::move(tables));
}

uint64_t Graph::ActorCount() const { return tables_->actors.Count(); }
uint64_t Graph::FilmCount() const { return tables_->films.Count(); }
uint64_t Graph::RelationCount() const { return tables_->relations; }
bool Graph::HasActor(int32_t id) const { return tables_->actors.Contains(id); }
std::string_view Graph::ActorName(int32_t id) const {
  const std::optional<DenseIndex> at = tables_->actors.IndexOf(id);
  return at ? tables_->actors.NameAt(*at) : std::string_view();
}

RankResult Rank(const Graph& graph, const RankOptions& options) {
  const Tables& tables = graph.Internal();
  const ActorTable& actors = tables.actors;
  RankResult result;
  PassPlan plan;
  std::vector<uint64_t> candidates;
  uint64_t candidate_count = actors.Count();
  if (!options.among.empty()) {
    candidates.assign((actors.Count() + 63) / 64, 0);
    candidate_count = 0;
    for (const int32_t id : options.among) {
      const std::optional<DenseIndex> at = actors.IndexOf(id);
      if (!at || ((candidates[*at / 64] >> (*at % 64)) & 1) != 0) continue;
      candidates[*at / 64] |= uint64_t{1} << (*at % 64);
      ++candidate_count;
    }
    // An actor id list that names nobody ranks nobody: a word that selects no position.
    if (candidates.empty()) candidates.push_back(0);
    plan.candidates = candidates;
  }
  plan.k = options.k == 0 || options.k > candidate_count ? candidate_count : options.k;
  plan.keep_ties = options.include_ties;
  plan.ranks = {options.closeness, options.harmonic};
  plan.threads = options.threads == 0 ? DefaultThreads() : options.threads;
  const uint64_t budget = options.memory_budget == 0 ? DefaultBudget() : options.memory_budget;
  plan.mask_budget = budget;
  plan.cancel = options.cancel;
  // Nothing is printed per actor, so the bounds need not be those that decide the program's lines.
  plan.component_bounds = true;
  if (options.progress) {
    plan.progress = [&](const std::array<PassProgress, 2>& counts) {
      const PassProgress& shown = options.closeness ? counts[0] : counts[1];
      options.progress(Progress{shown.completed, shown.abandoned, shown.sources});
    };
    plan.progress_every = options.progress_every;
  }
  result.threads = plan.threads;
  if (plan.k == 0 || (!options.closeness && !options.harmonic)) {
    if (options.closeness) result.closeness.emplace();
    if (options.harmonic) result.harmonic.emplace();
    return result;
  }
  ScanGraphOnDemand scan_graph(GraphOf(actors, tables.films), plan.threads);
  // The order needs the scan graph at once, which the scans of a graph of small components alone
  // would have spared: a cost of the preparation's, not of the scans.
  const std::vector<DenseIndex> order =
      LikelyBestFirst(scan_graph.Get(), actors, std::max<size_t>(800, 8 * plan.k));
  plan.order = order;
  PassResult pass = RunPass(scan_graph, actors, plan);
  result.lanes = pass.lanes;
  result.times.preparation = pass.preparation;
  result.times.scans = pass.total;
  if (pass.cancelled) {
    result.cancelled = true;
    return result;
  }
  if (options.closeness) {
    result.closeness = RankingOf(Measure::kCloseness, std::move(pass.best[0]), pass.ties[0], plan.k,
                                 actors, pass.tallies[0]);
  }
  if (options.harmonic) {
    result.harmonic = RankingOf(Measure::kHarmonic, std::move(pass.best[1]), pass.ties[1], plan.k,
                                actors, pass.tallies[1]);
  }
  return result;
}

}  // namespace actor_centrality
