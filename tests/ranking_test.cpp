// Rankings: worked examples, edge cases, and agreement with the plain serial reference on random
// graphs and on the real data set, including every progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "graph.h"
#include "lane_decisions.h"
#include "ranking_pass.h"
#include "rankings.h"
#include "reference.h"
#include "results.h"
#include "scan_kernel.h"
#include "scores.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A ranking run on loaded tables, with its console output and result file captured.
struct RankingRun {
  RankingList list;
  std::string out;
  std::string errors;
  std::string result_file;
};

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/ranking-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

RankingRun Rank(Measure measure, const LoadedTables& t, uint64_t k, const RankingPlan& plan = {}) {
  TempDir dir;
  RankingRun run;
  Console out(&run.out);
  Console errors(&run.errors);
  const fs::path result = dir.path() / "result.txt";
  run.list = RankActors(measure, t.actors, t.films, t.max_actor_id, k,
                        RankingSinks{out, errors, result.string()}, plan);
  run.result_file = ReadFile(result);
  return run;
}

// The ranking of `measure` taken from the pass that ranks both, its result file written as
// RankActors writes it.
RankingRun RankBoth(Measure measure, const LoadedTables& t, uint64_t k, const RankingPlan& plan) {
  TempDir dir;
  RankingRun run;
  std::string other;
  Console out(&run.out);
  Console other_out(&other);
  Console errors(&run.errors);
  const bool is_closeness = measure == Measure::kCloseness;
  BothRankings both =
      ScanBothRankings(t.actors, t.films, t.max_actor_id, k, is_closeness ? out : other_out,
                       is_closeness ? other_out : out, plan);
  run.list = is_closeness ? std::move(both.closeness) : std::move(both.harmonic);
  const fs::path result = dir.path() / "result.txt";
  WriteResultFile(measure, run.list, t.actors, result.string(), errors);
  run.result_file = ReadFile(result);
  return run;
}

// Records the k-th entry each abandoned scan was tested against, and passes every event on to the
// program's progress lines.
class AbandonRecorder {
 public:
  void Record(int32_t id, const KthEntry& kth_read) {
    std::lock_guard<std::mutex> hold(mutex_);
    kth_read_[id] = kth_read;
  }
  const std::map<int32_t, KthEntry>& KthRead() const { return kth_read_; }

 private:
  std::mutex mutex_;
  std::map<int32_t, KthEntry> kth_read_;
};

class RecordedLines final : public ScanEvents {
 public:
  RecordedLines(Measure measure, const ActorTable& actors, Console* out, HeldLines* held,
                AbandonRecorder* recorder)
      : lines_(measure, actors, out, held), actors_(actors), recorder_(recorder) {}
  void Abandoned(DenseIndex source, const KthEntry& kth_read, uint64_t insertions) override {
    if (recorder_ != nullptr) recorder_->Record(actors_.IdAt(source), kth_read);
    lines_.Abandoned(source, kth_read, insertions);
  }
  void Completed(DenseIndex source, double score) override { lines_.Completed(source, score); }
  void ShutOut(uint64_t insertions) override { lines_.ShutOut(insertions); }
  void Inserting(uint64_t insertion) override { lines_.Inserting(insertion); }
  void Inserted() override { lines_.Inserted(); }

 private:
  ProgressLines lines_;
  const ActorTable& actors_;
  AbandonRecorder* const recorder_;
};

// The widths of lane masks the scans run in: 256 lanes where the processor has AVX2 (the
// program's choice; elsewhere the same as the next), and the portable path's 128 and 64, each with
// every scan in the kernel; and the program's way, where a worker's first sources in small
// components are scanned on the tables' graph before anything is prepared.
struct LaneWidth {
  const char* name;
  unsigned lanes;  // 0: the program's choice
  bool tables_first;
};
constexpr LaneWidth kLaneWidths[] = {{"256 lanes where the processor has them", 256, false},
                                     {"128 lanes", 128, false},
                                     {"64 lanes", 64, false}};
constexpr LaneWidth kTablesFirst = {"small components on the tables' graph first", 0, true};

// The program's pass plan for `workers` workers in `lanes`, with or without the bounds within the
// component.
PassPlan TestPassPlan(const LoadedTables& t, uint64_t k, const LaneWidth& lanes, int32_t workers,
                      bool component_bounds) {
  RankingPlan plan;
  plan.threads = workers;
  plan.total_workers = workers;
  plan.lanes = lanes.lanes;
  PassPlan pass = PassPlanOf(plan, t.max_actor_id, k);
  pass.component_bounds = component_bounds;
  return pass;
}

// The ranking of `measure` as the program runs it (alone, or from the pass that ranks both with
// `one_pass`), its lines and result file captured, with every abandoned scan's k-th entry given
// to `recorder`.
RankingRun RankObserved(Measure measure, const LoadedTables& t, uint64_t k, bool one_pass,
                        const LaneWidth& lanes, int32_t workers, AbandonRecorder& recorder,
                        bool component_bounds = false) {
  ScanGraphOnDemand graph(GraphOf(t.actors, t.films), static_cast<unsigned>(workers));
  if (!lanes.tables_first) graph.Get();
  PassPlan pass = TestPassPlan(t, k, lanes, workers, component_bounds);
  RankingRun run;
  std::string other;
  Console out(&run.out);
  Console other_out(&other);
  Console errors(&run.errors);
  const size_t m = MeasureIndex(measure);
  std::array<std::vector<std::unique_ptr<RecordedLines>>, 2> lines;
  // The harmonic lines of a pass that ranks both are held until its end, as the program's.
  std::vector<HeldLines> held(one_pass ? static_cast<size_t>(workers) : 0);
  for (size_t n = 0; n < 2; ++n) {
    pass.ranks[n] = one_pass || n == m;
    if (!pass.ranks[n]) continue;
    const Measure each = n == 0 ? Measure::kCloseness : Measure::kHarmonic;
    for (int32_t w = 0; w < workers; ++w) {
      const bool hold = one_pass && n == 1;
      lines[n].push_back(std::make_unique<RecordedLines>(
          each, t.actors, hold ? nullptr : (n == m ? &out : &other_out),
          hold ? &held[static_cast<size_t>(w)] : nullptr, n == m ? &recorder : nullptr));
    }
    pass.events[n] = [&lines, n](unsigned w) -> ScanEvents* { return lines[n][w].get(); };
  }
  PassResult result = RunPass(graph, t.actors, pass);
  if (one_pass)
    HeldLines::InOrder(held, Measure::kHarmonic, t.actors).WriteTo(m == 1 ? out : other_out);
  run.list = std::move(result.best[m]);
  TempDir dir;
  const fs::path result_file = dir.path() / "result.txt";
  WriteResultFile(measure, run.list, t.actors, result_file.string(), errors);
  run.result_file = ReadFile(result_file);
  return run;
}

// The program's way of ranking, with the bounds within the component or without.
RankingRun RankBounded(Measure measure, const LoadedTables& t, uint64_t k, bool one_pass,
                       bool component_bounds) {
  AbandonRecorder recorder;
  return RankObserved(measure, t, k, one_pass, kTablesFirst, WORKER_COUNT, recorder,
                      component_bounds);
}

// Progress events by source id: "SKIPPED", or the value printed on the completion line.
std::map<int32_t, std::vector<std::string>> EventsById(const std::string& out,
                                                       std::string_view tag) {
  std::map<int32_t, std::vector<std::string>> events;
  std::istringstream lines(out);
  std::string line;
  int32_t pending = 0;
  bool has_pending = false;
  while (std::getline(lines, line)) {
    if (line.rfind("\t", 0) == 0) {
      EXPECT_TRUE(has_pending) << "value line without a head: " << line;
      EXPECT_EQ(line.substr(0, 1 + tag.size()), "\t" + std::string(tag)) << line;
      events[pending].push_back(line.substr(1 + tag.size()));
      has_pending = false;
      continue;
    }
    EXPECT_FALSE(has_pending) << "head line without a value: " << line;
    const int32_t id = std::stoi(line);
    if (line.size() >= 8 && line.compare(line.size() - 8, 8, " SKIPPED") == 0) {
      events[id].push_back("SKIPPED");
    } else {
      pending = id;
      has_pending = true;
    }
  }
  EXPECT_FALSE(has_pending);
  return events;
}

TEST(Closeness, WorkedExampleOfFourActors) {
  LoadedTables t;
  LoadTables(t, "0\tP\n1\tQ\n2\tR\n3\tS\n", "10\tT\n11\tU\n", "10\t0\n10\t1\n11\t1\n11\t2\n");
  const RankingRun run = Rank(Measure::kCloseness, t, 100);
  ASSERT_EQ(run.list.size(), 4u);
  EXPECT_EQ(run.list[0].id, 1);
  EXPECT_EQ(run.list[0].score, 1.5);
  EXPECT_EQ(run.list[1].score, 2.25);
  EXPECT_EQ(run.list[2].score, 2.25);
  EXPECT_EQ(run.list[3].id, 3);
  EXPECT_EQ(run.list[3].score, kInf);
  EXPECT_NE(run.out.find("1 Q\n\tCC: 0.666667\n"), std::string::npos);
  EXPECT_NE(run.out.find("3 S\n\tCC: 0\n"), std::string::npos);
  // 0 and 2 tie: the lower id first.
  EXPECT_EQ(run.list[1].id, 0);
  EXPECT_EQ(run.result_file, "1\tQ\t0.666667\n0\tP\t0.444444\n2\tR\t0.444444\n3\tS\t0\n");
  EXPECT_EQ(run.errors, "");
}

TEST(Closeness, TwoActorsSharingOneFilmAmongIsolatedOnes) {
  LoadedTables t;
  LoadTables(t, "0\tA\n1\tB\n2\tC\n3\tD\n4\tE\n", "7\tT\n", "7\t0\n7\t1\n");
  const RankingRun run = Rank(Measure::kCloseness, t, 100);
  ASSERT_EQ(run.list.size(), 5u);
  EXPECT_EQ(run.list[0].score, 4.0);  // |A| - 1
  EXPECT_EQ(run.list[1].score, 4.0);
  EXPECT_NE(run.out.find("0 A\n\tCC: 0.25\n"), std::string::npos);
}

// A bound that counted the entry under test among the unreached actors would abandon s here,
// though s has the best score.
TEST(Harmonic, KeepsTheBestActorWhenItIsScannedAfterTheOthers) {
  LoadedTables t;
  LoadTables(t, "0\ta\n1\tb\n2\tx\n3\ty\n12\ts\n", "1\tf1\n2\tf2\n3\tf3\n4\tf4\n",
             "1\t12\n1\t0\n2\t12\n2\t1\n3\t0\n3\t2\n4\t1\n4\t3\n");
  for (int repeat = 0; repeat < 20; ++repeat) {
    const RankingRun run = Rank(Measure::kHarmonic, t, 1);
    ASSERT_EQ(run.list.size(), 1u);
    EXPECT_EQ(run.list[0].id, 12);
    EXPECT_EQ(run.list[0].score, 3.0);
    EXPECT_EQ(run.result_file, "12\ts\t3\n");
  }
}

TEST(Harmonic, BoundEqualToTheCutSkipsAndKeepsTheEarlierEntry) {
  // Actors 0 and 12 are both scanned by worker 0, 0 first; both score 1, and 12's bound at its
  // first test is exactly 1: a bound equal to the k-th score abandons the scan.
  LoadedTables t;
  LoadTables(t, "0\tFirst\n12\tSecond\n", "5\tT\n", "5\t0\n5\t12\n");
  const RankingRun run = Rank(Measure::kHarmonic, t, 1);
  ASSERT_EQ(run.list.size(), 1u);
  EXPECT_EQ(run.list[0].id, 0);
  EXPECT_EQ(run.out, "0 First\n\tHC: 1\n12 Second SKIPPED\n");
}

// One film of 300 actors, all scanned by worker 0 in id order: every actor has the same scores.
// Harmonic: once the list is full every bound equals the 100th score (299) exactly, so exactly
// the first 100 complete. Closeness: a bound stays below the final score, so all complete; but
// with bounds within the component, which are the final score here, exactly the first 100.
TEST(Rankings, ExactTiesAtTheCutSkipLikeTheBound) {
  std::string actor_list;
  std::string relations;
  for (int i = 0; i < 300; ++i) {
    actor_list += std::to_string(12 * i) + "\tA" + std::to_string(i) + "\n";
    relations += "1\t" + std::to_string(12 * i) + "\n";
  }
  LoadedTables t;
  LoadTables(t, actor_list, "1\tBig\n", relations);
  for (const bool component_bounds : {false, true}) {
    for (const Measure measure : {Measure::kCloseness, Measure::kHarmonic}) {
      SCOPED_TRACE(std::string(component_bounds ? "component bounds, " : "") +
                   (measure == Measure::kCloseness ? "closeness" : "harmonic"));
      const RankingRun run = RankBounded(measure, t, 100, false, component_bounds);
      ASSERT_EQ(run.list.size(), 100u);
      for (size_t i = 0; i < run.list.size(); ++i)
        EXPECT_EQ(run.list[i].id, static_cast<int32_t>(12 * i));
      const std::string tag = measure == Measure::kCloseness ? "CC" : "HC";
      const auto events = EventsById(run.out, tag + ": ");
      ASSERT_EQ(events.size(), 300u);
      const bool cut = measure == Measure::kHarmonic || component_bounds;
      for (const auto& [id, outcome] : events) {
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0] == "SKIPPED", cut && id >= 1200) << id;
      }
    }
  }
}

// The text of a result file of `list`, as WriteResultFile writes it.
std::string ResultText(Measure measure, const RankingList& list, const ActorTable& actors) {
  std::string text;
  for (const ScoredActor& entry : list) AppendResultLine(text, measure, entry, actors);
  return text;
}

// Graphs where k cuts inside a tie: a ring of 300 actors, where every actor has the same scores,
// and a star of 300 leaves, which tie behind the centre.
GraphText Ring() {
  GraphText ring;
  for (int i = 0; i < 300; ++i) {
    ring.actors += std::to_string(7 * i) + "\tr" + std::to_string(i) + "\n";
    ring.films += std::to_string(i) + "\tf" + std::to_string(i) + "\n";
    ring.relations += std::to_string(i) + "\t" + std::to_string(7 * i) + "\n" + std::to_string(i) +
                      "\t" + std::to_string(7 * ((i + 1) % 300)) + "\n";
  }
  return ring;
}

GraphText Star() {
  GraphText star;
  star.actors = "150\tCentre\n";
  for (int i = 0; i < 300; ++i) {
    const int leaf = i < 150 ? i : i + 1;
    star.actors += std::to_string(leaf) + "\tleaf " + std::to_string(leaf) + "\n";
    star.films += std::to_string(i) + "\tf" + std::to_string(i) + "\n";
    star.relations +=
        std::to_string(i) + "\t150\n" + std::to_string(i) + "\t" + std::to_string(leaf) + "\n";
  }
  return star;
}

// The 12 workers race, so before the order of ties was fixed the list held whichever tied actors
// finished first; now it holds the lowest ids, in id order, in every run, in both kinds of pass.
TEST(Rankings, TiesAtTheCutKeepTheLowestIdsInEveryRun) {
  const GraphText ring = Ring();
  const GraphText star = Star();
  struct Case {
    const char* name;
    const GraphText& graph;
    uint64_t k;
  };
  const Case cases[] = {{"ring", ring, 100}, {"star", star, 10}, {"star, k = 2", star, 2}};
  for (const Case& c : cases) {
    LoadedTables t;
    LoadTables(t, c.graph.actors, c.graph.films, c.graph.relations);
    const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
    for (const Measure measure : {Measure::kCloseness, Measure::kHarmonic}) {
      const RankingList expected = ReferenceList(measure, t.actors, reference, c.k);
      ASSERT_EQ(expected.size(), c.k);
      // The tie reaches past the cut.
      ASSERT_EQ(ReferenceList(measure, t.actors, reference, c.k + 1).back().score,
                expected.back().score);
      const std::string expected_file = ResultText(measure, expected, t.actors);
      for (int repeat = 0; repeat < 4; ++repeat) {
        for (const bool one_pass : {false, true}) {
          SCOPED_TRACE(std::string(c.name) +
                       (measure == Measure::kCloseness ? ", closeness" : ", harmonic") +
                       (one_pass ? ", one pass" : ", a pass per ranking") + ", run " +
                       std::to_string(repeat));
          const RankingRun run = one_pass ? RankBoth(measure, t, c.k, {}) : Rank(measure, t, c.k);
          EXPECT_EQ(run.result_file, expected_file);
        }
      }
    }
  }
}

// All sources in worker 0, so that they start together in id order; the actor with the lower id
// ends its scan later (a larger eccentricity) with exactly the score of the one that completed
// first, and takes its place in a list of one; with either set of bounds.
TEST(Rankings, AnEqualScoreFoundLaterWithALowerIdTakesThePlace) {
  struct Case {
    const char* name;
    Measure measure;
    std::vector<std::pair<int, int>> edges;  // actors id / 12, one film of two per edge
  };
  const Case cases[] = {
      // 0 and 1 have the distance sum 8, at eccentricities 3 and 2.
      {"closeness", Measure::kCloseness, {{1, 2}, {1, 0}, {2, 3}, {0, 4}, {0, 5}}},
      // 0 and 1 have the harmonic score 16/3 (summed to the same bits), at eccentricities 4
      // and 3.
      {"harmonic",
       Measure::kHarmonic,
       {{1, 2}, {1, 3}, {2, 4}, {2, 7}, {3, 5}, {3, 0}, {5, 0}, {0, 6}, {0, 8}, {6, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphText g;
    int most = 0;
    for (size_t e = 0; e < c.edges.size(); ++e) {
      const auto [a, b] = c.edges[e];
      most = std::max({most, a, b});
      g.films += std::to_string(e) + "\tf\n";
      g.relations += std::to_string(e) + "\t" + std::to_string(12 * a) + "\n" + std::to_string(e) +
                     "\t" + std::to_string(12 * b) + "\n";
    }
    for (int a = 0; a <= most; ++a)
      g.actors += std::to_string(12 * a) + "\tn" + std::to_string(a) + "\n";
    LoadedTables t;
    LoadTables(t, g.actors, g.films, g.relations);
    const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
    const RankingList two = ReferenceList(c.measure, t.actors, reference, 2);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[0].id, 0);
    ASSERT_EQ(two[1].id, 12);
    ASSERT_EQ(two[0].score, two[1].score);
    for (const bool component_bounds : {false, true}) {
      for (const bool one_pass : {false, true}) {
        const RankingRun run = RankBounded(c.measure, t, 1, one_pass, component_bounds);
        EXPECT_EQ(run.result_file, ResultText(c.measure, {two[0]}, t.actors));
        const auto events = EventsById(run.out, c.measure == Measure::kCloseness ? "CC: " : "HC: ");
        EXPECT_NE(events.at(0), std::vector<std::string>{"SKIPPED"});
      }
    }
  }
}

TEST(Rankings, IsolatedActorsAndASingleActor) {
  LoadedTables t;
  LoadTables(t, "0\tAlone\n", "", "");
  const RankingRun c = Rank(Measure::kCloseness, t, 100);
  ASSERT_EQ(c.list.size(), 1u);
  EXPECT_EQ(c.list[0].score, kInf);
  EXPECT_EQ(c.out, "0 Alone\n\tCC: 0\n");
  EXPECT_EQ(c.result_file, "0\tAlone\t0\n");
  const RankingRun h = Rank(Measure::kHarmonic, t, 100);
  EXPECT_EQ(h.out, "0 Alone\n\tHC: 0\n");
  EXPECT_EQ(h.result_file, "0\tAlone\t0\n");
}

TEST(Rankings, NoSourcesGiveEmptyListsAndEmptyResultFiles) {
  LoadedTables t;
  LoadTables(t, "-4\tNeg\n-2\tNeg2\n", "1\tT\n", "1\t-4\n1\t-2\n");
  ASSERT_EQ(t.max_actor_id, -1);
  for (const Measure m : {Measure::kCloseness, Measure::kHarmonic}) {
    const RankingRun run = Rank(m, t, 100);
    EXPECT_TRUE(run.list.empty());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.result_file, "");
  }
}

TEST(Rankings, NegativeIdsAreTraversedButNeverSources) {
  // 1 - (-5) - 2 through two films: 1 and 2 are two steps apart via the negative-id actor.
  LoadedTables t;
  LoadTables(t, "1\tOne\n2\tTwo\n-5\tNeg\n", "10\tT\n11\tU\n", "10\t1\n10\t-5\n11\t-5\n11\t2\n");
  const RankingRun h = Rank(Measure::kHarmonic, t, 100);
  ASSERT_EQ(h.list.size(), 2u);
  EXPECT_EQ(h.list[0].score, 1.5);
  EXPECT_EQ(h.list[1].score, 1.5);
  const RankingRun c = Rank(Measure::kCloseness, t, 100);
  ASSERT_EQ(c.list.size(), 2u);
  EXPECT_EQ(c.list[0].score, 2.0 * (1.0 / 4.0) * 3.0);  // |A| = 3, r = 3, S = 3
  EXPECT_EQ(EventsById(c.out, "CC: ").count(-5), 0u);
}

TEST(Rankings, IdsNearTheLargestValueAndRepeatedPairs) {
  LoadedTables t;
  LoadTables(t, "2147483647\tTop\n2147483646\tNext\n", "1\tT\n",
             "1\t2147483647\n1\t2147483646\n1\t2147483647\n");
  ASSERT_EQ(t.max_actor_id, 2147483647);
  const RankingRun run = Rank(Measure::kHarmonic, t, 100);
  ASSERT_EQ(run.list.size(), 2u);
  EXPECT_EQ(run.list[0].score, 1.0);
  EXPECT_EQ(run.list[1].score, 1.0);
  const auto events = EventsById(run.out, "HC: ");
  EXPECT_EQ(events.at(2147483647), std::vector<std::string>{"1"});
  EXPECT_EQ(events.at(2147483646), std::vector<std::string>{"1"});
}

TEST(Rankings, UnwritableResultFileIsReportedOnTheErrorStream) {
  LoadedTables t;
  LoadTables(t, "0\tA\n", "", "");
  std::string out, errors;
  Console out_console(&out), error_console(&errors);
  const RankingList list =
      RankActors(Measure::kCloseness, t.actors, t.films, t.max_actor_id, 100,
                 RankingSinks{out_console, error_console, "/nonexistent-dir/top_actors_c.txt"});
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(out, "0 A\n\tCC: 0\n");
  EXPECT_EQ(errors,
            "Could not write /nonexistent-dir/top_actors_c.txt: No such file or directory\n");
}

// Checks a ranking against the reference: the list is the reference's best k, ids included (equal
// scores by id, lower first), every source has exactly one event, every printed value is the
// reference's, every abandoned actor ranks after the final k-th entry, and every abandoned scan is
// one that a plain scan testing its bound at every entry would also have abandoned against the
// k-th entry that the scan read. Returns the number of abandoned scans. With `one_pass`, the
// ranking comes from the pass that ranks both measures at once; `lanes` and `workers` as in
// RankingPlan.
size_t ExpectAgreesWithReference(Measure measure, const LoadedTables& t, uint64_t k,
                                 const std::vector<ReferenceScore>& reference,
                                 bool one_pass = false, const LaneWidth& lanes = kTablesFirst,
                                 int32_t workers = WORKER_COUNT) {
  AbandonRecorder recorder;
  const RankingRun run = RankObserved(measure, t, k, one_pass, lanes, workers, recorder);
  const GraphView graph = GraphOf(t.actors, t.films);
  const std::vector<std::pair<int32_t, KthEntry>> abandoned_scans(recorder.KthRead().begin(),
                                                                  recorder.KthRead().end());
  std::vector<char> justified(abandoned_scans.size(), 0);
  {
    // Plain scans run to their end, so they are shared out over threads.
    const unsigned thread_count = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < thread_count; ++w) {
      threads.emplace_back([&, w] {
        for (size_t i = w; i < abandoned_scans.size(); i += thread_count) {
          const auto& [id, kth_read] = abandoned_scans[i];
          justified[i] = PlainScanAbandons(measure, graph, *t.actors.IndexOf(id), kth_read);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  for (size_t i = 0; i < abandoned_scans.size(); ++i) {
    EXPECT_TRUE(justified[i]) << "actor " << abandoned_scans[i].first << " abandoned against "
                              << abandoned_scans[i].second.score << " at position "
                              << abandoned_scans[i].second.source << " without a failing test";
  }
  const bool is_closeness = measure == Measure::kCloseness;
  const auto score_of = [&](DenseIndex i) {
    return is_closeness ? reference[i].closeness_stored : reference[i].harmonic;
  };

  std::vector<DenseIndex> sources;
  for (DenseIndex i = 0; i < t.actors.Count(); ++i) {
    if (t.actors.IdAt(i) >= 0) sources.push_back(i);
  }
  const RankingList best = ReferenceList(measure, t.actors, reference, k);
  EXPECT_EQ(run.list.size(), best.size());
  for (size_t i = 0; i < run.list.size() && i < best.size(); ++i) {
    EXPECT_EQ(run.list[i].id, best[i].id) << "rank " << i;
    EXPECT_EQ(run.list[i].score, best[i].score) << "rank " << i;
  }

  const auto events = EventsById(run.out, is_closeness ? "CC: " : "HC: ");
  EXPECT_EQ(events.size(), sources.size());
  const ScoredActor kth = run.list.empty() ? ScoredActor{0, 0.0} : run.list.back();
  size_t abandoned = 0;
  std::string expected_file;
  for (const DenseIndex i : sources) {
    const int32_t id = t.actors.IdAt(i);
    const auto it = events.find(id);
    if (it == events.end()) {
      ADD_FAILURE() << "no event for actor " << id;
      continue;
    }
    if (it->second.size() != 1) {
      ADD_FAILURE() << it->second.size() << " events for actor " << id;
      continue;
    }
    const std::string& event = it->second[0];
    if (event == "SKIPPED") {
      ++abandoned;
      EXPECT_EQ(run.list.size(), k);
      EXPECT_TRUE(RanksAfter(measure, ScoredActor{id, score_of(i)}, kth))
          << "abandoned actor " << id << " would have entered";
    } else {
      EXPECT_EQ(event, General(is_closeness ? ShownCloseness(score_of(i)) : score_of(i)))
          << "actor " << id;
    }
  }
  for (const ScoredActor& entry : run.list) {
    expected_file += std::to_string(entry.id) + "\t" + std::string(t.actors.Find(entry.id).name) +
                     "\t" + General(is_closeness ? ShownCloseness(entry.score) : entry.score) +
                     "\n";
  }
  EXPECT_EQ(run.result_file, expected_file);
  if (!is_closeness) {
    // Harmonic lines are written in the order of the insertions, and a k-th entry is published
    // only after the lines of its insertion: so replaying the completion lines printed before a
    // skip line gives a k-th entry that ranks no later than the one the skip was decided against.
    const auto ranks_after = [&](const ScoredActor& a, const ScoredActor& b) {
      return RanksAfter(measure, a, b);
    };
    RankingList replayed;  // best first, at most k
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '\t') continue;
      const int32_t id = std::stoi(line);
      const ScoredActor entry{id, score_of(*t.actors.IndexOf(id))};
      if (line.size() >= 8 && line.compare(line.size() - 8, 8, " SKIPPED") == 0) {
        const auto read = recorder.KthRead().find(id);
        if (read == recorder.KthRead().end() || replayed.size() < k) {
          ADD_FAILURE() << "skip of " << id << " not observed or before the list was full";
          continue;
        }
        // A reader may see a new k-th score before its position: kAfterEverySource, after every
        // actor.
        const DenseIndex at = read->second.source;
        const ScoredActor read_entry{
            at == kAfterEverySource ? std::numeric_limits<int32_t>::max() : t.actors.IdAt(at),
            read->second.score};
        EXPECT_FALSE(ranks_after(replayed.back(), read_entry))
            << "skip of " << id << " printed before the lines that justify it";
        continue;
      }
      replayed.insert(std::upper_bound(replayed.begin(), replayed.end(), entry,
                                       [&](const ScoredActor& a, const ScoredActor& b) {
                                         return ranks_after(b, a);
                                       }),
                      entry);
      if (replayed.size() > k) replayed.pop_back();
    }
  }
  return abandoned;
}

TEST(Rankings, AgreeWithTheReferenceOnRandomGraphs) {
  size_t abandoned[2] = {0, 0};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const GraphText g =
        RandomGraph(seed, 150 + 40 * static_cast<int>(seed), 120 + 20 * static_cast<int>(seed));
    LoadedTables t;
    LoadTables(t, g.actors, g.films, g.relations);
    const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
    for (const uint64_t k : {uint64_t{1}, uint64_t{5}, uint64_t{40}}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", k " + std::to_string(k));
      for (const bool one_pass : {false, true}) {
        SCOPED_TRACE(one_pass ? "one pass" : "a pass per ranking");
        abandoned[0] += ExpectAgreesWithReference(Measure::kCloseness, t, k, reference, one_pass);
        abandoned[1] += ExpectAgreesWithReference(Measure::kHarmonic, t, k, reference, one_pass);
      }
    }
  }
  // The graphs are meant to exercise pruning in both rankings.
  EXPECT_GT(abandoned[0], 0u);
  EXPECT_GT(abandoned[1], 0u);
}

TEST(Rankings, AgreeWithTheReferenceWhenWorkersRunManyBatches) {
  // Over 256 sources per worker (three workers): full batches, a partial last one, lanes dropped
  // mid-batch; with every width of lane masks.
  const GraphText g = RandomGraph(99, 2600, 1500);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
  for (const uint64_t k : {uint64_t{3}, uint64_t{100}}) {
    SCOPED_TRACE("k " + std::to_string(k));
    for (const bool one_pass : {false, true}) {
      for (const LaneWidth& lanes : kLaneWidths) {
        SCOPED_TRACE(std::string(one_pass ? "one pass, " : "a pass per ranking, ") + lanes.name);
        EXPECT_GT(
            ExpectAgreesWithReference(Measure::kCloseness, t, k, reference, one_pass, lanes, 3),
            0u);
        EXPECT_GT(
            ExpectAgreesWithReference(Measure::kHarmonic, t, k, reference, one_pass, lanes, 3), 0u);
      }
    }
  }
}

// Scans that walk long chains, where the landmark distances decide most of them: a path; a core
// with chains hanging off it (counted without walking them), one branching off another, and a
// separate path.
std::vector<GraphText> LongGraphs() {
  std::vector<GraphText> graphs(2);
  AppendChain(graphs[0], 0, 300, 0);
  graphs[1] = RandomGraph(7, 220, 160);
  const int32_t hub = IdOnLine(graphs[1].actors, 10);
  const int32_t other = IdOnLine(graphs[1].actors, 100);
  const int32_t branch = 10000 + 70;
  AppendChain(graphs[1], 10000, 150, 10000, &hub);
  AppendChain(graphs[1], 20000, 60, 20000, &other);
  AppendChain(graphs[1], 30000, 40, 30000, &branch);
  AppendChain(graphs[1], 40000, 80, 40000);
  // The chain off `other` enters by two films, one of them listed twice.
  graphs[1].films += "29999\tsecond way in\n";
  graphs[1].relations +=
      "29999\t" + std::to_string(other) + "\n29999\t20000\n20059\t" + std::to_string(other) + "\n";
  // Six more chains off one actor: scans count more hanging chains than they keep room for.
  for (int32_t c = 0; c < 6; ++c)
    AppendChain(graphs[1], 50000 + 100 * c, 33, 50000 + 100 * c, &other);
  return graphs;
}

TEST(Rankings, AgreeWithTheReferenceOnLongGraphs) {
  const std::vector<GraphText> graphs = LongGraphs();
  for (size_t i = 0; i < graphs.size(); ++i) {
    LoadedTables t;
    LoadTables(t, graphs[i].actors, graphs[i].films, graphs[i].relations);
    const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
    for (const uint64_t k : {uint64_t{1}, uint64_t{5}, uint64_t{40}}) {
      SCOPED_TRACE("graph " + std::to_string(i) + ", k " + std::to_string(k));
      for (const bool one_pass : {false, true}) {
        for (const LaneWidth& lanes : kLaneWidths) {
          SCOPED_TRACE(std::string(one_pass ? "one pass, " : "a pass per ranking, ") + lanes.name);
          EXPECT_GT(
              ExpectAgreesWithReference(Measure::kCloseness, t, k, reference, one_pass, lanes), 0u);
          EXPECT_GT(ExpectAgreesWithReference(Measure::kHarmonic, t, k, reference, one_pass, lanes),
                    0u);
        }
      }
    }
  }
}

// A graph of small components: `count` films with casts of 1 to 6 actors of their own, every
// fourth one chained to the film before by one shared actor, then `isolated` actors in no film.
// Ids start at `first_id`; films at `first_film`.
GraphText SmallComponents(uint32_t seed, int count, int isolated, int32_t first_id,
                          int32_t first_film) {
  std::mt19937 random(seed);
  GraphText g;
  int32_t next_id = first_id;
  int32_t last_of_previous = -1;
  const auto add_actor = [&] {
    g.actors += std::to_string(next_id) + "	s" + std::to_string(next_id) + "\n";
    return next_id++;
  };
  for (int f = 0; f < count; ++f) {
    const int32_t film = first_film + f;
    g.films += std::to_string(film) + "\tsmall film " + std::to_string(film) + "\n";
    const int cast = 1 + static_cast<int>(random() % 6);
    if (f % 4 == 3 && last_of_previous >= 0) {
      g.relations += std::to_string(film) + "\t" + std::to_string(last_of_previous) + "\n";
    }
    for (int c = 0; c < cast; ++c) {
      last_of_previous = add_actor();
      g.relations += std::to_string(film) + "\t" + std::to_string(last_of_previous) + "\n";
    }
  }
  for (int i = 0; i < isolated; ++i) add_actor();
  return g;
}

// A cycle of `length` actors from `first_id`: film i joins actor i and actor i + 1, the last film
// the last actor and the first.
void AppendCycle(GraphText& g, int32_t first_id, int length, int32_t first_film) {
  for (int i = 0; i < length; ++i) {
    const int32_t id = first_id + i;
    const int32_t film = first_film + i;
    const int32_t next = first_id + (i + 1) % length;
    g.actors += std::to_string(id) + "\tr" + std::to_string(id) + "\n";
    g.films += std::to_string(film) + "\tcycle film " + std::to_string(film) + "\n";
    g.relations += std::to_string(film) + "\t" + std::to_string(id) + "\n" + std::to_string(film) +
                   "\t" + std::to_string(next) + "\n";
  }
}

// Graphs whose scans share no step with one another, which the scans run one by one instead of in
// lanes: many small components with isolated actors; isolated actors alone; a long cycle; and all
// of them beside a random core, where scans in lanes and scans on their own mix in one worker.
std::vector<GraphText> SmallAndThinGraphs() {
  std::vector<GraphText> graphs(4);
  graphs[0] = SmallComponents(3, 900, 120, 0, 0);
  graphs[1] = SmallComponents(4, 0, 500, 0, 0);
  AppendCycle(graphs[2], 0, 700, 0);
  graphs[3] = RandomGraph(11, 400, 300);
  const GraphText small = SmallComponents(5, 600, 80, 100000, 100000);
  graphs[3].actors += small.actors;
  graphs[3].films += small.films;
  graphs[3].relations += small.relations;
  AppendCycle(graphs[3], 200000, 500, 200000);
  AppendChain(graphs[3], 300000, 90, 300000);
  // Small components at the lowest ids, so that every worker starts with them, then the largest
  // component scanned on the tables' graph (one film of 64), one just larger (65), a component of
  // two actors whose search walks too many films to be scanned there, and a cycle.
  graphs.push_back(SmallComponents(6, 200, 30, 0, 0));
  GraphText& mixed = graphs.back();
  for (const int cast : {64, 65}) {
    const int32_t film = 9000 + cast;
    mixed.films += std::to_string(film) + "\tcast of " + std::to_string(cast) + "\n";
    for (int32_t id = 1000 * cast; id < 1000 * cast + cast; ++id) {
      mixed.actors += std::to_string(id) + "\tc" + std::to_string(id) + "\n";
      mixed.relations += std::to_string(film) + "\t" + std::to_string(id) + "\n";
    }
  }
  mixed.actors += "70000\tpair one\n70001\tpair two\n";
  for (int32_t film = 80000; film < 85000; ++film) {
    mixed.films += std::to_string(film) + "\tpair film\n";
    mixed.relations += std::to_string(film) + "\t70000\n" + std::to_string(film) + "\t70001\n";
  }
  AppendCycle(mixed, 100000, 300, 100000);
  return graphs;
}

TEST(Rankings, AgreeWithTheReferenceOnSmallAndThinComponents) {
  // Each graph with every scan in the kernel, and in the program's way (kTablesFirst); each also
  // with a k larger than the number of actors, where the lists never fill.
  const std::vector<GraphText> graphs = SmallAndThinGraphs();
  for (size_t i = 0; i < graphs.size(); ++i) {
    LoadedTables t;
    LoadTables(t, graphs[i].actors, graphs[i].films, graphs[i].relations);
    const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
    for (const uint64_t k : {uint64_t{1}, uint64_t{5}, uint64_t{100}, t.actors.Count() + 10}) {
      SCOPED_TRACE("graph " + std::to_string(i) + ", k " + std::to_string(k));
      for (const bool one_pass : {false, true}) {
        for (const LaneWidth& lanes :
             {kLaneWidths[0], kLaneWidths[1], kLaneWidths[2], kTablesFirst}) {
          SCOPED_TRACE(std::string(one_pass ? "one pass, " : "a pass per ranking, ") + lanes.name);
          ExpectAgreesWithReference(Measure::kCloseness, t, k, reference, one_pass, lanes);
          ExpectAgreesWithReference(Measure::kHarmonic, t, k, reference, one_pass, lanes);
        }
      }
    }
  }
}

// Checks every abandoned scan of a ranking: the actor's score (the reference's) ranks after the
// k-th entry it was tested against, so that it could not have entered the list. Called on the
// workers' threads.
class SoundAbandons {
 public:
  SoundAbandons(const ActorTable& actors, const std::vector<ReferenceScore>& reference)
      : actors_(actors), reference_(reference) {}
  void Abandoned(Measure measure, DenseIndex at, const KthEntry& kth_read) {
    const int32_t id = actors_.IdAt(at);
    const bool is_closeness = measure == Measure::kCloseness;
    const double score = is_closeness ? reference_[at].closeness_stored : reference_[at].harmonic;
    std::lock_guard<std::mutex> hold(mutex_);
    abandoned_[MeasureIndex(measure)].push_back(id);
    EXPECT_TRUE(RanksAfterKth(measure, score, at, kth_read))
        << (is_closeness ? "closeness" : "harmonic") << " scan of actor " << id << " (score "
        << score << ") abandoned against " << kth_read.score << " at position " << kth_read.source;
  }
  // The ids of the actors whose scans were abandoned, per measure, in no particular order.
  const std::array<std::vector<int32_t>, 2>& AbandonedIds() const { return abandoned_; }

 private:
  const ActorTable& actors_;
  const std::vector<ReferenceScore>& reference_;
  std::mutex mutex_;
  std::array<std::vector<int32_t>, 2> abandoned_;
};

// The events of one worker in one measure, told to SoundAbandons.
class SoundEvents final : public ScanEvents {
 public:
  SoundEvents(Measure measure, SoundAbandons& sound) : measure_(measure), sound_(sound) {}
  void Abandoned(DenseIndex source, const KthEntry& kth_read, uint64_t) override {
    sound_.Abandoned(measure_, source, kth_read);
  }
  void Completed(DenseIndex, double) override {}
  void ShutOut(uint64_t) override {}
  void Inserting(uint64_t) override {}
  void Inserted() override {}

 private:
  const Measure measure_;
  SoundAbandons& sound_;
};

// The measures a pass ranks: each alone, or both in one pass.
struct MeasureSet {
  const char* name;
  std::vector<Measure> ranked;
};
const MeasureSet kMeasureSets[] = {{"closeness", {Measure::kCloseness}},
                                   {"harmonic", {Measure::kHarmonic}},
                                   {"both", {Measure::kCloseness, Measure::kHarmonic}}};
const MeasureSet& kBothMeasures = kMeasureSets[2];

struct CheckedRun {
  std::array<ScanTally, 2> tallies;               // closeness, harmonic
  std::array<std::vector<int32_t>, 2> abandoned;  // the ids whose scans were abandoned
};

// Ranks `measures` as `plan` says and expects every list to be the reference's, ids and scores,
// and every abandoned scan to be sound (SoundAbandons).
CheckedRun RankAndCheck(const LoadedTables& t, uint64_t k,
                        const std::vector<ReferenceScore>& reference, const MeasureSet& measures,
                        const LaneWidth& lanes = kTablesFirst, int32_t workers = WORKER_COUNT,
                        bool component_bounds = true) {
  SoundAbandons sound(t.actors, reference);
  ScanGraphOnDemand graph(GraphOf(t.actors, t.films), static_cast<unsigned>(workers));
  if (!lanes.tables_first) graph.Get();
  PassPlan pass = TestPassPlan(t, k, lanes, workers, component_bounds);
  std::array<std::vector<std::unique_ptr<SoundEvents>>, 2> events;
  for (size_t m = 0; m < 2; ++m) {
    const Measure measure = m == 0 ? Measure::kCloseness : Measure::kHarmonic;
    pass.ranks[m] =
        std::find(measures.ranked.begin(), measures.ranked.end(), measure) != measures.ranked.end();
    for (int32_t w = 0; w < workers; ++w)
      events[m].push_back(std::make_unique<SoundEvents>(measure, sound));
    pass.events[m] = [&events, m](unsigned w) -> ScanEvents* { return events[m][w].get(); };
  }
  PassResult result = RunPass(graph, t.actors, pass);
  CheckedRun run;
  run.tallies = result.tallies;
  const std::array<RankingList, 2>& lists = result.best;
  for (const Measure measure : measures.ranked) {
    const RankingList expected = ReferenceList(measure, t.actors, reference, k);
    const RankingList& list = lists[MeasureIndex(measure)];
    EXPECT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size() && i < expected.size(); ++i) {
      EXPECT_EQ(list[i].id, expected[i].id) << "rank " << i;
      EXPECT_EQ(list[i].score, expected[i].score) << "rank " << i;
    }
  }
  run.abandoned = sound.AbandonedIds();
  return run;
}

TEST(Rankings, AgreeWithTheReferenceOnTheWikipediaData) {
  const fs::path dir = SHARED_DATA_DIR;
  if (!fs::exists(dir / "Attori.txt")) GTEST_SKIP() << "data set not found at " << dir;
  LoadedTables t;
  LoadTables(t, ReadFile(dir / "Attori.txt"), ReadFile(dir / "FilmFiltrati.txt"),
             ReadFile(dir / "Relazioni.txt"));
  EXPECT_EQ(t.output, "");
  const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
  // As the program ranks: both measures in one pass.
  EXPECT_GT(ExpectAgreesWithReference(Measure::kCloseness, t, TOP_K, reference, true), 0u);
  EXPECT_GT(ExpectAgreesWithReference(Measure::kHarmonic, t, TOP_K, reference, true), 0u);
  // And with bounds within the component.
  const CheckedRun bounded = RankAndCheck(t, TOP_K, reference, kBothMeasures);
  EXPECT_GT(bounded.tallies[0].abandoned, 0u);
  EXPECT_GT(bounded.tallies[1].abandoned, 0u);
}

// Appends to `g` a connected component of `size` new actors with ids from `first_id`: a chain
// through all of them, and as many films again of 3 to 6 of them drawn at random; films with ids
// from `first_film`.
void AppendCluster(GraphText& g, uint32_t seed, int32_t first_id, int size, int32_t first_film) {
  AppendChain(g, first_id, size, first_film);
  std::mt19937 random(seed);
  for (int f = 0; f < size; ++f) {
    const int32_t film = first_film + size + f;
    g.films += std::to_string(film) + "\tcluster film " + std::to_string(film) + "\n";
    const int cast = 3 + static_cast<int>(random() % 4);
    for (int c = 0; c < cast; ++c) {
      const int32_t who = first_id + static_cast<int32_t>(random() % static_cast<uint32_t>(size));
      g.relations += std::to_string(film) + "\t" + std::to_string(who) + "\n";
    }
  }
}

// With bounds within the component, every list is the reference's, for each measure alone and
// both in one pass, at k = 1, 7, 100 and k = N (every actor), on the graphs of the tests above,
// with every width of lane masks and in the program's way; and every scan abandoned ranks after
// the k-th entry it was tested against.
TEST(ComponentBounds, KeepTheReferenceListsOnEveryGraph) {
  std::vector<std::pair<std::string, GraphText>> graphs;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    graphs.emplace_back(
        "random graph " + std::to_string(seed),
        RandomGraph(seed, 150 + 40 * static_cast<int>(seed), 120 + 20 * static_cast<int>(seed)));
  }
  graphs.emplace_back("many batches", RandomGraph(99, 2600, 1500));
  for (GraphText& g : LongGraphs()) graphs.emplace_back("long graph", std::move(g));
  for (GraphText& g : SmallAndThinGraphs()) graphs.emplace_back("small components", std::move(g));
  graphs.emplace_back("ring", Ring());
  graphs.emplace_back("star", Star());
  GraphText components = RandomGraph(21, 600, 400);
  for (int c = 0; c < 4; ++c)
    AppendCluster(components, 30 + c, 100000 * (c + 1), 40 + 50 * c, 100000 * (c + 1));
  graphs.emplace_back("a core and mid-sized components", std::move(components));
  size_t abandoned[2] = {0, 0};
  for (const auto& [name, g] : graphs) {
    LoadedTables t;
    LoadTables(t, g.actors, g.films, g.relations);
    const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
    for (const uint64_t k : {uint64_t{1}, uint64_t{7}, uint64_t{100}, uint64_t{t.actors.Count()}}) {
      for (const auto& measures : kMeasureSets) {
        for (const LaneWidth& lanes :
             {kLaneWidths[0], kLaneWidths[1], kLaneWidths[2], kTablesFirst}) {
          SCOPED_TRACE(name + ", k " + std::to_string(k) + ", " + measures.name + ", " +
                       lanes.name);
          const CheckedRun run = RankAndCheck(t, k, reference, measures, lanes);
          abandoned[0] += run.tallies[0].abandoned;
          abandoned[1] += run.tallies[1].abandoned;
        }
      }
    }
  }
  EXPECT_GT(abandoned[0], 0u);
  EXPECT_GT(abandoned[1], 0u);
}

// A core and mid-sized components beside it, whose actors score far behind the core's. The plain
// scan's closeness bound divides as if a scan could reach every actor, so that here it abandons
// none, and its harmonic bounds count every actor outside the scan's component; the
// bounds within the component abandon every scan of the mid-sized components, and far more in
// all, and no list changes. One worker, so that the runs are repeatable.
TEST(ComponentBounds, AbandonTheScansOfMidSizedComponents) {
  GraphText g = RandomGraph(21, 1500, 1000);
  const int32_t first_cluster_id = 100000;
  for (int c = 0; c < 5; ++c)
    AppendCluster(g, 40 + c, first_cluster_id * (c + 1), 100 + 40 * c, first_cluster_id * (c + 1));
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
  for (const auto& measures : kMeasureSets) {
    SCOPED_TRACE(measures.name);
    const CheckedRun plain = RankAndCheck(t, 7, reference, measures, kTablesFirst, 1, false);
    const CheckedRun bounded = RankAndCheck(t, 7, reference, measures, kTablesFirst, 1, true);
    for (const Measure measure : measures.ranked) {
      const size_t m = MeasureIndex(measure);
      size_t clusters_bounded = 0;
      for (const int32_t id : bounded.abandoned[m])
        clusters_bounded += id >= first_cluster_id ? 1 : 0;
      EXPECT_EQ(clusters_bounded, static_cast<size_t>(100 + 140 + 180 + 220 + 260));
      EXPECT_GT(bounded.tallies[m].abandoned, plain.tallies[m].abandoned);
      EXPECT_LT(bounded.tallies[m].completed, plain.tallies[m].completed);
    }
  }
}

// The decisions at a bound exactly equal to the k-th score, for a source before and after the
// k-th entry's actor (positions 4 and 6 around 5), and just off it either way, where the source
// does not matter. The lanes are of a triangle: a source whose two co-actors are at distance 1,
// before its first step, after it (n = 2 at the next distance) and at its end (n = 0). The
// triangle is the whole graph (N = 3), or one component of N = 1000 actors with bounds within the
// component, which do not count the others.
TEST(LaneDecisions, AnEqualBoundAbandonsOnlyASourceAfterTheKthEntry) {
  // The plain bounds: closeness (S_f - e) / (N - 1) = 1 / 2 at every test; harmonic h_f = 2 at
  // the step and at the end, and before the start 2 grown by the rounding margin. Within the
  // component, closeness is the final score (N - 1) * 2 / 4; harmonic is h_f at the end, and 2
  // grown by the margin before, since the plain bound at an entry counts the actors outside.
  struct Bounds {
    const char* what;
    uint64_t actor_count;
    bool component_bounds;
    double closeness;       // at every test
    double harmonic_step;   // after the first step
    double harmonic_end;    // at the end
    double harmonic_start;  // before the start
  };
  const double grow_3 = ConstantsFor(3).harmonic_grow;
  const double grow_1000 = ConstantsFor(1000).harmonic_grow;
  const Bounds settings[] = {
      {"plain", 3, false, 0.5, 2.0, 2.0, 2.0 * grow_3},
      {"within the component", 3, true, 1.0, 2.0, 2.0, 2.0 * grow_3},
      {"within a component of 3 among 1000", 1000, true, 499.5, 2.0 * grow_1000, 2.0,
       2.0 * grow_1000},
  };
  for (const Bounds& bounds : settings) {
    SCOPED_TRACE(bounds.what);
    const Constants c = ConstantsFor(bounds.actor_count, bounds.component_bounds);
    const Lane unstarted{0, 0, 0, 1, 0, 1, 3, 0.0, 0.0, {}};
    const Lane ended{0, 0, 1, 3, 2, 2, 3, 2.0, 0.0, {}};
    const ReachCap cap{2, 0, 0};
    struct Check {
      const char* what;
      Measure measure;
      std::function<bool(double threshold)> abandons;
      double bound;
    };
    const Check checks[] = {
        {"closeness before the start", Measure::kCloseness,
         [&](double kth) { return ClosenessBeforeStart(unstarted, cap, kth, c).abandon; },
         bounds.closeness},
        {"closeness after a step", Measure::kCloseness,
         [&](double kth) { return ClosenessDecision(unstarted, 2, kth, c).abandon; },
         bounds.closeness},
        {"closeness at the end", Measure::kCloseness,
         [&](double kth) { return ClosenessDecision(ended, 0, kth, c).abandon; }, bounds.closeness},
        {"harmonic before the start", Measure::kHarmonic,
         [&](double kth) { return HarmonicBeforeStart(unstarted, cap, kth, c).abandon; },
         bounds.harmonic_start},
        {"harmonic after a step", Measure::kHarmonic,
         [&](double kth) {
           double next_prefix = -1.0;
           return HarmonicDecision(unstarted, 2, kth, c, next_prefix).abandon;
         },
         bounds.harmonic_step},
        {"harmonic at the end", Measure::kHarmonic,
         [&](double kth) {
           double next_prefix = -1.0;
           return HarmonicDecision(ended, 0, kth, c, next_prefix).abandon;
         },
         bounds.harmonic_end},
    };
    for (const Check& test : checks) {
      SCOPED_TRACE(test.what);
      const bool closeness = test.measure == Measure::kCloseness;
      // A k-th score the bound beats, and one it is worse than.
      const double beaten = closeness ? test.bound * 1.25 : test.bound * 0.75;
      const double better = closeness ? test.bound * 0.75 : test.bound * 1.25;
      for (const DenseIndex source : {DenseIndex{4}, DenseIndex{6}}) {
        SCOPED_TRACE("source " + std::to_string(source));
        const auto abandons = [&](double kth_score) {
          return test.abandons(AbandonThreshold(test.measure, KthEntry{kth_score, 5}, source));
        };
        EXPECT_EQ(abandons(test.bound), source > 5);
        EXPECT_TRUE(abandons(better));
        EXPECT_FALSE(abandons(beaten));
        // While the list is not full nothing is abandoned.
        EXPECT_FALSE(test.abandons(AbandonThreshold(
            test.measure, KthEntry{closeness ? kInf : -kInf, kAfterEverySource}, source)));
      }
    }
  }
}

// The plain scan's rule, which the reference applies: a bound equal to the k-th score abandons
// the scan only of a source after the k-th entry's actor; so the scan of an actor tied with the
// k-th entry goes to its end when its id is lower.
TEST(Reference, PlainScanAbandonsAtAnEqualScoreOnlyAfterTheKthEntry) {
  // A path 0 - 1 - 2: both ends have the stored closeness 2 * 3 / 4 = 1.5 and the harmonic score
  // 1 + 1 / 2 = 1.5.
  LoadedTables t;
  LoadTables(t, "0\ta\n1\tb\n2\tc\n", "1\tf\n2\tg\n", "1\t0\n1\t1\n2\t1\n2\t2\n");
  const GraphView graph = GraphOf(t.actors, t.films);
  const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
  ASSERT_EQ(reference[0].closeness_stored, reference[2].closeness_stored);
  ASSERT_EQ(reference[0].harmonic, 1.5);
  // Closeness bounds stay below the score, so an equal score never abandons the closeness scan.
  EXPECT_FALSE(
      PlainScanAbandons(Measure::kCloseness, graph, 2, KthEntry{reference[0].closeness_stored, 0}));
  EXPECT_TRUE(PlainScanAbandons(Measure::kHarmonic, graph, 2, KthEntry{1.5, 0}));
  EXPECT_FALSE(PlainScanAbandons(Measure::kHarmonic, graph, 0, KthEntry{1.5, 2}));
  EXPECT_TRUE(PlainScanAbandons(Measure::kHarmonic, graph, 0, KthEntry{1.75, 2}));
}

TEST(RankingTable, PrintsBothListsSideBySide) {
  LoadedTables t;
  LoadTables(t, "1\tAbc Def\n2\tGhi\n3\tA name that is longer than 25 bytes\n4\tJos\xc3\xa9\n", "",
             "");
  std::string printed;
  Console out(&printed);
  PrintRankingTable(t.actors, {{1, 0.4}, {3, kInf}, {4, 1.0 / 1.5e6}},
                    {{2, 123.456789}, {4, 0.0}, {3, 1234567.0}}, out);
  const std::string header = "\n" + std::string(16, ' ') + "CLOSENESS CENTRALITY" +
                             std::string(25, ' ') + "HARMONIC CENTRALITY\n";
  const std::string row1 = std::string(18, ' ') + "Abc Def :" + std::string(6, ' ') + "2.5" +
                           std::string(30, ' ') + "Ghi :" + std::string(2, ' ') + "123.457\n";
  const std::string row2 = "A name that is longer than 25 bytes : " + std::string(7, ' ') + "0" +
                           std::string(8 + 20, ' ') + "Jos\xc3\xa9 : " + std::string(7, ' ') +
                           "0\n";
  const std::string row3 = std::string(20, ' ') + "Jos\xc3\xa9 :  1.5e+06" + std::string(8, ' ') +
                           "A name that is longer than 25 bytes : 1.23457e+06\n";
  EXPECT_EQ(printed, header + row1 + row2 + row3);
  EXPECT_EQ(header.size(), 82u);
  EXPECT_EQ(row1.size(), 81u);
}

TEST(HeldText, PiecesComeOutInTheirOrderAsTheLinesWrittenAtOnce) {
  // Two workers' lines, held as records and written in the order of their keys (at one key the
  // first worker's first), across batches of writes: the same text as the lines written as they
  // are decided, in that order.
  LoadedTables t;
  LoadTables(t, "1\tOne\n2\tTwo\n-3\tMinus three\n40\t\n", "", "");
  std::vector<HeldLines> held(2);
  std::string expected;
  const double scores[] = {kSkipped, 0.0, 1.5, 1e-7, 123456789.0, kSkipped, 2.0 / 3.0};
  size_t line = 0;
  for (uint64_t key = 0; key < 100000; ++key) {
    for (size_t worker = 0; worker < 2; ++worker) {
      for (uint64_t n = (key + worker) % (3 + worker); n > 0; --n, ++line) {
        const auto source = static_cast<DenseIndex>(line % 4);
        const double score = scores[line % 7];
        held[worker].Append(key, source, score);
        AppendProgressLines(expected, Measure::kHarmonic, t.actors, source, score);
      }
    }
  }
  ASSERT_GT(expected.size(), size_t{3} << 20);
  for (const char* lines :
       {"40 \n\tHC: 1.5\n", "-3 Minus three SKIPPED\n", "1 One\n\tHC: 0.666667\n"})
    ASSERT_NE(expected.find(lines), std::string::npos) << lines;
  std::string printed;
  Console out(&printed);
  HeldLines::InOrder(held, Measure::kHarmonic, t.actors).WriteTo(out);
  EXPECT_TRUE(printed == expected);
}

TEST(RankingTable, RowsStopAtTheShorterListAndAtOneHundred) {
  std::string actors;
  RankingList many;
  for (int i = 0; i < 150; ++i) {
    actors += std::to_string(i) + "\tn" + std::to_string(i) + "\n";
    many.push_back({i, 1.0});
  }
  LoadedTables t;
  LoadTables(t, actors, "", "");
  const auto rows = [&](const RankingList& c, const RankingList& h) {
    std::string printed;
    Console out(&printed);
    PrintRankingTable(t.actors, c, h, out);
    return std::count(printed.begin(), printed.end(), '\n') - 2;
  };
  EXPECT_EQ(rows(many, many), 100);
  EXPECT_EQ(rows(RankingList(many.begin(), many.begin() + 7), many), 7);
  EXPECT_EQ(rows({}, {}), 0);
}

}  // namespace

namespace {

double AddByLoop(double sum, double term, uint64_t times) {
  for (uint64_t i = 0; i < times; ++i) sum = term + sum;
  return sum;
}

// The jumps as they were taken with the C library's binade functions, before they were read from
// the bits.
double AddByLibmJumps(double sum, double term, uint64_t times) {
  while (times > kFewSteps) {
    const double first = term + sum;
    if (--times == 0) return first;
    const double second = term + first;
    --times;
    const int exponent = std::ilogb(second);
    if (sum > 0 && std::isnormal(sum) && std::ilogb(sum) == exponent &&
        std::ilogb(first) == exponent && first - sum == second - first) {
      const double ulp = std::ldexp(1.0, exponent - 52);
      const auto step = static_cast<uint64_t>((second - first) / ulp);
      if (step == 0) return second;
      const auto room = static_cast<uint64_t>((std::ldexp(1.0, exponent + 1) - second) / ulp);
      const uint64_t jump = std::min<uint64_t>(times, (room - 1) / step);
      sum = second + static_cast<double>(jump * step) * ulp;
      times -= jump;
    } else {
      sum = second;
    }
  }
  return AddByLoop(sum, term, times);
}

}  // namespace

// Edge values and many random ones, the sums drawn over every binade (subnormal ones, zero and
// the top binade included) and the terms from tiny to larger than the sum, ties (terms of an odd
// number of half-ulps) among them: the same bits as the loop of additions, and for counts too
// large for that loop, as the jumps taken with the C library's functions (whose top binade,
// where 2^(e+1) overflows, is left out).
TEST(Scores, AddRepeatedFromTheBitsGivesTheLoopsBits) {
  std::mt19937_64 random(29);
  const auto any_double = [&](int lowest, int highest) {
    const int exponent =
        lowest + static_cast<int>(random() % static_cast<uint64_t>(highest - lowest + 1));
    const double fraction = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
    return std::ldexp(fraction, exponent);
  };
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double sum, term;
    uint64_t times;
  };
  std::vector<Case> cases = {
      {0.0, tiny, 1000},
      {tiny, tiny, 1000},
      {0x1p-1022, tiny, 5000},
      {0x1p-1022 - tiny, tiny, 20},
      {max / 2, max / 1e10, 5000},
      {0x1p1023, 0x1p970, 100000},
      {max - 0x1p970, 0x1p970, 30},
      {1.0, 0x1p-53, 100},
      {1.0 + 0x1p-52, 0x1p-53, 100},
      {1.0, 0x1p-53 * 3, 1000},
      {1.0, 1.0, 5000},
      {0x1p52, 0.5, 64},
  };
  for (int i = 0; i < 20000; ++i) {
    const double sum = i % 10 == 0 ? 0.0 : any_double(-1074, 1023);
    const int sum_exponent = sum == 0.0 ? -1074 : std::ilogb(sum);
    const double term = i % 7 == 0 ? std::ldexp(static_cast<double>(1 + 2 * (random() % 8)),
                                                std::max(-1074, sum_exponent - 53))  // a tie
                                   : any_double(std::max(-1074, sum_exponent - 60),
                                                std::min(1023, sum_exponent + 2));
    cases.push_back({sum, term, random() % 3000});
  }
  for (const Case& c : cases) {
    ASSERT_EQ(std::bit_cast<uint64_t>(AddRepeatedMany(c.sum, c.term, c.times)),
              std::bit_cast<uint64_t>(AddByLoop(c.sum, c.term, c.times)))
        << std::hexfloat << c.sum << " + " << c.term << " x " << c.times;
  }
  for (int i = 0; i < 20000; ++i) {
    const double sum = i % 10 == 0 ? 0.0 : any_double(-1074, 1021);
    // Normal terms, since from a subnormal sum subnormal terms take up to 2^52 plain additions
    // to reach the normal binades; and small enough that no sum reaches the infinity, which
    // neither jumps over.
    const double term = any_double(-1022, 900);
    const uint64_t times = random() >> (random() % 64);
    ASSERT_EQ(std::bit_cast<uint64_t>(AddRepeatedMany(sum, term, times)),
              std::bit_cast<uint64_t>(AddByLibmJumps(sum, term, times)))
        << std::hexfloat << sum << " + " << term << " x " << times;
  }
}

// The harmonic score adds 1/d once per actor; the jump over equal steps must give the same bits
// as the loop, across binades, for inexact terms, and for terms that are exact ties (an odd number
// of half-ulps of the sum), which round to even.
TEST(Scores, AddRepeatedGivesTheBitsOfTheLoop) {
  const double two52 = 4503599627370496.0;  // ulp 1 in [2^52, 2^53)
  struct Case {
    double sum, term;
    uint64_t times;
  };
  std::vector<Case> cases = {
      {0.0, 1.0, 299},
      {0.0, 0.5, 100000},
      {0.0, 1.0 / 3, 250000},
      {10.0, 1.0 / 7, 123457},
      {two52, 0.5, 1000},
      {two52 + 1, 0.5, 1001},
      {two52, 1.5, 777},
      {two52 + 1, 2.5, 999},
      {two52 - 8, 1.5, 50},
      {1e15, 1.0 / 3, 100000},
      {two52 * 2 - 64, 3.5, 40},
      {123.25, 1e-17, 1000},
      // Up to the top of a binade and over it, where the spacing doubles.
      {two52 * 2 - 5, 1.0, 10},
      {two52 * 2 - 7, 0.75, 20},
      {1.0 - 1.0 / 1024, 1.0 / 4096, 10000},
      {2.0 - 1.0 / 3, 1.0 / 3, 50},
  };
  std::mt19937_64 random(7);
  for (int i = 0; i < 200; ++i) {
    const double sum =
        std::ldexp(static_cast<double>(random() % 1000), static_cast<int>(random() % 60));
    const double term = 1.0 / static_cast<double>(1 + random() % 50);
    cases.push_back({i % 3 == 0 ? 0.0 : sum, term, random() % 20000});
  }
  for (const Case& c : cases) {
    const double expected = AddByLoop(c.sum, c.term, c.times);
    EXPECT_EQ(AddRepeated(c.sum, c.term, c.times), expected)
        << c.sum << " + " << c.term << " x " << c.times;
  }
}
