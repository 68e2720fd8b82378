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
#include <vector>

#include "graph.h"
#include "list_loading.h"
#include "listing.h"
#include "paths.h"
#include "rankings.h"
#include "results.h"
#include "scan_graph.h"
#include "text_width.h"

using actor_centrality::ListRead;

namespace {

constexpr std::string_view kProgram = "actor-centrality";
// How the program is run in the repository, for the hints.
constexpr std::string_view kHowToRun =
    "the paths are relative to the working directory; in the repository, run the program from "
    "run/:";
constexpr std::string_view kRunCommand = "cd run && ../build/actor-centrality";

using PathRows = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Each path and what it holds, as the rows of a two-column list.
void AppendPathRows(std::string& out, PathRows rows) {
  size_t path_width = 0;
  for (const auto& row : rows) path_width = std::max(path_width, row.first.size() + 2);
  for (const auto& [path, holds] : rows) {
    out += "  ";
    out += path;
    out.append(path_width - path.size(), ' ');
    out += holds;
    out += '\n';
  }
}

// A hint for standard error: "actor-centrality: TEXT" wrapped at 80 columns, then, when given, a
// command on a line of its own, so that it can be copied whole.
std::string Hint(std::string_view text, std::string_view command = {}) {
  std::string hint = tools::WrapText(std::string(kProgram) + ": " + std::string(text));
  if (!command.empty()) {
    hint += "  ";
    hint += command;
    hint += '\n';
  }
  return hint;
}

// "a", "a and b", "a, b and c".
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string Usage() {
  std::string usage = "Usage: actor-centrality [--help | -h]\n\n";
  usage +=
      "Ranks every actor of a film database by closeness and by harmonic centrality and\n"
      "keeps the best 100 of each. It takes no other arguments (others are ignored):\n"
      "every path is fixed and relative to the working directory, which in the\n"
      "repository is run/ (cd run && ../build/actor-centrality).\n\n"
      "Reads three tab-separated lists, one record a line (a missing list reads as\n"
      "empty):\n";
  AppendPathRows(usage, {{kActorListPath, "actor id, tab, name"},
                         {kFilmListPath, "film id, tab, title"},
                         {kRelationListPath, "film id, tab, actor id"}});
  usage += "Writes the two top-100 lists (visualization/ must exist; it is not created):\n";
  AppendPathRows(usage, {{kClosenessResultPath, "closeness: id, tab, name, tab, value"},
                         {kHarmonicResultPath, "harmonic: id, tab, name, tab, value"}});
  usage +=
      "Prints on standard output the counts, the first actors with their films and\n"
      "co-actors, a progress line for every actor of each ranking, and both lists side\n"
      "by side.\n";
  return usage;
}

// The ignored arguments, each quoted, control bytes shown as '?' so that the hint stays one.
std::string IgnoredArguments(std::span<char* const> arguments) {
  std::string text = arguments.size() == 1 ? "ignoring the argument" : "ignoring the arguments";
  for (const char* argument : arguments) {
    text += " '";
    for (const char* c = argument; *c != '\0'; ++c) {
      text += static_cast<unsigned char>(*c) < 0x20 ? '?' : *c;
    }
    text += '\'';
  }
  text += " (the program takes none; --help says what it reads and writes)";
  return Hint(text);
}

std::string WorkingDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  return error ? "a working directory that cannot be named" : directory.string();
}

// The file's absolute path, for a command that works from wherever the user is; its symbolic
// links resolved, so that the command edits the file itself rather than replacing a link.
std::string AbsolutePath(std::string_view path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::canonical(path, error);
  return error ? std::string(path) : absolute.string();
}

// The lists that did not open, in one hint: a run from the wrong directory misses them all.
void WriteOpenHint(std::span<const ListRead> lists, Console& errors) {
  std::vector<const ListRead*> unopened;
  for (const ListRead& list : lists) {
    if (list.open_error != 0) unopened.push_back(&list);
  }
  if (unopened.empty()) return;
  const bool one_reason = std::all_of(unopened.begin(), unopened.end(), [&](const ListRead* list) {
    return list->open_error == unopened[0]->open_error;
  });
  std::vector<std::string> named;
  for (const ListRead* list : unopened) {
    named.push_back(std::string(list->path) +
                    (one_reason ? "" : " (" + tools::ErrorText(list->open_error) + ")"));
  }
  std::string text = "cannot open " + Joined(named) + " in " + WorkingDirectory();
  if (one_reason) text += ": " + tools::ErrorText(unopened[0]->open_error);
  text += unopened.size() == 1 ? ", so it reads as empty; " : ", so they read as empty; ";
  text += kHowToRun;
  errors.Write(Hint(text, kRunCommand));
}

// The hints on what reading the lists found, each on `errors`: lists that did not open, a read
// error that cut a list, lists that do not look tab-separated with integer ids, CR LF line ends.
void WriteListHints(std::span<const ListRead> lists, Console& errors) {
  WriteOpenHint(lists, errors);
  for (const ListRead& list : lists) {
    if (list.read_error == 0) continue;
    std::string text = "reading " + std::string(list.path) + " failed ";
    if (list.lines == 0) {
      text += "before its first line";
    } else {
      text += "after line ";
      AppendUnsigned(text, list.lines);
    }
    text += ": " + tools::ErrorText(list.read_error) + ", so the list ends there";
    errors.Write(Hint(text));
  }
  // Commas or spaces instead of tabs leave no tab on any line (and read "10,20" as id 10); text
  // ids (nm0000123) make most lines unreadable.
  std::vector<std::string> unlike;
  bool relations_unlike = false;
  for (const ListRead& list : lists) {
    std::string what;
    if (list.nonempty_lines > 0 && list.lines_with_tab == 0) {
      what = "no line of " + std::string(list.path) + " has a tab";
    } else if (list.bad_lines * 2 > list.nonempty_lines) {
      AppendUnsigned(what, list.bad_lines);
      what += " of ";
      AppendUnsigned(what, list.nonempty_lines);
      what += " lines of " + std::string(list.path) + " could not be read";
    } else {
      continue;
    }
    unlike.push_back(std::move(what));
    relations_unlike = relations_unlike || list.path == kRelationListPath;
  }
  if (!unlike.empty()) {
    errors.Write(Hint(Joined(unlike) +
                      ": the lists are tab-separated: id, tab, name, with integer ids" +
                      (relations_unlike ? " (the relation list: film id, tab, actor id)" : "")));
  }
  std::vector<std::string> crlf_lists;
  std::string command = "sed -i 's/\\r$//'";
  for (const ListRead& list : lists) {
    if (list.crlf_lines == 0) continue;
    crlf_lists.push_back(std::string(list.path));
    command += ' ' + tools::ShellWord(AbsolutePath(list.path));
  }
  if (!crlf_lists.empty()) {
    const bool one = crlf_lists.size() == 1;
    errors.Write(Hint(Joined(crlf_lists) + (one ? " has" : " have") +
                          " CR LF line ends: lines are cut at line feeds only, so each line, and "
                          "any name or title on it, keeps its carriage return; this converts " +
                          (one ? "the file:" : "the files:"),
                      command));
  }
}

RankingSinks ResultSinks(std::string_view result_path, ResultFiles& together) {
  return RankingSinks{Console::Out(), Console::Err(), std::string(result_path), &together};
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
  const std::array<ListRead, 2> lists = DataRead();
  const ListRead relations = BuildGraph();
  WriteListHints(std::array{lists[0], lists[1], relations}, Console::Err());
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
  // and the table waits for both. They replace the previous files together, once both are
  // written, so that a disk with room for one leaves both previous files.
  RankingList closeness_list;
  RankingList harmonic_list;
  std::thread result_files([&] {
    ResultFiles together(Console::Err());
    closeness_list = closeness(pass, A, ResultSinks(kClosenessResultPath, together));
    harmonic_list = HarmonicResult(pass, A, ResultSinks(kHarmonicResultPath, together));
    together.Place();
  });
  PrintHarmonicLines(pass, Console::Out());
  result_files.join();
  PrintRankingTable(A, closeness_list, harmonic_list, Console::Out());
  return 0;
}
