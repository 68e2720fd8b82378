// actor-report: turns the program's two top-100 result files into visualization/report.html, a
// self-contained page with bar charts of both lists, a rank comparison chart and the films and
// co-actors of each list's top 10 (counted from the program's three input lists).
//
// Paths are those the program uses, relative to its working directory (--run-dir, default run).
#include <iostream>
#include <set>
#include <string_view>

#include "command_line.h"
#include "line_reader.h"
#include "output_file.h"
#include "paths.h"
#include "report_data.h"
#include "report_html.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: actor-report [--run-dir DIR]
Writes DIR/visualization/report.html from DIR/visualization/top_actors_c.txt and
top_actors_h.txt, with film and co-actor counts from DIR/../data/data_actor_graph/Attori.txt,
FilmFiltrati.txt and DIR/data/Relazioni.txt. DIR is the program's working directory [default: run];
--run-dir=DIR works too. A result file without any ranked actor is an error (exit status 1).
)";

int Run(const std::filesystem::path& run_dir) {
  const auto visualization = run_dir / "visualization";
  const auto closeness_path = visualization / "top_actors_c.txt";
  const auto harmonic_path = visualization / "top_actors_h.txt";
  const std::string hint = "Run the program first in " + tools::ShownPath(run_dir) +
                           " (make run, or ../build/actor-centrality from inside it) so that it "
                           "writes its result files into " +
                           tools::ShownPath(visualization) + ".\n";
  tools::ReportContent content;
  try {
    content.closeness = tools::ReadRanking(closeness_path, std::cerr);
    content.harmonic = tools::ReadRanking(harmonic_path, std::cerr);
  } catch (const tools::InputError& e) {
    std::cerr << "actor-report: error: " << e.what() << "\n" << hint;
    return 1;
  }
  if (content.closeness.empty() || content.harmonic.empty()) {
    std::cerr << "actor-report: error: no ranked actor in "
              << tools::ShownPath(content.closeness.empty() ? closeness_path : harmonic_path)
              << ", so there is nothing to report; no page was written.\n"
              << hint;
    return 1;
  }
  content.source = tools::ShownPath(visualization);

  std::set<std::int32_t> ids;
  for (const auto* list : {&content.closeness, &content.harmonic}) {
    for (const auto& actor : *list) ids.insert(actor.id);
  }
  const std::vector<std::int32_t> actors(ids.begin(), ids.end());
  const tools::InputLists lists{run_dir / ".." / "data" / "data_actor_graph" / "Attori.txt",
                                run_dir / ".." / "data" / "data_actor_graph" / "FilmFiltrati.txt",
                                run_dir / "data" / "Relazioni.txt"};
  if (const auto counts = tools::CountFilmsAndCoActors(lists, actors, std::cerr)) {
    for (std::size_t i = 0; i < actors.size(); ++i) content.counts[actors[i]] = (*counts)[i];
  }

  tools::OutputFile page(visualization / "report.html");
  page.Write(tools::RenderReport(content));
  page.Close();
  page.RenameIntoPlace();
  std::cout << "Wrote " << tools::ShownPath(page.Target()) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path run_dir = "run";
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
