// The plain peer of the program's rankings: the same input, counts, listing and progress lines,
// but one complete breadth-first search per actor, without pruning or shared steps. Worker i of
// WORKER_COUNT takes the actors whose id is i modulo WORKER_COUNT, in ascending order, prints each
// actor's closeness lines as it completes and keeps its harmonic lines, which are printed after
// the closeness pass, as the program prints them; each worker keeps its own best k, merged at the
// end, so the workers share nothing while they scan. It writes no result file. Run it where the
// program runs (it reads the same fixed paths); the benchmark compares the two on graphs where
// the program's shared steps gain nothing (many small components, isolated actors, long cycles).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "core.h"
#include "driver.h"
#include "graph.h"
#include "list_loading.h"
#include "listing.h"
#include "loaders.h"
#include "ranking_list.h"
#include "rankings.h"
#include "reference.h"
#include "results.h"
#include "scores.h"

using namespace actor_centrality;

namespace {

struct WorkerOutput {
  std::array<RankingList, 2> best;  // closeness, harmonic
  std::string harmonic_lines;
};

void KeepBest(Measure measure, RankingList& list, uint64_t k) {
  std::stable_sort(list.begin(), list.end(), [&](const ScoredActor& a, const ScoredActor& b) {
    return RanksAfter(measure, b.score, a.score);
  });
  if (list.size() > k) list.resize(k);
}

// Scans every source of worker `w` and prints its closeness lines.
void ScanWorker(const GraphView& graph, int32_t w, WorkerOutput& output) {
  PlainScan scan(graph);
  std::string lines;
  for (DenseIndex s = 0; s < graph.actor_count; ++s) {
    const int32_t id = A.IdAt(s);
    if (id < 0 || id > MAX_ACTOR_ID || id % WORKER_COUNT != w) continue;
    const ReferenceScore scores = scan.From(s);
    const double closeness = scores.closeness_stored;
    const double harmonic = scores.harmonic;
    output.best[0].push_back({id, closeness});
    output.best[1].push_back({id, harmonic});
    if (output.best[0].size() >= 2 * TOP_K) {
      KeepBest(Measure::kCloseness, output.best[0], TOP_K);
      KeepBest(Measure::kHarmonic, output.best[1], TOP_K);
    }
    lines.clear();
    AppendInt(lines, id);
    lines += ' ';
    lines += A.NameAt(s);
    const size_t head = lines.size();
    lines += "\n\tCC: ";
    AppendGeneral(lines, ShownCloseness(closeness));
    lines += '\n';
    Console::Out().Write(lines);
    lines.resize(head);
    lines += "\n\tHC: ";
    AppendGeneral(lines, harmonic);
    lines += '\n';
    output.harmonic_lines += lines;
  }
}

}  // namespace

int main() {
  DataRead();
  BuildGraph();
  PrintCounts(F, A, Console::Out());
  PrintGraph(LISTING_COUNT);
  PrintBanner(Console::Out());
  const GraphView graph = GraphOf(A, F);
  std::vector<WorkerOutput> outputs(WORKER_COUNT);
  std::vector<std::thread> workers;
  for (int32_t w = 0; w < WORKER_COUNT; ++w) {
    workers.emplace_back([&, w] { ScanWorker(graph, w, outputs[static_cast<size_t>(w)]); });
  }
  for (std::thread& worker : workers) worker.join();
  std::array<RankingList, 2> lists;
  for (WorkerOutput& output : outputs) {
    Console::Out().Write(output.harmonic_lines);
    for (size_t m = 0; m < 2; ++m) {
      lists[m].insert(lists[m].end(), output.best[m].begin(), output.best[m].end());
    }
  }
  KeepBest(Measure::kCloseness, lists[0], TOP_K);
  KeepBest(Measure::kHarmonic, lists[1], TOP_K);
  PrintRankingTable(A, lists[0], lists[1], Console::Out());
  return 0;
}
