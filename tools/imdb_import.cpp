// imdb-import: converts the public IMDb dataset files (title.basics, title.principals,
// name.basics and, for a vote threshold, title.ratings; each gzip or plain TSV) into the actor
// list, film list and relation list that actor-centrality reads.
//
// The files are read in three streaming passes by imdb_dataset.h, with the selection given on the
// command line; malformed lines are reported (the first 50 of each file) and skipped. Outputs go
// to temporary files beside their targets and replace the three lists together, all or none,
// only once all three are complete, so a failed run leaves the previous lists untouched; an
// import that keeps nothing writes nothing. The renames happen under a lock on the lists'
// directories, so two imports into the same place never leave lists of both, and are recorded in a
// journal beside the actor list until the last is done, so that the next import (or --recover) puts
// back the previous lists of an import killed between two renames. Beside each list a note says
// which tool wrote it: lists that neither this tool nor the sample generator wrote are replaced
// only with --force.
//
// Choices the lists rely on: a film is written only when at least one of its actors is, so the
// three lists agree; relations follow `ordering` within a film, films ascend by id, and repeated
// entries stay as they are.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "directory_lock.h"
#include "imdb_dataset.h"
#include "output_file.h"
#include "paths.h"
#include "replacement_journal.h"
#include "written_note.h"

namespace {

using Path = std::filesystem::path;

constexpr std::string_view kUsage = R"(Usage: imdb-import [options]
Converts the IMDb dataset files into the three lists actor-centrality reads.

Input files (gzip or plain TSV, told apart by their content):
  --imdb-dir DIR      directory with name.basics.tsv.gz, title.basics.tsv.gz,
                      title.principals.tsv.gz and, for --min-votes,
                      title.ratings.tsv.gz (the names without .gz are tried too)
                      [default: .]
  --names FILE        name.basics file, instead of the one in --imdb-dir
  --titles FILE       title.basics file
  --principals FILE   title.principals file
  --ratings FILE      title.ratings file
Output:
  --run-dir DIR       the program's working directory [default: run]: writes
                      DIR/../data/data_actor_graph/Attori.txt and
                      .../FilmFiltrati.txt and DIR/data/Relazioni.txt, and
                      creates DIR/visualization/ for the results
  --out DIR           writes Attori.txt, FilmFiltrati.txt and Relazioni.txt into
                      DIR instead (not with --run-dir)
  --no-wait           stop with an error, instead of waiting, while another
                      import is replacing lists in the same directories
  --force             replace lists that neither imdb-import nor
                      generate-sample wrote (without it the import refuses them)
  --recover           only put back the previous lists of an import stopped
                      while it replaced them (--run-dir, --out); reads no input
Selection:
  --types LIST        comma-separated title types to keep [default: movie]
  --min-year YEAR     keep titles starting in YEAR or later (titles without a
                      year are dropped)
  --max-year YEAR     keep titles starting in YEAR or earlier (likewise)
  --min-votes N       keep titles with at least N votes in title.ratings
  --with-self         keep people credited as 'self' as well as 'actor' and
                      'actress'
Adult titles are always dropped. A film is written only if one of its actors is.
Two imports into the same directories replace the lists one after the other,
never mixed; an import stopped while it replaced them is undone by the next one
(or by --recover).
A value may follow its option after a space or after '=' (--run-dir=run).
)";

struct Options {
  Path imdb_dir = ".";
  std::optional<Path> names, titles, principals, ratings;
  Path run_dir = "run";
  bool run_dir_given = false;
  std::optional<Path> out_dir;
  bool no_wait = false;
  bool force = false;
  bool recover = false;
  imdb::Selection selection;
};

using tools::UsageError;

constexpr tools::CommandOption kOwnOptions[] = {
    {"imdb-dir", true}, {"names", true},   {"titles", true}, {"principals", true},
    {"ratings", true},  {"run-dir", true}, {"out", true},    {"no-wait", false},
    {"force", false},   {"recover", false}};

// Returns nullopt when --help was given (the usage has been printed).
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  const std::pair<std::string_view, Path*> paths[] = {{"imdb-dir", &options.imdb_dir},
                                                      {"run-dir", &options.run_dir}};
  const std::pair<std::string_view, std::optional<Path>*> files[] = {
      {"names", &options.names},
      {"titles", &options.titles},
      {"principals", &options.principals},
      {"ratings", &options.ratings},
      {"out", &options.out_dir}};
  auto find = [](const auto& table, std::string_view name) {
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [&](const auto& entry) { return entry.first == name; });
    return it == std::end(table) ? nullptr : it->second;
  };
  std::vector<tools::CommandOption> table(std::begin(kOwnOptions), std::end(kOwnOptions));
  table.insert(table.end(), std::begin(imdb::kSelectionOptions), std::end(imdb::kSelectionOptions));
  const bool parsed = tools::ParseCommandLine(
      argc, argv, kUsage, table, [&](std::string_view name, std::string_view value) {
        if (imdb::HandleSelectionOption(options.selection, name, value)) {
          return;
        } else if (name == "no-wait") {
          options.no_wait = true;
        } else if (name == "force") {
          options.force = true;
        } else if (name == "recover") {
          options.recover = true;
        } else if (Path* path = find(paths, name)) {
          *path = value;
          options.run_dir_given |= name == "run-dir";
        } else if (std::optional<Path>* file = find(files, name)) {
          *file = value;
        }
      });
  if (!parsed) return std::nullopt;
  if (options.out_dir && options.run_dir_given) {
    throw UsageError(
        "--out and --run-dir cannot be used together (--out DIR writes all three "
        "lists into DIR, --run-dir DIR where the program run in DIR reads them)");
  }
  return options;
}

struct OutputPaths {
  Path actors, films, relations;
  std::optional<Path> results;  // the program's result directory, for a run directory
};

OutputPaths OutputPathsOf(const Options& options) {
  if (options.out_dir) {
    return {*options.out_dir / "Attori.txt", *options.out_dir / "FilmFiltrati.txt",
            *options.out_dir / "Relazioni.txt", std::nullopt};
  }
  const Path lists = options.run_dir / ".." / "data" / "data_actor_graph";
  return {lists / "Attori.txt", lists / "FilmFiltrati.txt",
          options.run_dir / "data" / "Relazioni.txt", options.run_dir / "visualization"};
}

void PrintSummary(const std::vector<imdb::FileStats>& stats, std::size_t unnamed,
                  std::size_t films_without_actor) {
  std::fprintf(stderr, "imdb-import summary:\n");
  for (const imdb::FileStats& s : stats) {
    std::fprintf(stderr,
                 "  %-17s %11llu lines read %11llu kept %8llu skipped as malformed  (%.1f MB in "
                 "%.2f s)\n",
                 s.name.c_str(), static_cast<unsigned long long>(s.read),
                 static_cast<unsigned long long>(s.kept),
                 static_cast<unsigned long long>(s.skipped),
                 static_cast<double>(s.file_bytes) / 1e6, s.seconds);
  }
  std::fprintf(stderr,
               "  dropped: %zu cast entries whose person is not in name.basics, %zu films "
               "without any kept actor\n",
               unnamed, films_without_actor);
}

constexpr char kLockName[] = ".imdb-import.lock";

void SayWaiting(const Path& lock_file) {
  std::cerr << "imdb-import: waiting for another import into "
            << tools::ShownPath(lock_file.parent_path()) << " to finish (it holds "
            << tools::ShownPath(lock_file) << ")\n";
}

// The lock of every directory in which `targets` lie (of those that exist, with `existing_only`),
// so that another import into any of them waits (or, with --no-wait, stops) until this one is
// done: two imports never leave lists of both.
std::deque<tools::DirectoryLock> LockDirectories(std::span<const Path> targets, bool no_wait,
                                                 bool existing_only) {
  struct Dir {
    Path real, given;
  };
  std::vector<Dir> dirs;
  for (const Path& target : targets) {
    const Path given = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    if (existing_only && !std::filesystem::is_directory(given, error)) continue;
    const Path real = std::filesystem::canonical(given, error);
    dirs.push_back({error ? std::filesystem::absolute(given).lexically_normal() : real, given});
  }
  // Every import locks in the same order, so that two never wait for each other.
  std::sort(dirs.begin(), dirs.end(), [](const Dir& a, const Dir& b) { return a.real < b.real; });
  dirs.erase(std::unique(dirs.begin(), dirs.end(),
                         [](const Dir& a, const Dir& b) { return a.real == b.real; }),
             dirs.end());
  std::deque<tools::DirectoryLock> locks;
  for (const Dir& dir : dirs) {
    try {
      locks.emplace_back(
          dir.given, kLockName,
          no_wait ? tools::DirectoryLock::Wait::kNo : tools::DirectoryLock::Wait::kYes, SayWaiting);
    } catch (const tools::LockBusy& busy) {
      throw std::runtime_error(
          "another import is replacing the lists in " + tools::ShownPath(dir.given) +
          " (it holds " + busy.what() +
          "); nothing was replaced. Without --no-wait, the import waits for it");
    }
  }
  return locks;
}

using Targets = std::array<Path, 3>;  // the actor, film and relation lists

constexpr const char* kListNouns[] = {"actors", "films", "relations"};

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// Under the locks: puts back the previous lists of an import killed between its renames, and
// removes the hidden files that killed imports left beside the lists. Returns whether it did
// either, having said what on standard error.
bool Recover(const Targets& targets) {
  const Path journal = tools::ImportJournal(targets[0]);
  const std::optional<tools::RollBack> undone = tools::RollBackReplacement(journal);
  if (undone) {
    std::vector<std::string> back, removed;
    for (const tools::RolledBack& list : *undone) {
      // The notes go with their lists, unnamed.
      if (std::none_of(targets.begin(), targets.end(), [&](const Path& target) {
            return target.filename() == list.target.filename();
          })) {
        continue;
      }
      (list.had_previous ? back : removed).push_back(tools::ShownPath(list.target));
    }
    std::cerr << "imdb-import: an import into " << tools::ShownPath(journal.parent_path())
              << " was stopped while it replaced the lists; undone:"
              << (back.empty() ? "" : " the previous " + Joined(back, ", ") + " put back")
              << (back.empty() || removed.empty() ? "" : ";")
              << (removed.empty() ? "" : " " + Joined(removed, ", ") + " removed (new then)")
              << "\n";
  }
  std::vector<std::string> leftovers;
  auto remove_beside = [&](const Path& path) {
    for (const Path& removed : tools::RemoveLeftovers(path)) {
      leftovers.push_back(tools::ShownPath(removed));
    }
  };
  for (const Path& target : targets) {
    remove_beside(target);
    remove_beside(tools::NotePath(target));
  }
  remove_beside(journal);
  if (!leftovers.empty()) {
    std::cerr << "imdb-import: removed what stopped imports left: " << Joined(leftovers, ", ")
              << "\n";
  }
  return undone || !leftovers.empty();
}

// The lines that hold at least one byte: a list's records.
std::uint64_t CountLines(const Path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::uint64_t lines = 0;
  bool in_line = false;
  char buffer[1 << 16];
  for (std::size_t size; (size = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    for (std::size_t i = 0; i < size; ++i) {
      if (buffer[i] == '\n') {
        lines += in_line;
        in_line = false;
      } else {
        in_line = true;
      }
    }
  }
  std::fclose(file);
  return lines + in_line;
}

// What stands where a list goes, before the import replaces it.
struct Previous {
  bool exists = false;
  std::uint64_t lines = 0;
  std::optional<std::string> writer;  // the tool whose note matches it
};

bool Replaceable(const Previous& previous) {
  return !previous.exists || previous.writer == "imdb-import" ||
         previous.writer == "generate-sample";
}

// Under the locks: makes the lists whole again (Recover) and tells what stands at each target.
// Refuses, unless --force, lists that neither this tool nor the sample generator wrote.
std::array<Previous, 3> Survey(const Targets& targets, bool force) {
  Recover(targets);
  std::array<Previous, 3> previous;
  std::vector<std::string> foreign;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(targets[i], error)) continue;
    previous[i] = {true, CountLines(targets[i]), tools::WrittenBy(targets[i])};
    if (!Replaceable(previous[i])) {
      foreign.push_back(tools::ShownPath(targets[i]) + " (" + std::to_string(previous[i].lines) +
                        (previous[i].lines == 1 ? " line)" : " lines)"));
    }
  }
  if (!foreign.empty() && !force) {
    throw std::runtime_error(
        "imdb-import did not write " + Joined(foreign, ", ") +
        ", which would be replaced; --force replaces them (copy them elsewhere first to keep "
        "them). Nothing was written");
  }
  return previous;
}

// For the summary: what a list replaced.
std::string ReplacedText(const Previous& previous, const char* noun) {
  if (!previous.exists) return "";
  const std::string count = std::to_string(previous.lines) + " " + noun;
  if (previous.writer == "imdb-import") return " (replacing " + count + " written by imdb-import)";
  if (previous.writer == "generate-sample") {
    return " (replacing " + count + " of the generated sample)";
  }
  return " (replacing " + count + " that imdb-import did not write, with --force)";
}

// `text` as one shell word.
std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_./+-=:@,") == std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How to run the program on what was written, for the end of the summary. The program reads its
// lists at fixed paths relative to its working directory RUN: RUN/../data/data_actor_graph/ and
// RUN/data/.
std::string HowToRank(const Options& options) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Built beside the tools' folder: build/tools/imdb-import, build/actor-centrality.
  const Path program =
      fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "actor-centrality";
  const bool found = !error && fs::exists(program, error);
  if (options.out_dir) {
    const std::string out = ShellWord(tools::ShownPath(*options.out_dir));
    std::string text =
        "  to rank them, put them where the program reads them, relative to its working "
        "directory RUN (imdb-import --run-dir RUN writes them there directly):\n";
    text += "    mkdir -p RUN/../data/data_actor_graph RUN/data RUN/visualization\n";
    text += "    mv " + out + "/Attori.txt " + out +
            "/FilmFiltrati.txt RUN/../data/data_actor_graph/\n";
    text += "    mv " + out + "/Relazioni.txt RUN/data/\n";
    text += "    cd RUN && " + ShellWord(found ? program.string() : "actor-centrality") +
            "   (or, in the repository: make run RUN_DIR=RUN)\n";
    return text;
  }
  std::string run = "actor-centrality";
  if (found) {
    // Relative to the run directory as the system resolves "..", or absolute when shorter.
    const Path real = fs::canonical(program, error);
    std::string relative = fs::proximate(real, fs::canonical(options.run_dir, error)).string();
    if (relative.find('/') == std::string::npos) relative = "./" + relative;
    run = ShellWord(!error && relative.size() < real.string().size() ? relative : real.string());
  }
  return "  to rank them: cd " + ShellWord(tools::ShownPath(options.run_dir)) + " && " + run +
         "   (or, in the repository: make run RUN_DIR=" +
         ShellWord(fs::absolute(options.run_dir).lexically_normal().string()) + ")\n";
}

// Prints a malformed line of an input, the first 50 of each file; the others are only counted.
void ReportMalformed(const Path& file, std::uint64_t line, std::string_view why,
                     std::uint64_t count) {
  constexpr std::uint64_t kReportedMalformed = 50;
  if (count > kReportedMalformed) return;
  const std::string shown = tools::ShownPath(file);
  std::cerr << shown << ":" << line << ": malformed line (" << why << "), skipped\n";
  if (count == kReportedMalformed) {
    std::cerr << shown << ": further malformed lines are only counted\n";
  }
}

int Run(const Options& options) {
  const OutputPaths paths = OutputPathsOf(options);
  const Targets targets = {paths.actors, paths.films, paths.relations};
  if (options.recover) {
    const auto locks = LockDirectories(targets, options.no_wait, true);
    if (!Recover(targets)) {
      std::cerr << "imdb-import: nothing to recover: no import into "
                << tools::ShownPath(tools::ImportJournal(paths.actors).parent_path())
                << " was stopped while it replaced the lists\n";
    }
    return 0;
  }
  const imdb::Selection& selection = options.selection;
  if (selection.min_year && selection.max_year && *selection.min_year > *selection.max_year) {
    throw std::runtime_error("--min-year " + std::to_string(*selection.min_year) +
                             " is after --max-year " + std::to_string(*selection.max_year) +
                             ", so no title can be kept; nothing was written");
  }
  imdb::OpenedFiles inputs = imdb::OpenDataset(
      {.titles = imdb::InputPath(options.titles, options.imdb_dir, "title.basics"),
       .principals = imdb::InputPath(options.principals, options.imdb_dir, "title.principals"),
       .names = imdb::InputPath(options.names, options.imdb_dir, "name.basics"),
       .ratings = imdb::InputPath(options.ratings, options.imdb_dir, "title.ratings")},
      selection);
  // Before minutes of reading: the lists in place may be replaced (the survey is made again
  // before the renames, since another import may replace them meanwhile).
  {
    const auto locks = LockDirectories(targets, options.no_wait, true);
    Survey(targets, options.force);
  }

  const imdb::Dataset data = imdb::ReadDataset(inputs, selection, {.malformed = ReportMalformed});
  const imdb::TextById& films = data.films;
  const imdb::TextById& names = data.names;
  PrintSummary(data.stats, data.unnamed, films.Size() - data.cast_films.size());
  if (data.relations.empty()) {
    throw std::runtime_error(
        "nothing to import: " + imdb::NothingKept(selection, films.Size(), data.cast_entries) +
        ". The previous lists were left as they were");
  }

  // The program writes its results there and never creates it itself.
  if (paths.results) tools::MakeDirectories(*paths.results);
  tools::OutputFile actors_out(paths.actors), films_out(paths.films),
      relations_out(paths.relations);
  for (std::size_t i = 0; i < names.Size(); ++i) {
    actors_out.WriteInt(names.Id(i));
    actors_out.Write("\t");
    actors_out.Write(names.Text(i));
    actors_out.Write("\n");
  }
  for (std::size_t i = 0; i < films.Size(); ++i) {
    if (!std::binary_search(data.cast_films.begin(), data.cast_films.end(), films.Id(i))) continue;
    films_out.WriteInt(films.Id(i));
    films_out.Write("\t");
    films_out.Write(films.Text(i));
    films_out.Write("\n");
  }
  for (const imdb::Relation& r : data.relations) {
    relations_out.WriteInt(r.film);
    relations_out.Write("\t");
    relations_out.WriteInt(r.actor);
    relations_out.Write("\n");
  }
  tools::OutputFile* const lists[] = {&actors_out, &films_out, &relations_out};
  for (tools::OutputFile* list : lists) list->Close();
  std::array<Previous, 3> previous;
  {
    // Each list with its note, recorded in the journal until the last rename is done.
    const auto locks = LockDirectories(targets, options.no_wait, false);
    previous = Survey(targets, options.force);
    tools::PlaceWithNotes(lists, "imdb-import", tools::ImportJournal(paths.actors));
  }

  const std::size_t written[] = {names.Size(), data.cast_films.size(), data.relations.size()};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::cerr << "  wrote " << written[i] << " " << kListNouns[i] << " to "
              << tools::ShownPath(targets[i]) << ReplacedText(previous[i], kListNouns[i]) << "\n";
  }
  std::cerr << HowToRank(options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::optional<Options> options = ParseOptions(argc, argv);
    return options ? Run(*options) : 0;
  } catch (const UsageError& e) {
    return tools::ReportUsageError("imdb-import", e.what());
  } catch (const std::exception& e) {
    std::cerr << "imdb-import: error: " << e.what() << "\n";
    return 1;
  }
}
