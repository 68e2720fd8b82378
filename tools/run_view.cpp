// run-view: shows a run of actor-centrality on a terminal without letting its progress lines
// scroll everything else away. The program's whole output goes unchanged into a log file; the
// terminal shows the count lines, the listing, a live progress bar per ranking (actors done,
// skipped, rate, time left) with a summary line when the ranking ends, and the final table: on a
// terminal, as many of its top rows as fit below the summaries, then a line naming the log.
//
// It runs the given command with its standard output on a pipe and ends with the command's exit
// status; without a command it reads the output from standard input. An interrupt (Ctrl-C, or
// SIGTERM, SIGHUP) is passed on to the command; once it has ended, one line says that the run was
// interrupted and where its partial output is, and the status is 128 + the signal.
//
// What it relies on in the program's output (the lines of a name hold anything but a line feed):
//   - "Numero attori: N" gives the number of actors, the total of each bar;
//   - the banner line, followed by one empty line, starts the rankings;
//   - a completed scan prints "ID NAME" then "\tCC: value" (closeness) or "\tHC: value"
//     (harmonic), a skipped one "ID NAME SKIPPED". A line starting with a tab is always a value
//     line, and a line ending in " SKIPPED" is a skip unless a value line follows it (then it was
//     the name line of an actor whose name ends so). The harmonic ranking cannot skip before it
//     has completed its first scans, so skips before the first "\tHC:" line are the closeness
//     ranking's;
//   - the final table starts with an empty line, the only one after the banner's.
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "command_line.h"
#include "paths.h"
#include "progress_bar.h"

extern char** environ;

namespace {

constexpr std::string_view kUsage =
    R"(Usage: run-view --log FILE [--run-dir DIR] [--] [COMMAND [ARGUMENT...]]
Runs COMMAND (actor-centrality) and shows its output on the terminal in short: the counts, the
listing, a progress bar per ranking and the top rows of the final table that fit the terminal. The
whole output goes to FILE unchanged. Ends with COMMAND's exit status. --run-dir runs COMMAND in
DIR (FILE stays relative to where run-view runs). Without COMMAND, the output is read from
standard input. Ctrl-C stops COMMAND and says where its partial output is.
)";

constexpr std::string_view kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?";
constexpr std::string_view kActorCount = "Numero attori: ";
constexpr std::string_view kBadLine = "Could not read the line ";
constexpr std::string_view kSkipped = " SKIPPED";
constexpr std::size_t kShownBadLines = 10;
// The table gets at least its header and a few rows, however low the terminal.
constexpr int kMinTableRows = 5;

class View {
 public:
  explicit View(std::string log_name) : log_name_(std::move(log_name)) {}

  void Line(std::string_view text) {
    switch (phase_) {
      case Phase::kHead:
        HeadLine(text);
        break;
      case Phase::kBannerGap:
        Show(text);
        if (text.empty()) StartRanking("closeness");
        break;
      case Phase::kClosenessRanking:
      case Phase::kHarmonicRanking:
        RankingLine(text);
        break;
      case Phase::kTable:
        TableLine(text);
        break;
    }
  }

  void End() {
    if (phase_ == Phase::kClosenessRanking || phase_ == Phase::kHarmonicRanking) EndRanking();
    ReportHiddenBadLines();
    if (hidden_rows_ > 0) {
      std::cout << HiddenRowsLine(hidden_rows_) << "\n";
    } else {
      std::cout << "The whole output is in " << log_name_ << "\n";
    }
    std::cout << std::flush;
  }

  // Ends the view of a run stopped by a signal: the bar goes, one line says where the output is.
  void Interrupted() {
    bar_.reset();
    if (isatty(STDOUT_FILENO) == 1) std::cout << "\r\033[K";  // the terminal's echo of ^C
    std::cout << "run interrupted; partial output in " << log_name_ << "\n" << std::flush;
  }

 private:
  enum class Phase { kHead, kBannerGap, kClosenessRanking, kHarmonicRanking, kTable };

  void Show(std::string_view text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout << '\n' << std::flush;
  }

  void HeadLine(std::string_view text) {
    if (text.starts_with(kBadLine) && ++bad_lines_ > kShownBadLines) return;
    ReportHiddenBadLines();
    Show(text);
    if (text.starts_with(kActorCount)) {
      const std::string_view digits = text.substr(kActorCount.size());
      std::from_chars(digits.data(), digits.data() + digits.size(), actors_);
    }
    if (text == kBanner) phase_ = Phase::kBannerGap;
  }

  void ReportHiddenBadLines() {
    if (bad_lines_ <= kShownBadLines) return;
    std::cout << "... and " << bad_lines_ - kShownBadLines << " more lines that could not be read ("
              << log_name_ << " has them all)\n"
              << std::flush;
    bad_lines_ = 0;
  }

  void RankingLine(std::string_view text) {
    if (text.starts_with('\t')) {
      pending_skip_ = false;  // the line before was the name line of this value
      if (text.starts_with("\tHC: ") && phase_ == Phase::kClosenessRanking) {
        EndRanking();
        StartRanking("harmonic");
      }
      ++done_;
    } else {
      SettlePendingSkip();
      if (text.empty()) {
        EndRanking();
        // No actor was scanned (no actor with an id from 0 up): the harmonic ranking printed
        // nothing, and its summary says so.
        if (phase_ == Phase::kClosenessRanking) {
          StartRanking("harmonic");
          EndRanking();
        }
        StartTable();
        TableLine(text);
        return;
      }
      pending_skip_ = text.ends_with(kSkipped);
    }
    bar_->Update(done_ + skipped_ + (pending_skip_ ? 1 : 0), skipped_ + (pending_skip_ ? 1 : 0));
  }

  void SettlePendingSkip() {
    if (pending_skip_) ++skipped_;
    pending_skip_ = false;
  }

  void StartRanking(const char* name) {
    phase_ =
        name == std::string_view("closeness") ? Phase::kClosenessRanking : Phase::kHarmonicRanking;
    ranking_ = name;
    done_ = skipped_ = 0;
    started_ = std::chrono::steady_clock::now();
    bar_.emplace(name, actors_, "actors");
  }

  void EndRanking() {
    SettlePendingSkip();
    bar_.reset();  // erases the bar
    // Scans completed, not the actors in the ranking's list: each is a candidate for it.
    char text[160];
    if (done_ + skipped_ == 0) {
      std::snprintf(text, sizeof text, "%s: no actor scanned, nothing ranked, ", ranking_.c_str());
    } else {
      std::snprintf(text, sizeof text, "%s: %llu %s in full, %llu skipped, ", ranking_.c_str(),
                    static_cast<unsigned long long>(done_),
                    done_ == 1 ? "actor scanned" : "actors scanned",
                    static_cast<unsigned long long>(skipped_));
    }
    std::string summary = text;
    if (phase_ == Phase::kHarmonicRanking) {
      // Its scans are those of the closeness pass; its lines only come out after that pass.
      summary += "in the same pass as closeness";
    } else {
      std::snprintf(
          text, sizeof text, "in %.1f s",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
      summary += text;
    }
    Show(summary);
    summaries_.push_back(std::move(summary));
  }

  std::string HiddenRowsLine(std::uint64_t rows) const {
    return "... and " + std::to_string(rows) + " more rows: the whole table and output are in " +
           log_name_;
  }

  // The rows a line takes on the terminal, wrapped at its width.
  int Rows(std::string_view text) const {
    return std::max(1, (tools::TextColumns(text) + columns_ - 1) / columns_);
  }

  // On a terminal, the table gets the rows left below the summaries; elsewhere all it needs.
  void StartTable() {
    phase_ = Phase::kTable;
    winsize size{};
    if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_row > 0) {
      columns_ = size.ws_col > 0 ? size.ws_col : 80;
      // Below the table come the line naming the log and the shell's prompt.
      int rows_left = size.ws_row - 1 - Rows(HiddenRowsLine(100));
      for (const std::string& summary : summaries_) rows_left -= Rows(summary);
      table_rows_left_ = std::max(rows_left, kMinTableRows);
    }
  }

  // Shows a line of the table while it fits, counting the rows of a line too wide for one.
  void TableLine(std::string_view text) {
    if (hidden_rows_ == 0) {
      const int rows = Rows(text);
      if (table_rows_left_ < 0 || rows <= table_rows_left_) {
        if (table_rows_left_ >= 0) table_rows_left_ -= rows;
        Show(text);
        return;
      }
    }
    ++hidden_rows_;
  }

  std::string log_name_;
  Phase phase_ = Phase::kHead;
  std::uint64_t actors_ = 0;
  std::uint64_t bad_lines_ = 0;
  std::string ranking_;
  std::uint64_t done_ = 0;
  std::uint64_t skipped_ = 0;
  bool pending_skip_ = false;
  std::chrono::steady_clock::time_point started_;
  std::optional<tools::ProgressBar> bar_;
  std::vector<std::string> summaries_;  // of the rankings, shown above the table
  int table_rows_left_ = -1;            // -1: no limit
  int columns_ = 80;
  std::uint64_t hidden_rows_ = 0;
};

// The signal that interrupted the run, and the command it is passed on to.
volatile std::sig_atomic_t interrupt_signal = 0;
volatile pid_t running_child = 0;

void PassOnInterrupt(int signal) {
  interrupt_signal = signal;
  if (running_child > 0) kill(running_child, signal);
}

// Without SA_RESTART, so that a read or a wait returns to notice the interrupt. A signal ignored
// from the start (SIGHUP under nohup, SIGINT in the background) stays ignored.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = PassOnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

// Starts `command` in `dir` (unless empty) with its standard output on a pipe; returns the child
// and the pipe's read end.
std::pair<pid_t, int> Spawn(const std::vector<std::string>& command, const std::string& dir) {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("cannot create a pipe: " + tools::ErrorText(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    throw std::runtime_error("cannot run " + command[0] + ": " + tools::ErrorText(error));
  }
  return {child, ends[0]};
}

// The exit status a shell would give for the child: its own, or 128 + the signal that ended it.
int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Run(const std::string& log_path, const std::string& run_dir,
        const std::vector<std::string>& command) {
  std::FILE* log = std::fopen(log_path.c_str(), "wb");
  if (log == nullptr) {
    throw std::runtime_error("cannot write " + tools::ShownPath(log_path) + ": " +
                             tools::ErrorText(errno));
  }
  int input = STDIN_FILENO;
  pid_t child = 0;
  CatchInterrupts();
  if (!command.empty()) {
    std::tie(child, input) = Spawn(command, run_dir);
    running_child = child;
    if (interrupt_signal != 0) kill(child, interrupt_signal);  // came before the child was known
  }

  View view(tools::ShownPath(log_path));
  std::vector<char> block(1 << 16);
  std::string partial;  // the unfinished last line of what was read so far
  bool log_ok = true;
  for (;;) {
    const ssize_t got = read(input, block.data(), block.size());
    // An interrupt ends the command, hence its output: read on to the end. Standard input is
    // another matter: its writer may go on, so stop.
    if (got < 0 && errno == EINTR && (!command.empty() || interrupt_signal == 0)) continue;
    if (got <= 0) break;
    const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    log_ok = log_ok && std::fwrite(bytes.data(), 1, bytes.size(), log) == bytes.size();
    std::size_t start = 0;
    for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
         feed = bytes.find('\n', start)) {
      if (partial.empty()) {
        view.Line(bytes.substr(start, feed - start));
      } else {
        partial.append(bytes.substr(start, feed - start));
        view.Line(partial);
        partial.clear();
      }
      start = feed + 1;
    }
    partial.append(bytes.substr(start));
  }
  if (!partial.empty()) view.Line(partial);
  log_ok = std::fclose(log) == 0 && log_ok;
  const int status = command.empty() ? 0 : WaitFor(child);
  if (!command.empty()) close(input);
  // A command ended by an interrupt of its own (kill -INT) was interrupted too.
  if (interrupt_signal != 0 || status == 128 + SIGINT) {
    view.Interrupted();
  } else {
    view.End();
  }
  if (!log_ok)
    std::cerr << "run-view: error: cannot write all of " << tools::ShownPath(log_path) << "\n";
  if (interrupt_signal != 0) return 128 + interrupt_signal;
  return status != 0 ? status : log_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string log_path;
  std::string run_dir;
  std::vector<std::string> command;
  constexpr tools::CommandOption kOptions[] = {{"log", true}, {"run-dir", true}};
  try {
    if (!tools::ParseCommandLine(
            argc, argv, kUsage, kOptions,
            [&](std::string_view name, std::string_view value) {
              (name == "log" ? log_path : run_dir) = value;
            },
            &command)) {
      return 0;
    }
    if (log_path.empty()) throw tools::UsageError("--log is required");
    if (!run_dir.empty() && command.empty()) throw tools::UsageError("--run-dir needs a COMMAND");
  } catch (const tools::UsageError& e) {
    return tools::ReportUsageError("run-view", e.what());
  }
  try {
    return Run(log_path, run_dir, command);
  } catch (const std::exception& e) {
    std::cerr << "run-view: error: " << e.what() << "\n";
    return 1;
  }
}
