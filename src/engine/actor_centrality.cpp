// The public interface on the engine's tables and ranking pass.
#include "actor_centrality.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "graph.h"
#include "loaders.h"
#include "ranking_pass.h"
#include "scan_graph.h"
#include "scan_kernel.h"
#include "scores.h"
#include "tables.h"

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
  // Of several stores of one id the last wins: the names are stored after the ids met.
  for (const int32_t id : actor_ids.first(pairs)) tables->actors.Store(id, {});
  for (const Named& actor : actor_names) tables->actors.Store(actor.id, actor.name);
  for (const int32_t id : film_ids.first(pairs)) tables->films.Store(id, {});
  for (const Named& film : film_titles) tables->films.Store(film.id, film.name);
  tables->actors.Seal();
  tables->films.Seal();
  std::vector<DenseIndex> actor_at(pairs);
  std::vector<DenseIndex> film_at(pairs);
  std::vector<int32_t> other(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    actor_at[i] = *tables->actors.IndexOf(actor_ids[i]);
    film_at[i] = *tables->films.IndexOf(film_ids[i]);
  }
  for (size_t i = 0; i < pairs; ++i) other[i] = film_ids[i];
  tables->actors.AssignLists(actor_at, other, film_at);
  for (size_t i = 0; i < pairs; ++i) other[i] = actor_ids[i];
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
