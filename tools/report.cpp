// actor-report: turns the program's two top-100 result files into visualization/report.html, a
// self-contained page about the run: the data set (counts, components, paths, the run's date),
// the top 10 of each list with each actor's distances to the others and exact values from a
// breadth-first search in the input lists, dot plots of both lists, a rank comparison of the top
// 20 and the films of the top actors. Ranks are by exact value: actors whose values print alike
// in the result files are told apart by searches of their own.
//
// Paths are those the program uses, relative to its working directory (--run-dir, default run).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "line_reader.h"
#include "output_file.h"
#include "paths.h"
#include "progress_bar.h"
#include "replacement_journal.h"
#include "report_data.h"
#include "report_graph.h"
#include "report_html.h"
#include "report_ranks.h"
#include "text_width.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage = R"(Usage: actor-report [--run-dir DIR]
Writes DIR/visualization/report.html from DIR/visualization/top_actors_c.txt and
top_actors_h.txt, with the data set, distances and films computed from the
program's input lists DIR/../data/data_actor_graph/Attori.txt, FilmFiltrati.txt
and DIR/data/Relazioni.txt.
DIR is the program's working directory [default: run]; --run-dir=DIR works too.
A result file without any ranked actor is an error (exit status 1).
)";

// What to type to run the program in `run_dir`. The program lies in the root of the build
// folder, and this tool in its tools/ folder, so the program is found from this executable's own
// path. After `cd`, the program is named relative to the run directory when that climbs at most
// one level (run/ beside build/), by its absolute path otherwise.
std::string RunHint(const fs::path& run_dir) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path build = self.parent_path().parent_path();
  const fs::path program = build / "actor-centrality";
  const fs::path dir = fs::weakly_canonical(fs::absolute(run_dir, error), error);
  fs::path named = program;
  const fs::path relative = program.lexically_relative(dir);
  int climbs = 0;
  for (const fs::path& part : relative) climbs += part == "..";
  if (!relative.empty() && climbs <= 1) {
    named = relative.has_parent_path() ? relative : fs::path(".") / relative;
  }
  std::string command;
  const fs::path visualization = run_dir / "visualization";
  if (!fs::is_directory(visualization, error)) {
    command += "mkdir -p " + tools::ShellWord(tools::ShownPath(visualization)) + " && ";
  }
  command += "cd " + tools::ShellWord(tools::ShownPath(run_dir)) + " && " +
             tools::ShellWord(named.string());

  std::string hint = tools::WrapText("Run the program first in " + tools::ShownPath(run_dir) +
                                         ", so that it writes its result files into " +
                                         tools::ShownPath(visualization) + ":",
                                     tools::kMessageColumns, "") +
                     "  " + command + "\n";
  if (!fs::exists(program, error)) {
    hint += tools::WrapText(
        "(the program is not built yet: " + tools::ShownPath(program) + " is missing)",
        tools::kMessageColumns, "");
  }
  const fs::path repository = build.parent_path();
  if (fs::equivalent(dir, repository / "run", error) && fs::exists(repository / "Makefile")) {
    hint += fs::equivalent(repository, fs::current_path(error), error)
                ? std::string("or: make run")
                : "or, in " + tools::ShownPath(repository) + ": make run";
    if (build.filename() != "build")
      hint += " BUILD=" + tools::ShellWord(build.filename().string());
    hint += "\n";
  }
  return hint;
}

fs::file_time_type ModifiedAt(const fs::path& path) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  return error ? fs::file_time_type::min() : time;
}

std::string UtcText(fs::file_time_type time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(
      std::chrono::time_point_cast<std::chrono::microseconds>(time)));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

void AddDataSet(tools::ReportContent& content, const tools::InputLists& lists,
                fs::file_time_type results_written) {
  content.input_paths = {tools::ShownPath(lists.actors), tools::ShownPath(lists.films),
                         tools::ShownPath(lists.relations)};
  tools::DataSet data;
  try {
    data = tools::LoadDataSet(lists);
  } catch (const tools::InputError& e) {
    std::cerr << "warning: " << e.what() << "\n"
              << "The data set, the distances and the films are left out of the page.\n";
    content.lists_problem = e.what();
    return;
  }
  for (const auto* path : {&lists.actors, &lists.films, &lists.relations}) {
    content.lists_changed_later |= ModifiedAt(*path) > results_written;
  }
  tools::DataSetSummary summary;
  summary.actors = data.actors.Count();
  summary.films = data.films.Count();
  summary.relations = data.relations;
  summary.dropped_relations = data.dropped_relations;
  for (const std::uint64_t lines : data.unreadable_lines) summary.unreadable_lines += lines;
  summary.components = tools::ConnectedComponents(data);
  content.data_set = summary;

  // One search from each actor of the top 10s, and from each actor whose value prints like
  // another's, whose exact value decides its rank. The exact ranks only ever move an actor down
  // from its rank as printed, so the top 10s that follow are among those searched.
  std::map<std::int32_t, tools::DistanceProfile> profiles;
  for (const auto* list : {&content.closeness, &content.harmonic}) {
    std::vector<std::int32_t> ids = tools::TiedIds(*list);
    for (std::size_t i = 0; i < tools::TopCount(*list, tools::kTopTable); ++i) {
      ids.push_back((*list)[i].id);
    }
    for (const std::int32_t id : ids) {
      if (!data.actors.Contains(id) || profiles.contains(id)) continue;  // unlisted: lists changed
      profiles.emplace(id, tools::ProfileOf(data, id));
    }
  }
  tools::RankByExactValues(content.closeness, tools::Measure::kCloseness, profiles);
  tools::RankByExactValues(content.harmonic, tools::Measure::kHarmonic, profiles);
  for (const auto* list : {&content.closeness, &content.harmonic}) {
    for (std::size_t i = 0; i < tools::TopCount(*list, tools::kTopTable); ++i) {
      const std::int32_t id = (*list)[i].id;
      const auto profile = profiles.find(id);
      if (profile == profiles.end() || content.top_actors.contains(id)) continue;
      content.top_actors[id] = {profile->second, tools::FilmTitlesOf(data, id)};
    }
  }
}

// Lists that an import was stopped while replacing may be a mix of two imports: the report refuses
// them, with the command that puts the previous lists back (imdb-import lies beside this tool).
bool RefusesInterruptedImport(const fs::path& run_dir, const fs::path& actor_list) {
  const fs::path journal = tools::ImportJournal(actor_list);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(journal, error))) return false;
  const fs::path importer = fs::read_symlink("/proc/self/exe", error).parent_path() / "imdb-import";
  std::cerr << "actor-report: error: the lists may mix two imports: an import into "
            << tools::ShownPath(journal.parent_path())
            << " was stopped while it replaced them, so no page was written.\n"
            << "Put the previous lists back with:\n  "
            << tools::ShellWord(fs::proximate(importer, error).string()) << " --recover --run-dir "
            << tools::ShellWord(tools::ShownPath(run_dir)) << "\n";
  return true;
}

int Run(const fs::path& run_dir) {
  const tools::InputLists lists = {
      run_dir / ".." / "data" / "data_actor_graph" / "Attori.txt",
      run_dir / ".." / "data" / "data_actor_graph" / "FilmFiltrati.txt",
      run_dir / "data" / "Relazioni.txt"};
  if (RefusesInterruptedImport(run_dir, lists.actors)) return 1;
  const auto visualization = run_dir / "visualization";
  const auto closeness_path = visualization / "top_actors_c.txt";
  const auto harmonic_path = visualization / "top_actors_h.txt";
  tools::ReportContent content;
  try {
    content.closeness = tools::ReadRanking(closeness_path, std::cerr);
    content.harmonic = tools::ReadRanking(harmonic_path, std::cerr);
  } catch (const tools::InputError& e) {
    std::cerr << "actor-report: error: " << e.what() << "\n" << RunHint(run_dir);
    return 1;
  }
  if (content.closeness.empty() || content.harmonic.empty()) {
    std::cerr << "actor-report: error: no ranked actor in "
              << tools::ShownPath(content.closeness.empty() ? closeness_path : harmonic_path)
              << "\nThere is nothing to report, so no page was written.\n"
              << RunHint(run_dir);
    return 1;
  }
  content.source = tools::ShownPath(visualization);
  const auto written = std::max(ModifiedAt(closeness_path), ModifiedAt(harmonic_path));
  content.results_written = UtcText(written);
  AddDataSet(content, lists, written);

  tools::OutputFile page(visualization / "report.html");
  page.Write(tools::RenderReport(content));
  page.Close();
  page.RenameIntoPlace();
  std::cout << "Wrote " << tools::ShownPath(page.Target()) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path run_dir = "run";
  constexpr tools::CommandOption kOptions[] = {{"run-dir", true}};
  try {
    if (!tools::ParseCommandLine(
            argc, argv, kUsage, kOptions,
            [&](std::string_view, std::string_view value) { run_dir = value; })) {
      return 0;
    }
  } catch (const tools::UsageError& e) {
    return tools::ReportUsageError("actor-report", e.what());
  }
  try {
    return Run(run_dir);
  } catch (const std::exception& e) {
    std::cerr << "actor-report: error: " << e.what() << "\n";
    return 1;
  }
}
