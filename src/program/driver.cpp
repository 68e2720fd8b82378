// The program driver.
#include "driver.h"

#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "graph.h"
#include "list_loading.h"
#include "listing.h"
#include "paths.h"
#include "rankings.h"
#include "results.h"
#include "scan_graph.h"

namespace {

constexpr std::string_view kProgram = "actor-centrality";
// How the program is run in the repository, for the hints.
constexpr std::string_view kHowToRun =
    "the paths are relative to the working directory; in the repository, run the program from "
    "run/: cd run && ../build/actor-centrality";

using PathRows = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Each path and what it holds, as the rows of a two-column list.
void AppendPathRows(std::string& out, PathRows rows) {
  constexpr size_t kPathWidth = 44;
  for (const auto& [path, holds] : rows) {
    out += "  ";
    out += path;
    out.append(kPathWidth - std::min(path.size(), kPathWidth), ' ');
    out += holds;
    out += '\n';
  }
}

std::string Usage() {
  std::string usage = "Usage: actor-centrality [--help | -h]\n\n";
  usage +=
      "Ranks every actor of a film database by closeness and by harmonic centrality and\n"
      "keeps the best 100 of each. It takes no other arguments (others are ignored): every\n"
      "path is fixed and relative to the working directory, which in the repository is run/\n"
      "(cd run && ../build/actor-centrality).\n\n"
      "Reads three tab-separated lists, one record a line (a missing list reads as empty):\n";
  AppendPathRows(usage, {{kActorListPath, "actor id, tab, name"},
                         {kFilmListPath, "film id, tab, title"},
                         {kRelationListPath, "film id, tab, actor id"}});
  usage += "Writes the two top-100 lists (visualization/ must exist; it is not created):\n";
  AppendPathRows(usage, {{kClosenessResultPath, "closeness: id, tab, name, tab, value"},
                         {kHarmonicResultPath, "harmonic: id, tab, name, tab, value"}});
  usage +=
      "Prints on standard output the counts, the first actors with their films and co-actors, a\n"
      "progress line for every actor of each ranking, and both lists side by side.\n";
  return usage;
}

// The ignored arguments, each quoted, control bytes shown as '?' so that the line stays one.
std::string IgnoredArguments(std::span<char* const> arguments) {
  std::string line(kProgram);
  line += arguments.size() == 1 ? ": ignoring the argument" : ": ignoring the arguments";
  for (const char* argument : arguments) {
    line += " '";
    for (const char* c = argument; *c != '\0'; ++c) {
      line += static_cast<unsigned char>(*c) < 0x20 ? '?' : *c;
    }
    line += '\'';
  }
  line += " (the program takes none; --help says what it reads and writes)\n";
  return line;
}

std::string WorkingDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  return error ? "a working directory that cannot be named" : directory.string();
}

// One line on `errors` for each list that did not open and each list with CR LF line ends.
void WriteListHints(std::span<const actor_centrality::ListRead> lists, Console& errors) {
  for (const actor_centrality::ListRead& list : lists) {
    const std::string path(list.path);
    if (list.open_error != 0) {
      errors.Write(std::string(kProgram) + ": cannot open " + path + " in " + WorkingDirectory() +
                   ": " + tools::ErrorText(list.open_error) + ", so it reads as empty; " +
                   std::string(kHowToRun) + "\n");
    } else if (list.crlf_lines > 0) {
      errors.Write(
          std::string(kProgram) + ": " + path +
          " has CR LF line ends: lines are cut at line feeds only, so each line, and any name "
          "or title on it, keeps its carriage return; dos2unix " +
          path + " converts the file\n");
    }
  }
}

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

int RunProgram(std::span<char* const> arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      Console::Out().Write(Usage());
      return 0;
    }
  }
  if (!arguments.empty()) Console::Err().Write(IgnoredArguments(arguments));
  // The result files are the real output: a reader that closes standard output early (a pager
  // quit, `| head`) must not end the run. With SIGPIPE ignored a write to a closed pipe fails
  // with EPIPE, which the console writer drops like any other failed write.
  std::signal(SIGPIPE, SIG_IGN);
  const std::array<actor_centrality::ListRead, 2> lists = DataRead();
  WriteListHints(lists, Console::Err());
  const actor_centrality::ListRead relations = BuildGraph();
  WriteListHints({&relations, 1}, Console::Err());
  PrintCounts(F, A, Console::Out());
  PrintGraph(LISTING_COUNT);
  // The lists as ids were for the listing: the rankings walk dense positions.
  A.ReleaseIdLists();
  F.ReleaseIdLists();
  // Loading leaves large freed buffers in the heap; hand them back, with the lists as ids, before
  // the rankings allocate their per-worker masks, so that they do not add to the peak.
  malloc_trim(0);
  PrintBanner(Console::Out());
  // One pass of scans serves both rankings.
  ScanGraphOnDemand scan_graph(actor_centrality::GraphOf(A, F),
                               static_cast<unsigned>(WORKER_COUNT));
  const RankingPass pass = RunRankingPass(scan_graph, A, MAX_ACTOR_ID, TOP_K, Console::Out());
  // Each ranking then has its turn, closeness first. A result file takes a dozen calls on the
  // file system, which on a slow disk cost more than the harmonic lines: the two files are
  // written on a thread of their own, in that order, while the console takes the harmonic lines,
  // and the table waits for both.
  RankingList closeness_list;
  RankingList harmonic_list;
  std::thread result_files([&] {
    closeness_list = closeness(pass, A, ResultSinks(kClosenessResultPath));
    harmonic_list = HarmonicResult(pass, A, ResultSinks(kHarmonicResultPath));
  });
  PrintHarmonicLines(pass, Console::Out());
  result_files.join();
  PrintRankingTable(A, closeness_list, harmonic_list, Console::Out());
  return 0;
}
