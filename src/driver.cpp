// The program driver.
#include "driver.h"

#include <malloc.h>

#include <csignal>
#include <string>
#include <string_view>

#include "graph.h"
#include "listing.h"
#include "loaders.h"
#include "ranking.h"
#include "results.h"
#include "scan_kernel.h"

namespace {

RankingSinks ResultSinks(std::string_view result_path) {
  return RankingSinks{Console::Out(), Console::Err(), std::string(result_path)};
}

}  // namespace

void PrintCounts(const FilmTable& films, const ActorTable& actors, Console& out) {
  std::string line = "Numero film: ";
  AppendUnsigned(line, films.Count());
  line += '\n';
  out.Write(line);
  line = "Numero attori: ";
  AppendUnsigned(line, actors.Count());
  line += '\n';
  out.Write(line);
}

void PrintBanner(Console& out) {
  out.Write("Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?\n\n");
}

int RunProgram() {
  // The result files are the real output: a reader that closes standard output early (a pager
  // quit, `| head`) must not end the run. With SIGPIPE ignored a write to a closed pipe fails
  // with EPIPE, which the console writer drops like any other failed write.
  std::signal(SIGPIPE, SIG_IGN);
  DataRead();
  BuildGraph();
  // Loading leaves large freed buffers in the heap; hand them back before the rankings allocate
  // their per-worker masks, so that they do not add to the peak.
  malloc_trim(0);
  PrintCounts(F, A, Console::Out());
  PrintGraph(LISTING_COUNT);
  PrintBanner(Console::Out());
  // One pass of scans serves both rankings; each ranking then has its turn, closeness first.
  const ScanGraph scan_graph(GraphOf(A, F), static_cast<unsigned>(WORKER_COUNT));
  const RankingPass pass = RunRankingPass(scan_graph, A, MAX_ACTOR_ID, TOP_K, Console::Out());
  const RankingList closeness_list = closeness(pass, A, ResultSinks(kClosenessResultPath));
  const RankingList harmonic_list = harmonic(pass, A, ResultSinks(kHarmonicResultPath));
  PrintRankingTable(A, closeness_list, harmonic_list, Console::Out());
  return 0;
}
