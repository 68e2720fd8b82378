// actor-rank, run as a process on random graphs (with ties, isolated actors and a chain), against
// the serial verifier: --top 1, 1000 and all, with and without --ties, for each measure. The
// rows must list the verifier's actors in its order with its exact scores, read back from the
// shortest text of each double, and mark exactly the scores equal to the k-th.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reference.h"
#include "scores.h"
#include "test_support.h"
#include "tool_test_support.h"

namespace {

using tool_test::RunTool;
using tool_test::TempDir;
using tool_test::WriteFile;

struct Row {
  std::string measure;
  int32_t id;
  double score;
  bool tied;
};

double ParseDouble(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

std::vector<Row> ParseTsv(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "measure\trank\tid\tname\tscore\treach\taverage_distance\ttied_with_kth");
  std::vector<Row> rows;
  std::map<std::string, uint64_t> ranks;  // the last rank of each measure
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() == 7) fields.emplace_back();  // getline drops an empty last field
    EXPECT_EQ(fields.size(), 8u) << line;
    if (fields.size() != 8) continue;
    EXPECT_EQ(std::stoull(fields[1]), ++ranks[fields[0]]) << line;
    rows.push_back({fields[0], std::stoi(fields[2]), ParseDouble(fields[4]), fields[7] == "true"});
  }
  return rows;
}

// The verifier's ranking of every actor by `measure` (negative ids too: the library ranks every
// actor), best first, equal scores by id, with the scores as actor-rank shows them.
struct Expected {
  std::vector<int32_t> ids;
  std::vector<double> scores;
};
Expected ReferenceRanking(Measure measure, const ActorTable& actors,
                          const std::vector<ReferenceScore>& reference) {
  std::vector<DenseIndex> order(actors.Count());
  for (DenseIndex i = 0; i < order.size(); ++i) order[i] = i;
  const auto key = [&](DenseIndex i) {
    // Closeness ranks by the stored score, smaller first; harmonic by the sum, larger first.
    return measure == Measure::kCloseness ? reference[i].closeness_stored : -reference[i].harmonic;
  };
  std::stable_sort(order.begin(), order.end(), [&](DenseIndex a, DenseIndex b) {
    return key(a) != key(b) ? key(a) < key(b) : actors.IdAt(a) < actors.IdAt(b);
  });
  Expected expected;
  for (const DenseIndex i : order) {
    expected.ids.push_back(actors.IdAt(i));
    const double stored = reference[i].closeness_stored;
    expected.scores.push_back(measure == Measure::kHarmonic ? reference[i].harmonic
                              : std::isinf(stored)          ? 0.0
                                                            : ShownCloseness(stored));
  }
  return expected;
}

TEST(ActorRank, TopOneThousandAndAllAgreeWithTheVerifier) {
  GraphText graph = RandomGraph(21, 2600, 1500);
  const int32_t attach = IdOnLine(graph.actors, 10);
  AppendChain(graph, 100000, 300, 50000, &attach);  // long scans with close scores
  graph.actors += "200000\tnobody's co-star\n";     // isolated: closeness 0, harmonic 0
  LoadedTables tables;
  LoadTables(tables, graph.actors, graph.films, graph.relations);
  const std::vector<ReferenceScore> reference = ReferenceScores(tables.actors, tables.films);
  const Expected all[2] = {ReferenceRanking(Measure::kCloseness, tables.actors, reference),
                           ReferenceRanking(Measure::kHarmonic, tables.actors, reference)};

  size_t trailing_ties = 0;  // rows beyond the k-th, tied with it
  TempDir dir;
  WriteFile(dir.path() / "actors.txt", graph.actors);
  WriteFile(dir.path() / "films.txt", graph.films);
  WriteFile(dir.path() / "relations.txt", graph.relations);
  for (const std::string top : {"1", "1000", "all"}) {
    for (const bool ties : {false, true}) {
      for (const std::string measure : {"closeness", "harmonic", "both"}) {
        SCOPED_TRACE("--top " + top + (ties ? " --ties" : "") + " --measure " + measure);
        std::vector<std::string> args = {"--actors",    "actors.txt",    "--films",  "films.txt",
                                         "--relations", "relations.txt", "--top",    top,
                                         "--measure",   measure,         "--format", "tsv"};
        if (ties) args.push_back("--ties");
        std::string output;
        const tool_test::RunResult run = RunTool(ACTOR_RANK_PATH, args, dir.path(), &output);
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        const std::vector<Row> rows = ParseTsv(output);
        size_t at = 0;
        for (const Measure m : {Measure::kCloseness, Measure::kHarmonic}) {
          const std::string name = m == Measure::kCloseness ? "closeness" : "harmonic";
          if (measure != "both" && measure != name) continue;
          const Expected& full = all[MeasureIndex(m)];
          const size_t k = top == "all" ? full.ids.size() : std::stoul(top);
          const double kth = full.scores[k - 1];
          size_t count = k;
          while (ties && count < full.ids.size() && full.scores[count] == kth) ++count;
          trailing_ties += count - k;
          for (size_t i = 0; i < count; ++i, ++at) {
            ASSERT_LT(at, rows.size()) << name << " ends after " << i << " rows";
            EXPECT_EQ(rows[at].measure, name);
            EXPECT_EQ(rows[at].id, full.ids[i]) << name << " row " << i + 1;
            EXPECT_EQ(rows[at].score, full.scores[i]) << name << " row " << i + 1;
            EXPECT_EQ(rows[at].tied, full.scores[i] == kth) << name << " row " << i + 1;
          }
        }
        EXPECT_EQ(at, rows.size());
      }
    }
  }
  EXPECT_GT(trailing_ties, 0u) << "the graph gives --ties nothing to add";
}

}  // namespace
