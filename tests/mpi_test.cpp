// The merge of the ranks' best scores, called directly; then actor-centrality-mpi under mpirun on
// this machine (ranks oversubscribed on the loopback): for 1 to 4 ranks both result files are
// byte for byte the single-process program's and the serial reference's, rank 0 prints what the
// program prints, every source has exactly one progress event across the ranks and every skip is
// justified; a rank that dies or cannot read its input fails the run and leaves the previous
// result files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "distributed_ranking.h"
#include "reference.h"
#include "results.h"
#include "test_support.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tool_test::ReadFile;
using tool_test::WriteFile;

const std::string kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?\n\n";
const std::string kTableHeader = "\n                CLOSENESS CENTRALITY";

constexpr double kInf = std::numeric_limits<double>::infinity();

// Contributions of k = 4 entries (a score and an id each): a closeness half, a harmonic half and
// the done flag. Each case's lists fill one half while the next case's fill the other, so that a
// merge reaching across the halves shows; each case is merged both ways round, since the
// reduction may combine the ranks' contributions in any order.
TEST(MergeBestScores, KeepsTheBestKOfEachHalfInTheListsOrderAndThePaddingLast) {
  struct Case {
    const char* what;
    std::vector<double> a;  // k entries (score, id), then the flag
    std::vector<double> b;
    std::vector<double> merged;
  };
  const Case cases[] = {
      {"interleaved full lists",
       {1, 10, 3, 11, 5, 12, 7, 13, 0},
       {2, 20, 4, 21, 6, 22, 8, 23, 0},
       {1, 10, 2, 20, 3, 11, 4, 21, 0}},
      {"one list better throughout",
       {1, 1, 2, 2, 3, 3, 4, 4, 1},
       {5, 5, 6, 6, 7, 7, 8, 8, 1},
       {1, 1, 2, 2, 3, 3, 4, 4, 1}},
      {"equal scores across and within the lists by id, lower first",
       {1, 9, 2, 3, 2, 8, 9, 1, 1},
       {2, 1, 2, 5, 3, 0, 3, 2, 0},
       {1, 9, 2, 1, 2, 3, 2, 5, 0}},
      {"two lists not full fill the merged one",
       {2, 1, 4, 2, kInf, kInf, kInf, kInf, 0},
       {1, 3, 3, 4, kInf, kInf, kInf, kInf, 1},
       {1, 3, 2, 1, 3, 4, 4, 2, 0}},
      {"too few entries in all: the k-th stays padding",
       {5, 1, kInf, kInf, kInf, kInf, kInf, kInf, 0},
       {1, 2, 7, 3, kInf, kInf, kInf, kInf, 0},
       {1, 2, 5, 1, 7, 3, kInf, kInf, 0}},
      {"an empty list",
       {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, 1},
       {1, 1, 2, 2, 3, 3, 4, 4, 1},
       {1, 1, 2, 2, 3, 3, 4, 4, 1}},
      {"negated harmonic scores",
       {-9, 4, -3, 7, kInf, kInf, kInf, kInf, 1},
       {-7, 1, -3, 2, -1, 3, kInf, kInf, 1},
       {-9, 4, -7, 1, -3, 2, -3, 7, 1}},
      {"closeness scores of +inf before the padding",
       {1, 1, kInf, 3, kInf, kInf, kInf, kInf, 0},
       {kInf, 2, kInf, kInf, kInf, kInf, kInf, kInf, 0},
       {1, 1, kInf, 2, kInf, 3, kInf, kInf, 0}},
  };
  const size_t count = std::size(cases);
  for (size_t n = 0; n < count; ++n) {
    for (const bool first_half : {true, false}) {
      const Case& c = cases[n];
      const Case& other = cases[(n + 1) % count];
      SCOPED_TRACE(std::string(c.what) + (first_half ? " (closeness half)" : " (harmonic half)"));
      // The contribution with `c`'s scores in its half, `other`'s in the other half, `c`'s flag.
      const auto layout = [&](const std::vector<double>& mine, const std::vector<double>& theirs) {
        const std::vector<double>& closeness = first_half ? mine : theirs;
        const std::vector<double>& harmonic = first_half ? theirs : mine;
        std::vector<double> contribution(closeness.begin(), closeness.end() - 1);
        contribution.insert(contribution.end(), harmonic.begin(), harmonic.end() - 1);
        contribution.push_back(mine.back());
        return contribution;
      };
      const std::vector<double> a = layout(c.a, other.a);
      const std::vector<double> b = layout(c.b, other.b);
      const std::vector<double> merged = layout(c.merged, other.merged);
      std::vector<double> into = b;
      MergeBestScores(a, into);
      EXPECT_EQ(into, merged);
      into = a;
      MergeBestScores(b, into);
      EXPECT_EQ(into, merged);
    }
  }
}

// This machine's name, as the ranks name their host.
std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

#define SKIP_WITHOUT_MPIRUN()                               \
  if (!fs::exists(MPIEXEC_PATH))                            \
  GTEST_SKIP() << "mpirun not found at " MPIEXEC_PATH       \
                  " (tools/install-build-deps.sh installs " \
                  "openmpi-bin)"

// A tree root/{data/data_actor_graph, run/data, run/visualization} holding one graph; the
// programs run in run/.
class RunTree {
 public:
  explicit RunTree(const GraphText& g) {
    WriteFile(root() / "data/data_actor_graph/Attori.txt", g.actors);
    WriteFile(root() / "data/data_actor_graph/FilmFiltrati.txt", g.films);
    WriteFile(run() / "data/Relazioni.txt", g.relations);
    fs::create_directories(run() / "visualization");
  }
  const fs::path& root() const { return dir_.path(); }
  fs::path run() const { return root() / "run"; }

 private:
  tool_test::TempDir dir_;
};

struct RankOutput {
  std::string out;
  std::string err;
};

struct MpiRun {
  int exit_code = -1;
  std::string errors;  // mpirun's own standard error
  std::vector<RankOutput> ranks;
};

// The exit status of a run that `timeout` ended: a hang, not a failure of the program.
constexpr int kTimedOut = 124;

// Runs mpirun with `args` in `run_dir`, with what Open MPI needs to run as root (CI does) set for
// this run only; each rank's standard output and error are kept apart in files under `outputs`.
// A run that hangs is ended after `guard_seconds` (with exit status kTimedOut).
MpiRun Mpirun(const fs::path& run_dir, const fs::path& outputs,
              const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              int guard_seconds = 600) {
  std::vector<std::string> command = {"OMPI_ALLOW_RUN_AS_ROOT=1",
                                      "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"};
  command.insert(command.end(), env.begin(), env.end());
  command.insert(command.end(),
                 {"timeout", "-k", "5", std::to_string(guard_seconds), MPIEXEC_PATH,
                  "--oversubscribe", "--bind-to", "none", "--output-filename", outputs.string()});
  command.insert(command.end(), args.begin(), args.end());
  const tool_test::RunResult result = tool_test::RunTool("env", command, run_dir);
  MpiRun run{result.exit_code, result.errors, {}};
  if (!fs::exists(outputs)) return run;
  for (const auto& entry : fs::recursive_directory_iterator(outputs)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name.rfind("rank.", 0) != 0) continue;
    const size_t rank = std::stoul(name.substr(5));
    if (run.ranks.size() <= rank) run.ranks.resize(rank + 1);
    run.ranks[rank] = {ReadFile(entry.path() / "stdout"), ReadFile(entry.path() / "stderr")};
  }
  return run;
}

std::vector<std::string> Ranks(int ranks, int threads) {
  return {"-np", std::to_string(ranks), PROGRAM_MPI_PATH, "--threads", std::to_string(threads)};
}

// One rank per count, each with that many workers, as on machines of different core counts.
std::vector<std::string> MixedRanks(const std::vector<int>& threads) {
  std::vector<std::string> args;
  for (const int count : threads) {
    if (!args.empty()) args.push_back(":");
    const std::vector<std::string> rank = Ranks(1, count);
    args.insert(args.end(), rank.begin(), rank.end());
  }
  return args;
}

// Progress events in order of printing: the source id and "SKIPPED" or the value line's text
// ("CC: 0.5", "HC: 12").
struct Event {
  int32_t id;
  std::string outcome;
};

std::vector<Event> ProgressEvents(const std::string& lines) {
  std::vector<Event> events;
  std::istringstream in(lines);
  bool pending = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\t", 0) == 0) {
      EXPECT_TRUE(pending) << "value line without a head: " << line;
      if (pending) events.back().outcome = line.substr(1);
      pending = false;
      continue;
    }
    EXPECT_FALSE(pending) << "head line without a value: " << line;
    const bool skipped = line.size() > 8 && line.compare(line.size() - 8, 8, " SKIPPED") == 0;
    events.push_back({std::stoi(line), skipped ? "SKIPPED" : ""});
    pending = !skipped;
  }
  EXPECT_FALSE(pending);
  return events;
}

// What a distributed run is checked against: the tables, every actor's reference scores and the
// single-process program's output on the same tree.
struct Expected {
  LoadedTables tables;
  std::vector<ReferenceScore> reference;
  std::string out;  // the single-process program's standard output
  std::string closeness_file;
  std::string harmonic_file;

  double Score(Measure measure, DenseIndex i) const {
    return measure == Measure::kCloseness ? reference[i].closeness_stored : reference[i].harmonic;
  }
  size_t SourceCount() const {
    const std::span<const int32_t> ids = tables.actors.Ids();
    return static_cast<size_t>(
        std::count_if(ids.begin(), ids.end(), [](int32_t id) { return id >= 0; }));
  }
  // The reference's best k, equal scores by id, and the result file that lists it.
  RankingList List(Measure measure) const {
    return ReferenceList(measure, tables.actors, reference, TOP_K);
  }
  std::string File(Measure measure) const {
    std::string file;
    for (const ScoredActor& entry : List(measure)) {
      AppendResultLine(file, measure, entry, tables.actors);
    }
    return file;
  }
};

Expected ExpectedOn(const RunTree& tree, const GraphText& g) {
  Expected expected;
  LoadTables(expected.tables, g.actors, g.films, g.relations);
  expected.reference = ReferenceScores(expected.tables.actors, expected.tables.films);
  const tool_test::RunResult single =
      tool_test::RunTool(PROGRAM_PATH, {}, tree.run(), &expected.out);
  EXPECT_EQ(single.exit_code, 0);
  expected.closeness_file = ReadFile(tree.run() / "visualization/top_actors_c.txt");
  expected.harmonic_file = ReadFile(tree.run() / "visualization/top_actors_h.txt");
  return expected;
}

// Checks a result file byte for byte against the single-process program's and the reference's,
// and returns its list with the reference's exact scores.
RankingList ExpectResultFile(Measure measure, const std::string& file, const std::string& single,
                             const Expected& e) {
  EXPECT_EQ(file, single);
  EXPECT_EQ(file, e.File(measure));
  RankingList list;
  std::istringstream lines(file);
  for (std::string line; std::getline(lines, line);) {
    const int32_t id = std::stoi(line);
    list.push_back({id, e.Score(measure, *e.tables.actors.IndexOf(id))});
  }
  EXPECT_EQ(list.size(), std::min<size_t>(TOP_K, e.SourceCount()));
  return list;
}

// Checks one rank's events of one ranking: exactly the rank's sources, once each; completed
// values as the reference's, skipped actors ranked after the final k-th entry (a worse score, or
// an equal one and a larger id): so no rank abandons an actor tied with the k-th entry at a lower
// id, whichever rank holds the entries it ties with.
void ExpectRankEvents(Measure measure, std::span<const Event> events,
                      const std::vector<int32_t>& sources, const Expected& e) {
  const bool is_closeness = measure == Measure::kCloseness;
  const ScoredActor kth = e.List(measure).back();
  std::map<int32_t, int> seen;
  for (const Event& event : events) {
    ++seen[event.id];
    const DenseIndex i = *e.tables.actors.IndexOf(event.id);
    const double score = e.Score(measure, i);
    if (event.outcome == "SKIPPED") {
      EXPECT_TRUE(RanksAfter(measure, ScoredActor{event.id, score}, kth))
          << "abandoned actor " << event.id << " would have entered the list";
    } else {
      EXPECT_EQ(event.outcome, (is_closeness ? "CC: " : "HC: ") +
                                   General(is_closeness ? ShownCloseness(score) : score))
          << "actor " << event.id;
    }
  }
  std::map<int32_t, int> once;
  for (const int32_t id : sources) once[id] = 1;
  EXPECT_EQ(seen, once);
}

// Checks a run of ranks of `threads[r]` workers each.
void ExpectAgrees(const MpiRun& run, const RunTree& tree, const Expected& e,
                  const std::vector<int>& threads) {
  const int ranks = static_cast<int>(threads.size());
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.ranks.size(), static_cast<size_t>(ranks));
  if (run.ranks.size() != static_cast<size_t>(ranks)) return;

  // Rank 0 prints the program's text around the progress lines: the counts, the listing and the
  // banner byte for byte, then the table of its own result files.
  const std::string& out0 = run.ranks[0].out;
  const size_t banner = out0.find(kBanner);
  const size_t table = out0.find(kTableHeader);
  EXPECT_NE(banner, std::string::npos);
  EXPECT_NE(table, std::string::npos);
  if (banner == std::string::npos || table == std::string::npos) return;
  EXPECT_EQ(out0.substr(0, banner), e.out.substr(0, e.out.find(kBanner)));
  const RankingList closeness =
      ExpectResultFile(Measure::kCloseness, ReadFile(tree.run() / "visualization/top_actors_c.txt"),
                       e.closeness_file, e);
  const RankingList harmonic =
      ExpectResultFile(Measure::kHarmonic, ReadFile(tree.run() / "visualization/top_actors_h.txt"),
                       e.harmonic_file, e);
  std::string expected_table;
  Console table_out(&expected_table);
  PrintRankingTable(e.tables.actors, closeness, harmonic, table_out);
  EXPECT_EQ(out0.substr(table), expected_table);

  // Each rank's events: its closeness sources first, then its harmonic ones. The global workers
  // are numbered across the ranks in rank order; worker g takes the ids equal to g modulo their
  // number.
  std::vector<int> rank_of_worker;
  for (int r = 0; r < ranks; ++r) rank_of_worker.insert(rank_of_worker.end(), threads[r], r);
  const auto total = static_cast<int32_t>(rank_of_worker.size());
  for (int r = 0; r < ranks; ++r) {
    SCOPED_TRACE("rank " + std::to_string(r));
    EXPECT_EQ(run.ranks[r].err, "");
    std::vector<int32_t> sources;
    for (const int32_t id : e.tables.actors.Ids()) {
      if (id >= 0 && rank_of_worker[id % total] == r) sources.push_back(id);
    }
    const std::string progress =
        r == 0 ? out0.substr(banner + kBanner.size(), table - banner - kBanner.size())
               : run.ranks[r].out;
    const std::vector<Event> events = ProgressEvents(progress);
    const size_t split = std::min(sources.size(), events.size());
    const std::span<const Event> all(events);
    ExpectRankEvents(Measure::kCloseness, all.first(split), sources, e);
    ExpectRankEvents(Measure::kHarmonic, all.subspan(split), sources, e);
  }
}

// Every actor of a ring of films has the same scores: ties at the k-th score across the ranks.
GraphText Ring(int actors) {
  GraphText g;
  for (int i = 0; i < actors; ++i) {
    g.actors += std::to_string(i) + "\tr" + std::to_string(i) + "\n";
    g.films += std::to_string(i) + "\tf" + std::to_string(i) + "\n";
    g.relations += std::to_string(i) + "\t" + std::to_string(i) + "\n" + std::to_string(i) + "\t" +
                   std::to_string((i + 1) % actors) + "\n";
  }
  return g;
}

class DistributedRanks : public ::testing::TestWithParam<int> {};

TEST_P(DistributedRanks, AgreeWithTheProgramAndTheReference) {
  SKIP_WITHOUT_MPIRUN();
  const int ranks = GetParam();
  const int threads = ranks <= 2 ? 3 : 2;
  struct Case {
    const char* name;
    GraphText graph;
  };
  const Case cases[] = {
      {"small random graph", RandomGraph(7, 600, 400)},
      {"random graph, many batches per worker", RandomGraph(99, 2600, 1500)},
      // Every rank holds tied actors before and after the cut: the files list ids 0 to 99.
      {"ring: every score tied", Ring(3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunTree tree(c.graph);
    const Expected expected = ExpectedOn(tree, c.graph);
    const MpiRun run = Mpirun(tree.run(), tree.root() / "ranks", Ranks(ranks, threads));
    ExpectAgrees(run, tree, expected, std::vector<int>(ranks, threads));
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, DistributedRanks, ::testing::Values(1, 2, 3, 4));

// Machines of different core counts run ranks of different thread counts: every actor is still
// scanned by exactly one worker, and the files are the program's.
TEST(Distributed, RanksOfDifferentThreadCountsAgreeWithTheProgram) {
  SKIP_WITHOUT_MPIRUN();
  struct Case {
    const char* name;
    GraphText graph;
    std::vector<int> threads;
  };
  // Four actors, one of them without a film: with one rank of 1 worker and one of 2, workers that
  // each rank numbered on its own would scan Bob twice and Ann never.
  const GraphText smallest{"1\tAnn\n2\tBob\n3\tCid\n4\tDan\n", "10\tX\n11\tY\n",
                           "10\t1\n10\t2\n11\t2\n11\t3\n"};
  const Case cases[] = {
      {"four actors, 1 and 2 threads", smallest, {1, 2}},
      {"random graph, 1 and 4 threads", RandomGraph(7, 600, 400), {1, 4}},
      {"random graph, 4 and 1 threads", RandomGraph(7, 600, 400), {4, 1}},
      {"random graph, 2 and 5 threads", RandomGraph(11, 900, 500), {2, 5}},
      {"ring: every score tied, 3, 1 and 2 threads", Ring(1000), {3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunTree tree(c.graph);
    const Expected expected = ExpectedOn(tree, c.graph);
    const MpiRun run = Mpirun(tree.run(), tree.root() / "ranks", MixedRanks(c.threads));
    ExpectAgrees(run, tree, expected, c.threads);
  }
}

TEST(Distributed, AgreesWithTheProgramAndTheReferenceOnTheWikipediaData) {
  SKIP_WITHOUT_MPIRUN();
  const fs::path dir = SHARED_DATA_DIR;
  if (!fs::exists(dir / "Attori.txt")) GTEST_SKIP() << "data set not found at " << dir;
  const GraphText g{ReadFile(dir / "Attori.txt"), ReadFile(dir / "FilmFiltrati.txt"),
                    ReadFile(dir / "Relazioni.txt")};
  const RunTree tree(g);
  const Expected expected = ExpectedOn(tree, g);
  for (const int ranks : {2, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const fs::path outputs = tree.root() / ("ranks-" + std::to_string(ranks));
    const MpiRun run = Mpirun(tree.run(), outputs, Ranks(ranks, 3));
    ExpectAgrees(run, tree, expected, std::vector<int>(ranks, 3));
  }
}

TEST(Distributed, FailedRunsLeaveThePreviousResultFiles) {
  SKIP_WITHOUT_MPIRUN();
  const GraphText g = RandomGraph(5, 400, 300);
  const RunTree tree(g);
  const tool_test::TempDir elsewhere;  // a working directory without input files
  fs::create_directories(elsewhere.path() / "run/visualization");
  // The same lists, but the relations in a FIFO that nobody writes to.
  const RunTree with_fifo(g);
  fs::remove(with_fifo.run() / "data/Relazioni.txt");
  ASSERT_EQ(mkfifo((with_fifo.run() / "data/Relazioni.txt").c_str(), 0600), 0);
  const std::vector<std::string> two_ranks = Ranks(2, 2);
  // Rank 0 in the tree, rank 1 in `other_run`.
  const auto rank_1_in = [&](const fs::path& other_run) {
    return std::vector<std::string>{
        "-np", "1", "--wdir", tree.run().string(), PROGRAM_MPI_PATH, ":",
        "-np", "1", "--wdir", other_run.string(),  PROGRAM_MPI_PATH};
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> said;  // on mpirun's or a rank's standard error
  };
  const Case cases[] = {
      {"rank 1 killed once loaded",
       two_ranks,
       {"ACTOR_CENTRALITY_MPI_TEST_KILL=1:loaded"},
       {"rank 1"}},
      {"rank 1 killed after delivering its closeness list",
       two_ranks,
       {"ACTOR_CENTRALITY_MPI_TEST_KILL=1:closeness"},
       {"rank 1"}},
      // A run from the wrong directory is the usual cause: rank 0 says how it is run here.
      {"rank 1 cannot read its input",
       rank_1_in(elsewhere.path() / "run"),
       {},
       {"stopped: rank 1 (host " + HostName() + ") cannot read its input", "run it from run/",
        "  cd run && mpirun "}},
      {"rank 1's relation list is a FIFO without a writer",
       rank_1_in(with_fifo.run()),
       {},
       {"rank 1 (host " + HostName() + ", in " + with_fifo.run().string() +
        ") cannot read data/Relazioni.txt: it is not a regular file"}},
      {"a usage error", Ranks(2, 0), {}, {"--threads needs a whole number from 1 to 1024, not 0"}},
  };
  WriteFile(tree.run() / "visualization/top_actors_c.txt", "previous closeness\n");
  WriteFile(tree.run() / "visualization/top_actors_h.txt", "previous harmonic\n");
  const auto before = tool_test::Snapshot(tree.run() / "visualization");
  int attempt = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MpiRun run = Mpirun(tree.run(), tree.root() / ("ranks-" + std::to_string(++attempt)),
                              c.args, c.env, 120);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.exit_code, kTimedOut);
    std::string errors = run.errors;
    for (const RankOutput& rank : run.ranks) errors += rank.err;
    for (const std::string& said : c.said)
      EXPECT_NE(errors.find(said), std::string::npos) << errors;
    EXPECT_EQ(tool_test::Snapshot(tree.run() / "visualization"), before);
  }
}

// Ranks that loaded different graphs (a copy of the input out of date on one machine) rank
// nothing: each rank that differs from rank 0 names its host, directory and counts, rank 0 names
// the ranks, and the previous result files stay.
TEST(Distributed, RanksThatLoadedDifferentGraphsRankNothing) {
  SKIP_WITHOUT_MPIRUN();
  const std::string actors = "0\tAnna\n1\tBruno\n2\tCarla\n3\tDario\n";
  const std::string films = "0\tUno\n";
  const GraphText first{actors, films, "0\t0\n0\t1\n"};
  struct Case {
    const char* what;
    GraphText other;
    std::string counts;  // what the differing rank says it loaded
  };
  const Case cases[] = {
      {"more relations on rank 1",
       {actors, films, "0\t0\n0\t1\n0\t2\n0\t3\n"},
       "4 actors, 1 films, 4 relations"},
      {"one actor more on rank 1",
       {actors + "4\tElio\n", films, "0\t0\n0\t1\n0\t4\n"},
       "5 actors, 1 films, 3 relations"},
      {"one name differs on rank 1",
       {"0\tAnna\n1\tBruna\n2\tCarla\n3\tDario\n", films, first.relations},
       "4 actors, 1 films, 2 relations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunTree tree0(first);
    const RunTree tree1(c.other);
    for (const RunTree* tree : {&tree0, &tree1}) {
      WriteFile(tree->run() / "visualization/top_actors_c.txt", "previous closeness\n");
      WriteFile(tree->run() / "visualization/top_actors_h.txt", "previous harmonic\n");
    }
    const auto before0 = tool_test::Snapshot(tree0.run() / "visualization");
    const auto before1 = tool_test::Snapshot(tree1.run() / "visualization");
    // Rank 0 and rank 2 read the first tree, rank 1 the other.
    const auto context = [&](const RunTree& tree) {
      return std::vector<std::string>{
          "-np", "1", "--wdir", tree.run().string(), PROGRAM_MPI_PATH, "--threads", "1"};
    };
    std::vector<std::string> args = context(tree0);
    for (const RunTree* tree : {&tree1, &tree0}) {
      args.push_back(":");
      const std::vector<std::string> more = context(*tree);
      args.insert(args.end(), more.begin(), more.end());
    }
    const MpiRun run = Mpirun(tree0.run(), tree0.root() / "ranks", args);
    EXPECT_EQ(run.exit_code, 1) << run.errors;
    ASSERT_EQ(run.ranks.size(), 3u) << run.errors;
    // Each rank is named with its own host (the test across hosts tells them apart).
    const std::string host = HostName();
    EXPECT_NE(run.ranks[0].err.find("stopped: rank 1 (host " + host +
                                    ") loaded another graph than rank 0 (host " + host + ", in " +
                                    tree0.run().string() + ": "),
              std::string::npos)
        << run.ranks[0].err;
    EXPECT_NE(run.ranks[1].err.find("rank 1 (host " + host + ", in " + tree1.run().string() +
                                    ") loaded another graph than rank 0 (host " + host +
                                    "): " + c.counts),
              std::string::npos)
        << run.ranks[1].err;
    EXPECT_EQ(run.ranks[2].err, "");
    for (const RankOutput& rank : run.ranks) {
      EXPECT_EQ(rank.out.find(kBanner), std::string::npos) << "ranking began";
    }
    EXPECT_EQ(tool_test::Snapshot(tree0.run() / "visualization"), before0);
    EXPECT_EQ(tool_test::Snapshot(tree1.run() / "visualization"), before1);
  }
}

// Every rank parses its own command line (`A : B` gives each program its own), and the job agrees
// before any exchange: an error or --help on any rank stops every rank at once, and one rank
// prints: the first with a usage error, or else the first with --help. The guard ends a run that
// hangs, as a rank waiting in a collective for one that has stopped would.
TEST(Distributed, ARankThatStopsOnItsOptionsStopsTheJob) {
  SKIP_WITHOUT_MPIRUN();
  const GraphText g = RandomGraph(3, 200, 100);
  const RunTree tree(g);
  WriteFile(tree.run() / "visualization/top_actors_c.txt", "previous closeness\n");
  WriteFile(tree.run() / "visualization/top_actors_h.txt", "previous harmonic\n");
  const auto before = tool_test::Snapshot(tree.run() / "visualization");
  const auto contexts = [](const std::vector<std::vector<std::string>>& options) {
    std::vector<std::string> args;
    for (const std::vector<std::string>& rank : options) {
      if (!args.empty()) args.push_back(":");
      args.insert(args.end(), {"-np", "1", PROGRAM_MPI_PATH});
      args.insert(args.end(), rank.begin(), rank.end());
    }
    return args;
  };
  const std::string host = HostName();
  const std::string try_help = "\nTry 'actor-centrality-mpi --help' for more information.\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    size_t speaker;  // the one rank that prints
    bool on_out;     // on its standard output, else on its standard error
    std::string text;
  };
  const Case cases[] = {
      {"a usage error on rank 1 only", contexts({{}, {"--threads", "0"}}), 2, 1, false,
       "actor-centrality-mpi: rank 1 (host " + host +
           "): --threads needs a whole number from 1 to 1024, not 0" + try_help},
      {"--help on rank 1 only", contexts({{}, {"--help"}}), 0, 1, true, "Usage: mpirun "},
      {"--help on rank 0, an unknown option on rank 2", contexts({{"--help"}, {}, {"--bogus"}}), 2,
       2, false,
       "actor-centrality-mpi: rank 2 (host " + host + "): unknown option --bogus" + try_help},
      {"the same usage error on every rank: said once", Ranks(3, 0), 2, 0, false,
       "actor-centrality-mpi: --threads needs a whole number from 1 to 1024, not 0" + try_help},
  };
  int attempt = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MpiRun run =
        Mpirun(tree.run(), tree.root() / ("ranks-" + std::to_string(++attempt)), c.args, {}, 60);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
    for (size_t r = 0; r < run.ranks.size(); ++r) {
      SCOPED_TRACE("rank " + std::to_string(r));
      const RankOutput& rank = run.ranks[r];
      const bool speaks = r == c.speaker;
      EXPECT_EQ(speaks && c.on_out ? rank.out.substr(0, c.text.size()) : rank.out,
                speaks && c.on_out ? c.text : "");
      EXPECT_EQ(rank.err, speaks && !c.on_out ? c.text : "");
    }
    EXPECT_EQ(tool_test::Snapshot(tree.run() / "visualization"), before);
  }
}

// --top K: the result files hold the reference's best K, whatever K, on ranks of different
// thread counts; ranks given different K stop before any exchange, said once, exit 2.
TEST(Distributed, TopKIsTheReferencesBestK) {
  SKIP_WITHOUT_MPIRUN();
  const GraphText g = RandomGraph(8, 400, 180);
  const RunTree tree(g);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  const std::vector<ReferenceScore> reference = ReferenceScores(t.actors, t.films);
  int attempt = 0;
  for (const int k : {1, 7, 250, 1000}) {
    SCOPED_TRACE("k " + std::to_string(k));
    std::vector<std::string> args = MixedRanks({2, 1});
    args.insert(args.begin() + 5, {"--top", std::to_string(k)});
    args.insert(args.end(), {"--top", std::to_string(k)});
    const MpiRun run =
        Mpirun(tree.run(), tree.root() / ("top-" + std::to_string(++attempt)), args, {}, 120);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    for (const Measure measure : {Measure::kCloseness, Measure::kHarmonic}) {
      std::string expected;
      for (const ScoredActor& entry :
           ReferenceList(measure, t.actors, reference, static_cast<uint64_t>(k))) {
        AppendResultLine(expected, measure, entry, t.actors);
      }
      EXPECT_EQ(ReadFile(tree.run() / (measure == Measure::kCloseness
                                           ? "visualization/top_actors_c.txt"
                                           : "visualization/top_actors_h.txt")),
                expected);
    }
  }
  std::vector<std::string> args = MixedRanks({1, 1});
  args.insert(args.end(), {"--top", "5"});
  const MpiRun run = Mpirun(tree.run(), tree.root() / "top-differ", args, {}, 60);
  EXPECT_EQ(run.exit_code, 2);
  ASSERT_EQ(run.ranks.size(), 2u);
  EXPECT_EQ(run.ranks[0].err,
            "actor-centrality-mpi: the ranks were given different --top (from 5 to 100); give "
            "every rank the same\n");
  EXPECT_EQ(run.ranks[1].err, "");
}

// `make run-mpi`'s chain on a terminal: run-view over rank-lines over mpirun, which keeps each
// rank's output whole in a file of its own. rank-lines hands run-view the lines in the program's
// order: the log starts with the program's head and ends with its table, byte for byte, and
// between them come every rank's events, each whole, every source once in the closeness lines and
// then once in the harmonic lines; run-view's summaries count every source once in each ranking.
// The ranks' standard error is passed on, and so is the job's exit status.
TEST(Distributed, RunViewShowsTheJobThroughRankLines) {
  SKIP_WITHOUT_MPIRUN();
  const GraphText g = RandomGraph(21, 6000, 3000);
  const RunTree tree(g);
  const Expected expected = ExpectedOn(tree, g);
  const auto view = [&](const std::string& outputs, const std::vector<std::string>& options,
                        std::string& shown) {
    std::vector<std::string> args = {"--log",
                                     "log.txt",
                                     "--",
                                     RANK_LINES_PATH,
                                     "--ranks",
                                     "3",
                                     "--from",
                                     outputs,
                                     "--",
                                     "env",
                                     "OMPI_ALLOW_RUN_AS_ROOT=1",
                                     "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                     "timeout",
                                     "-k",
                                     "5",
                                     "600",
                                     MPIEXEC_PATH,
                                     "--oversubscribe",
                                     "--bind-to",
                                     "none",
                                     "--output-filename",
                                     outputs + ":nocopy",
                                     "-np",
                                     "3",
                                     PROGRAM_MPI_PATH};
    args.insert(args.end(), options.begin(), options.end());
    return tool_test::RunTool(RUN_VIEW_PATH, args, tree.run(), &shown);
  };
  std::string shown;
  ASSERT_EQ(view("ranks", {"--threads", "2"}, shown).exit_code, 0);
  const std::string log = ReadFile(tree.run() / "log.txt");
  const size_t banner = log.find(kBanner);
  const size_t table = log.find(kTableHeader);
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  const size_t progress = banner + kBanner.size();
  EXPECT_EQ(log.substr(0, progress),
            expected.out.substr(0, expected.out.find(kBanner) + kBanner.size()));
  EXPECT_EQ(log.substr(table), expected.out.substr(expected.out.find(kTableHeader)));
  const std::vector<Event> events = ProgressEvents(log.substr(progress, table - progress));
  std::vector<int32_t> sources;
  for (const int32_t id : expected.tables.actors.Ids()) {
    if (id >= 0) sources.push_back(id);
  }
  ASSERT_EQ(events.size(), 2 * sources.size());
  const std::span<const Event> all(events);
  ExpectRankEvents(Measure::kCloseness, all.first(sources.size()), sources, expected);
  ExpectRankEvents(Measure::kHarmonic, all.subspan(sources.size()), sources, expected);
  for (const char* ranking : {"closeness", "harmonic"}) {
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        shown, counts,
        std::regex(std::string(ranking) + R"(: (\d+) actors? scanned in full, (\d+) skipped)")))
        << shown;
    EXPECT_EQ(std::stoul(counts[1]) + std::stoul(counts[2]), sources.size()) << ranking;
  }
  const tool_test::RunResult failed = view("ranks-failed", {"--threads", "0"}, shown);
  EXPECT_EQ(failed.exit_code, 2);
  EXPECT_NE(failed.errors.find("--threads needs a whole number"), std::string::npos)
      << failed.errors;
}

}  // namespace
