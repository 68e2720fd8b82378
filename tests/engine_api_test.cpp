// The engine's public interface: rankings against the serial verifier for every k and measure,
// ties beyond the k-th and candidate subsets, graphs from arrays, loading errors as values,
// cancellation from another thread, and progress.
#include "actor_centrality.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reference.h"
#include "test_support.h"

namespace ac = actor_centrality;

namespace {

struct Expected {
  int32_t id;
  double stored;  // the ranking's order: closeness's stored score, or the harmonic score
};

// The best k of the candidates by the verifier's scores, equal scores by id, then the actors
// tied with the k-th beyond them, by id.
std::vector<Expected> ExpectedRanking(Measure measure, const ActorTable& actors,
                                      const std::vector<ReferenceScore>& scores, uint64_t k,
                                      const std::vector<int32_t>& among, bool ties) {
  std::vector<Expected> all;
  for (DenseIndex i = 0; i < actors.Count(); ++i) {
    const int32_t id = actors.IdAt(i);
    if (!among.empty() && std::find(among.begin(), among.end(), id) == among.end()) continue;
    all.push_back({id, measure == Measure::kCloseness ? scores[i].closeness_stored
                                                      : scores[i].harmonic});
  }
  std::sort(all.begin(), all.end(), [&](const Expected& a, const Expected& b) {
    return RanksAfter(measure, ScoredActor{b.id, b.stored}, ScoredActor{a.id, a.stored});
  });
  if (k == 0 || k > all.size()) k = all.size();
  size_t end = k;
  if (ties && k > 0) {
    while (end < all.size() && all[end].stored == all[k - 1].stored) ++end;
  }
  all.resize(end);
  return all;
}

// Checks one ranking of the interface against the verifier: the same actors in the same order,
// each score bit for bit, what makes it consistent with the score, and the ties marked.
void ExpectRanking(Measure measure, const ac::Ranking& ranking, const LoadedTables& t,
                   const std::vector<ReferenceScore>& scores, uint64_t k,
                   const std::vector<int32_t>& among, bool ties, const std::string& what) {
  const std::vector<Expected> expected = ExpectedRanking(measure, t.actors, scores, k, among, ties);
  ASSERT_EQ(ranking.entries.size(), expected.size()) << what;
  const size_t kept = std::min<size_t>(k == 0 ? expected.size() : k, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ac::RankedActor& entry = ranking.entries[i];
    ASSERT_EQ(entry.id, expected[i].id) << what << ", rank " << i;
    const DenseIndex at = *t.actors.IndexOf(entry.id);
    EXPECT_EQ(entry.name, t.actors.NameAt(at)) << what;
    // The reach and distance sum give the verifier's closeness, whichever measure ranked them.
    EXPECT_EQ(StoredCloseness(t.actors.Count(), entry.reach, entry.distance_sum),
              scores[at].closeness_stored)
        << what << ", actor " << entry.id;
    if (measure == Measure::kCloseness) {
      EXPECT_EQ(entry.score, entry.reach <= 1 ? 0.0 : ShownCloseness(expected[i].stored)) << what;
    } else {
      EXPECT_EQ(entry.score, expected[i].stored) << what;
    }
    const bool full = expected.size() >= kept && kept > 0;
    EXPECT_EQ(entry.ties_kth, full && expected[i].stored == expected[kept - 1].stored)
        << what << ", rank " << i;
  }
  EXPECT_EQ(ranking.completed + ranking.abandoned,
            among.empty() ? t.actors.Count() : among.size())
      << what;
}

struct Measures {
  const char* name;
  bool closeness;
  bool harmonic;
};
constexpr Measures kMeasures[] = {
    {"closeness", true, false}, {"harmonic", false, true}, {"both", true, true}};

}  // namespace

TEST(EngineApi, RanksAsTheVerifierForEveryKAndMeasure) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    GraphText g = RandomGraph(seed, 420, 170);
    const int32_t attach = IdOnLine(g.actors, 10);
    AppendChain(g, 100000, 60, 100000, &attach);  // long scans, far-apart distances
    AppendChain(g, 200000, 12, 200000);           // a component of its own
    LoadedTables t;
    LoadTables(t, g.actors, g.films, g.relations);
    const std::vector<ReferenceScore> scores = ReferenceScores(t.actors, t.films);
    const ac::Loaded loaded = ac::Graph::FromText(g.actors, g.films, g.relations);
    ASSERT_TRUE(loaded.errors.empty());
    for (const uint64_t k : {uint64_t{1}, uint64_t{7}, uint64_t{100}, uint64_t{1000},
                             uint64_t{t.actors.Count()}}) {
      for (const Measures& measures : kMeasures) {
        ac::RankOptions options;
        options.k = k;
        options.closeness = measures.closeness;
        options.harmonic = measures.harmonic;
        options.threads = 3;
        const ac::RankResult result = ac::Rank(loaded.graph, options);
        const std::string what = "seed " + std::to_string(seed) + ", k " + std::to_string(k) +
                                 ", " + measures.name;
        ASSERT_FALSE(result.cancelled);
        ASSERT_EQ(result.closeness.has_value(), measures.closeness) << what;
        ASSERT_EQ(result.harmonic.has_value(), measures.harmonic) << what;
        if (measures.closeness) {
          ExpectRanking(Measure::kCloseness, *result.closeness, t, scores, k, {}, false, what);
        }
        if (measures.harmonic) {
          ExpectRanking(Measure::kHarmonic, *result.harmonic, t, scores, k, {}, false, what);
        }
      }
    }
  }
}

// The actors tied with the k-th score beyond k, and a subset of candidates ranked among
// themselves, scored over the whole graph. Many actors tie: isolated ones, and the members of
// small components alike.
TEST(EngineApi, TiesBeyondTheKthAndCandidateSubsets) {
  GraphText g = RandomGraph(7, 300, 90);
  for (int c = 0; c < 6; ++c) AppendChain(g, 300000 + 10 * c, 3, 300000 + 10 * c);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  const std::vector<ReferenceScore> scores = ReferenceScores(t.actors, t.films);
  const ac::Graph graph = ac::Graph::FromText(g.actors, g.films, g.relations).graph;
  std::vector<int32_t> among(t.actors.Ids().begin(), t.actors.Ids().end());
  std::shuffle(among.begin(), among.end(), std::mt19937(5));
  among.resize(among.size() / 3);
  for (const bool subset : {false, true}) {
    for (const uint64_t k : {uint64_t{1}, uint64_t{7}, uint64_t{40}, uint64_t{200}}) {
      ac::RankOptions options;
      options.k = k;
      options.include_ties = true;
      options.threads = 4;
      if (subset) options.among = among;
      const ac::RankResult result = ac::Rank(graph, options);
      const std::string what = std::string(subset ? "subset" : "all") + ", k " +
                               std::to_string(k);
      const std::vector<int32_t> candidates = subset ? among : std::vector<int32_t>{};
      ExpectRanking(Measure::kCloseness, *result.closeness, t, scores, k, candidates, true, what);
      ExpectRanking(Measure::kHarmonic, *result.harmonic, t, scores, k, candidates, true, what);
    }
  }
  // Some k must have ties beyond it, or the test shows nothing.
  ac::RankOptions options;
  options.k = 2;
  options.include_ties = true;
  options.harmonic = false;
  EXPECT_GT(ac::Rank(graph, options).closeness->entries.size(), 2u);
}

TEST(EngineApi, GraphsFromArraysRankAsFromLists) {
  const GraphText g = RandomGraph(11, 200, 80);
  const ac::Loaded from_text = ac::Graph::FromText(g.actors, g.films, g.relations);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  std::vector<int32_t> film_ids, actor_ids;
  for (DenseIndex f = 0; f < t.films.Count(); ++f) {
    for (const int32_t actor : t.films.ListAt(f)) {
      film_ids.push_back(t.films.IdAt(f));
      actor_ids.push_back(actor);
    }
  }
  std::vector<ac::Graph::Named> names;
  for (DenseIndex a = 0; a < t.actors.Count(); ++a)
    names.push_back({t.actors.IdAt(a), std::string(t.actors.NameAt(a))});
  const ac::Graph from_arrays = ac::Graph::FromRelations(film_ids, actor_ids, names);
  EXPECT_EQ(from_arrays.ActorCount(), from_text.graph.ActorCount());
  EXPECT_EQ(from_arrays.RelationCount(), from_text.graph.RelationCount());
  EXPECT_EQ(from_arrays.ActorName(t.actors.IdAt(5)), t.actors.NameAt(5));
  ac::RankOptions options;
  options.k = 25;
  const ac::RankResult a = ac::Rank(from_text.graph, options);
  const ac::RankResult b = ac::Rank(from_arrays, options);
  ASSERT_EQ(a.closeness->entries.size(), b.closeness->entries.size());
  for (size_t i = 0; i < a.closeness->entries.size(); ++i) {
    EXPECT_EQ(a.closeness->entries[i].id, b.closeness->entries[i].id);
    EXPECT_EQ(a.closeness->entries[i].score, b.closeness->entries[i].score);
    EXPECT_EQ(a.harmonic->entries[i].id, b.harmonic->entries[i].id);
    EXPECT_EQ(a.harmonic->entries[i].name, b.harmonic->entries[i].name);
  }
}

TEST(EngineApi, LoadingErrorsAreValues) {
  const ac::Loaded loaded = ac::Graph::FromText("1\tAnn\nx\tBad\n\n2\tBob\n",
                                                "10\tFilm\n\t\n",
                                                "10\t1\n10\tx\n10\t2\n10\t99\n10\n");
  ASSERT_EQ(loaded.errors.size(), 3u);
  EXPECT_EQ(loaded.errors[0].list, ac::ListKind::kActors);
  EXPECT_EQ(loaded.errors[0].kind, ac::LoadError::Kind::kMalformedLine);
  EXPECT_EQ(loaded.errors[0].line, 2u);
  EXPECT_EQ(loaded.errors[1].list, ac::ListKind::kFilms);
  EXPECT_EQ(loaded.errors[1].line, 2u);
  EXPECT_EQ(loaded.errors[2].list, ac::ListKind::kRelations);
  EXPECT_EQ(loaded.errors[2].line, 2u);
  EXPECT_EQ(loaded.errors[2].Message(),
            "the relation list: line 2: no film id, tab, actor id (32-bit integers)");
  EXPECT_EQ(loaded.graph.ActorCount(), 2u);
  EXPECT_EQ(loaded.graph.RelationCount(), 2u);
  EXPECT_EQ(loaded.relations.unknown_ids, 2u);  // 10 TAB 99, and 10 alone: film 10, actor 10
  EXPECT_EQ(loaded.actors.lines, 4u);
  EXPECT_EQ(loaded.actors.lines_with_tab, 3u);

  const ac::Loaded missing = ac::Graph::FromFiles("/nonexistent/a.txt", "/nonexistent/f.txt",
                                                  "/nonexistent/r.txt");
  ASSERT_EQ(missing.errors.size(), 3u);
  EXPECT_EQ(missing.errors[1].kind, ac::LoadError::Kind::kCannotOpen);
  EXPECT_EQ(missing.errors[1].system_error, ENOENT);
  EXPECT_EQ(missing.errors[1].Message(), "/nonexistent/f.txt: cannot open: No such file or directory");
  EXPECT_EQ(missing.graph.ActorCount(), 0u);
  // An empty graph ranks nobody.
  const ac::RankResult result = ac::Rank(missing.graph);
  EXPECT_TRUE(result.closeness->entries.empty());
  EXPECT_TRUE(result.harmonic->entries.empty());
}

namespace {

// A cycle of n actors, each pair of neighbours in a film of two: every scan walks the whole
// cycle, and every score is the same, so that all of them must complete.
ac::Graph Cycle(int32_t n) {
  std::vector<int32_t> films, actors;
  for (int32_t i = 0; i < n; ++i) {
    films.insert(films.end(), {i, i});
    actors.insert(actors.end(), {i, (i + 1) % n});
  }
  return ac::Graph::FromRelations(films, actors);
}

size_t ThreadsOfThisProcess() {
  size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kSlowdown = 10;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif

}  // namespace

TEST(EngineApi, CancellationEndsALongRankingAndLeavesNoThread) {
  const ac::Graph graph = Cycle(60000);  // about 3.6e9 steps in all
  // A first ranking, so that what a runtime starts with the first thread (a sanitizer's own) is
  // there before the count.
  ac::Rank(Cycle(10));
  const size_t threads_before = ThreadsOfThisProcess();
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> progress_calls{0};
  ac::RankOptions options;
  options.k = 0;  // all: nothing can be abandoned
  options.threads = 4;
  options.cancel = &cancel;
  options.progress = [&](const ac::Progress&) { ++progress_calls; };
  options.progress_every = std::chrono::milliseconds(20);
  ac::RankResult result;
  std::thread ranking([&] { result = ac::Rank(graph, options); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = std::chrono::steady_clock::now();
  cancel = true;
  ranking.join();
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.closeness.has_value());
  EXPECT_LT(took, std::chrono::seconds(kSlowdown));
  EXPECT_GT(progress_calls.load(), 0u);
  EXPECT_EQ(ThreadsOfThisProcess(), threads_before);
}

TEST(EngineApi, ProgressCountsEveryScanByTheEnd) {
  const GraphText g = RandomGraph(3, 3000, 1200);
  const ac::Graph graph = ac::Graph::FromText(g.actors, g.films, g.relations).graph;
  std::vector<ac::Progress> seen;
  ac::RankOptions options;
  options.threads = 3;
  options.progress_every = std::chrono::milliseconds(1);
  options.progress = [&](const ac::Progress& progress) { seen.push_back(progress); };
  const ac::RankResult result = ac::Rank(graph, options);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].completed + seen[i].abandoned, seen[i - 1].completed + seen[i - 1].abandoned);
  }
  EXPECT_EQ(seen.back().sources, graph.ActorCount());
  EXPECT_EQ(seen.back().completed, result.closeness->completed);
  EXPECT_EQ(seen.back().abandoned, result.closeness->abandoned);
  EXPECT_EQ(seen.back().completed + seen.back().abandoned, graph.ActorCount());
}
