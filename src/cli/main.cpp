// actor-rank: the analysts' command. Reads a film graph from lists in any folder or from IMDb's
// dataset files, ranks its actors with the engine's library call and writes the best k of each
// ranking in a chosen format, to standard output or to a file written whole or not at all.
//
// It writes nothing but what it is asked for: the rows, a progress bar on standard error while
// that is a terminal (not with --quiet), and on failure the lines saying why. Ctrl-C cancels the
// ranking through the engine's cancel flag, so that a partial output file is removed.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "actor_centrality.h"
#include "command_line.h"
#include "formats.h"
#include "graph_input.h"
#include "options.h"
#include "output_file.h"
#include "progress_bar.h"

#ifndef ACTOR_RANK_VERSION
#define ACTOR_RANK_VERSION "unknown"
#endif

namespace {

namespace ac = actor_centrality;
using actor_rank::Options;

constexpr int kDataErrorStatus = 1;
constexpr int kUsageStatus = 2;
constexpr int kInterruptedStatus = 130;

std::atomic<bool> cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C (or SIGTERM) cancels the ranking; a second one ends the process at once.
void Cancel(int signal) {
  cancel.store(true);
  std::signal(signal, SIG_DFL);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe or a full disk: nothing else to say it on
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void Say(std::string_view line) {
  WriteAll(STDERR_FILENO, "actor-rank: " + std::string(line) + "\n");
}

ac::Graph LoadGraph(const Options& options) {
  const actor_rank::GraphSource& source = options.source;
  switch (source.kind) {
    case actor_rank::GraphSource::Kind::kFiles:
      return actor_rank::LoadLists({source.actors, source.films, source.relations});
    case actor_rank::GraphSource::Kind::kLists:
      return actor_rank::LoadLists(actor_rank::ListsIn(source.dir));
    case actor_rank::GraphSource::Kind::kImdb:
      break;
  }
  return actor_rank::LoadImdb(source.dir, source.selection, !options.quiet,
                              options.quiet ? std::function<void(const std::string&)>() : Say);
}

// The progress bar of the ranking, drawn from the engine's progress thread once the number of
// scans to decide is known.
class RankingBar {
 public:
  void Update(const ac::Progress& progress) {
    if (!bar_ && progress.sources > 0) bar_.emplace("ranking", progress.sources, "actors");
    if (bar_) bar_->Update(progress.completed + progress.abandoned, progress.abandoned);
  }
  void Finish() {
    if (bar_) bar_->Finish();
  }

 private:
  std::optional<tools::ProgressBar> bar_;
};

int Run(const Options& options) {
  // An output that cannot be written is told before the graph is read; its temporary file is
  // made again only once the graph is read, so that Ctrl-C while reading (which ends the
  // process) leaves none behind.
  if (options.output) {
    const tools::OutputFile probe(*options.output, tools::OutputFile::MissingDirectory::kFail);
  }
  const ac::Graph graph = LoadGraph(options);
  std::vector<std::int32_t> among;
  if (options.among) among = actor_rank::ReadActorIds(*options.among, graph);
  // From here Ctrl-C cancels the ranking, and the temporary file is removed on the way out.
  std::signal(SIGINT, Cancel);
  std::signal(SIGTERM, Cancel);
  std::unique_ptr<tools::OutputFile> output;
  if (options.output) {
    output = std::make_unique<tools::OutputFile>(*options.output,
                                                 tools::OutputFile::MissingDirectory::kFail);
  }

  ac::RankOptions rank;
  rank.k = options.k;
  rank.closeness = options.closeness;
  rank.harmonic = options.harmonic;
  rank.include_ties = options.ties;
  rank.threads = options.threads;
  rank.memory_budget = options.memory;
  rank.among = std::move(among);
  RankingBar bar;
  if (!options.quiet && isatty(STDERR_FILENO) == 1) {
    rank.progress = [&bar](const ac::Progress& progress) { bar.Update(progress); };
  }
  rank.cancel = &cancel;
  const ac::RankResult result = ac::Rank(graph, rank);
  bar.Finish();
  if (result.cancelled) return kInterruptedStatus;

  const std::vector<actor_rank::Row> rows = actor_rank::RowsOf(result);
  const std::string text =
      actor_rank::Render(rows, actor_rank::ChosenFormat(options, isatty(STDOUT_FILENO) == 1));
  if (output) {
    output->Write(text);
    output->Close();
    output->RenameIntoPlace();
  } else {
    WriteAll(STDOUT_FILENO, text);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  actor_rank::Request request;
  try {
    request = actor_rank::ParseArguments(argc, argv);
  } catch (const tools::UsageError& e) {
    Say(std::string(e.what()) + " (actor-rank --help lists the options)");
    return kUsageStatus;
  }
  if (request.kind == actor_rank::Request::Kind::kHelp) return 0;
  if (request.kind == actor_rank::Request::Kind::kVersion) {
    WriteAll(STDOUT_FILENO, "actor-rank " ACTOR_RANK_VERSION "\n");
    return 0;
  }
  try {
    return Run(request.options);
  } catch (const actor_rank::DataError& e) {
    for (const std::string& line : e.Lines()) Say(line);
    return kDataErrorStatus;
  } catch (const std::exception& e) {
    Say(e.what());
    return kDataErrorStatus;
  }
}
