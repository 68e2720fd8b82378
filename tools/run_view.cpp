// run-view: shows a run of actor-centrality on a terminal without letting its progress lines
// scroll everything else away. The program's whole standard output goes unchanged into a log file,
// its standard error into a second log beside it; the terminal shows the count lines, the listing
// (on a terminal, its first lines), a live progress bar per ranking (actors done, skipped, rate,
// time left) with a summary line when the ranking ends, each line of the program's standard error
// above the bar, and the final table: on a terminal, its rows fitted to the terminal's width and
// as many of its top rows as fit below the rest, so that the counts stay on screen. It ends with
// a line naming the log, one saying how many warnings the program gave, and one saying where the
// results are (or which were not written in this run).
//
// It runs the given command with its standard output and standard error on pipes and ends with
// the command's exit status; without a command it reads the output from standard input. An
// interrupt (Ctrl-C, or SIGTERM, SIGHUP) is passed on to the command; once it has ended, one line
// says that the run was interrupted and where its partial output is, and the status is 128 + the
// signal.
//
// What it relies on in the program's output (the lines of a name hold anything but a line feed):
//   - "Numero film: N" starts the counts, and "Numero attori: N" gives the number of actors, the
//     total of each bar; the listing follows, up to the banner;
//   - the banner line, followed by one empty line, starts the rankings;
//   - a completed scan prints "ID NAME" then "\tCC: value" (closeness) or "\tHC: value"
//     (harmonic), a skipped one "ID NAME SKIPPED". A line starting with a tab is always a value
//     line, and a line ending in " SKIPPED" is a skip unless a value line follows it (then it was
//     the name line of an actor whose name ends so). The harmonic ranking cannot skip before it
//     has completed its first scans, so skips before the first "\tHC:" line are the closeness
//     ranking's;
//   - the final table starts with an empty line, the only one after the banner's; its rows are
//     "%25s : %8s        %25s : %8s" (name, value, name, value), padded by bytes;
//   - on standard error, a line that starts with a space continues the warning before it;
//   - the results are visualization/top_actors_c.txt and top_actors_h.txt in the run directory,
//     each replaced by a new file when written.
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "paths.h"
#include "progress_bar.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    R"(Usage: run-view --log FILE [--run-dir DIR] [--report-command COMMAND] [--]
                [COMMAND [ARGUMENT...]]
Runs COMMAND (actor-centrality) and shows its output on the terminal in short:
the counts, the first lines of the listing, a progress bar per ranking, the
lines of its standard error and the top rows of the final table that fit the
terminal. The whole standard output goes to FILE unchanged, the standard error
to FILE's name with -stderr before its extension (last-run-stderr.txt for
last-run.txt). The last lines say how many warnings COMMAND gave and where its
results are; --report-command names the command that draws them. Ends with
COMMAND's exit status. --run-dir runs COMMAND in DIR (FILE stays relative to
where run-view runs). Without COMMAND, the output is read from standard input.
Ctrl-C stops COMMAND and says where its partial output is.
)";

constexpr std::string_view kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?";
constexpr std::string_view kFilmCount = "Numero film: ";
constexpr std::string_view kActorCount = "Numero attori: ";
constexpr std::string_view kBadLine = "Could not read the line ";
constexpr std::string_view kSkipped = " SKIPPED";
constexpr std::string_view kTableTitles[] = {"CLOSENESS CENTRALITY", "HARMONIC CENTRALITY"};
constexpr std::array<std::string_view, 2> kResultFiles = {"visualization/top_actors_c.txt",
                                                          "visualization/top_actors_h.txt"};
constexpr std::size_t kShownBadLines = 10;
// The table gets at least its header and a few rows, however low the terminal.
constexpr int kMinTableRows = 5;
// The listing gets at most a fifth of the terminal's rows, and at least this many.
constexpr int kMinListingRows = 3;
// The program's table: names padded to 25 bytes, values to 8, 8 spaces between the two lists.
constexpr int kNameColumns = 25;
constexpr int kValueColumns = 8;
constexpr int kListGap = 8;

// The terminal on standard output: its size, or nothing when standard output is not a terminal.
struct TerminalSize {
  int rows;
  int columns;
};
std::optional<TerminalSize> StandardOutputTerminal() {
  winsize size{};
  if (isatty(STDOUT_FILENO) != 1 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
      size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col > 0 ? size.ws_col : 80};
}

// Columns of a line on a terminal, its tabs going to the next multiple of eight.
int LineColumns(std::string_view text) {
  int columns = 0;
  for (std::size_t tab = text.find('\t'); tab != std::string_view::npos; tab = text.find('\t')) {
    columns = (columns + tools::TextColumns(text.substr(0, tab))) / 8 * 8 + 8;
    text.remove_prefix(tab + 1);
  }
  return columns + tools::TextColumns(text);
}

// `text` padded with spaces on the left to `columns` columns, or cut to them with an ellipsis.
std::string FitRight(std::string_view text, int columns) {
  const int width = tools::TextColumns(text);
  if (width <= columns) return std::string(static_cast<std::size_t>(columns - width), ' ') += text;
  if (columns < 1) return {};
  return std::string(tools::CutToColumns(text, columns - 1)) + "\xe2\x80\xa6";  // "…"
}

// A row of the program's table, split into its names and values; the names without the spaces
// that padded them.
struct TableRow {
  std::string_view names[2];
  std::string_view values[2];
};

std::string_view WithoutLeadingSpaces(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The row's fields, found from its fixed parts: " : " and a value without spaces at the end; in
// the middle the first " : " that is followed by a value of at least 8 bytes, 8 spaces and room
// for a padded name. Nothing when the line is not such a row.
std::optional<TableRow> ParseTableRow(std::string_view line) {
  constexpr auto kName = static_cast<std::size_t>(kNameColumns);
  constexpr auto kValue = static_cast<std::size_t>(kValueColumns);
  constexpr auto kGap = static_cast<std::size_t>(kListGap);
  const std::size_t last = line.rfind(" : ");
  if (last == std::string_view::npos || last < kName) return std::nullopt;
  TableRow row;
  row.values[1] = WithoutLeadingSpaces(line.substr(last + 3));
  if (row.values[1].empty() || row.values[1].find(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view left = line.substr(0, last);
  for (std::size_t at = left.find(" : "); at != std::string_view::npos;
       at = left.find(" : ", at + 1)) {
    const std::size_t value = left.find_first_not_of(' ', at + 3);
    if (at < kName || value == std::string_view::npos) continue;
    const std::size_t value_end = std::min(left.find(' ', value), left.size());
    const std::size_t name = value_end + kGap;
    if (value_end - (at + 3) < kValue || name + kName > left.size() ||
        left.substr(value_end, kGap).find_first_not_of(' ') != std::string_view::npos) {
      continue;
    }
    row.names[0] = WithoutLeadingSpaces(left.substr(0, at));
    row.values[0] = left.substr(value, value_end - value);
    row.names[1] = WithoutLeadingSpaces(left.substr(name));
    return row;
  }
  return std::nullopt;
}

// The table's lines laid out again for a terminal `columns` wide, padded by display width: the
// program's layout when it fits, otherwise with a narrower gap and then names cut to fit. Lines
// that are not rows are cut to the width.
std::vector<std::string> FitTable(const std::vector<std::string>& lines, int columns) {
  std::vector<std::optional<TableRow>> rows;
  int name_columns = kNameColumns;
  int value_columns = kValueColumns;
  for (const std::string& line : lines) {
    rows.push_back(ParseTableRow(line));
    if (!rows.back()) continue;
    for (int i = 0; i < 2; ++i) {
      name_columns = std::max(name_columns, tools::TextColumns(rows.back()->names[i]));
      value_columns = std::max(value_columns, tools::TextColumns(rows.back()->values[i]));
    }
  }
  const int room = columns - 2 * (3 + value_columns);  // for the names and the gap
  int gap = kListGap;
  if (room < 2 * name_columns + gap) {
    gap = std::clamp(room - 2 * name_columns, 2, kListGap);
    name_columns = std::min(name_columns, std::max((room - gap) / 2, 1));
  }
  std::vector<std::string> fitted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line;
    if (rows[i]) {
      for (int side = 0; side < 2; ++side) {
        if (side == 1) line.append(static_cast<std::size_t>(gap), ' ');
        line += FitRight(rows[i]->names[side], name_columns);
        line += " : ";
        line += FitRight(rows[i]->values[side], value_columns);
      }
    } else if (WithoutLeadingSpaces(lines[i]).starts_with(kTableTitles[0])) {
      // Each title over its list, or the titles' first words where one is wider.
      const int title_columns = name_columns + 3 + value_columns;
      const bool first_words = tools::TextColumns(kTableTitles[0]) > title_columns;
      for (int side = 0; side < 2; ++side) {
        if (side == 1) line.append(static_cast<std::size_t>(gap), ' ');
        std::string_view title = kTableTitles[side];
        if (first_words) title = title.substr(0, title.find(' '));
        line += FitRight(title, title_columns);
      }
    } else {
      line = tools::CutToColumns(lines[i], columns);
    }
    fitted.push_back(std::move(line));
  }
  return fitted;
}

// "1 warning", "2 warnings".
std::string Counted(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

class View {
 public:
  View(std::string log_name, std::string error_log_name)
      : log_name_(std::move(log_name)),
        error_log_name_(std::move(error_log_name)),
        terminal_(StandardOutputTerminal()) {}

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

  // A line of the program's standard error: shown on standard error, above the bar if there is
  // one.
  void ErrorLine(std::string_view text) {
    if (!text.starts_with(' ')) ++warnings_;
    counting_rows_ = true;  // the end keeps the warnings on screen too
    if (bar_) {
      bar_->PrintAbove(text);
    } else {
      std::cout << std::flush;
      std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
      std::cerr << '\n' << std::flush;
    }
    CountRows(text);
  }

  // Ends the view: the rest of the table that fits, the line naming the log, then the warnings
  // (when standard error was read) and the `results` lines.
  void End(bool errors_read, const std::vector<std::string>& results) {
    if (phase_ == Phase::kClosenessRanking || phase_ == Phase::kHarmonicRanking) EndRanking();
    EndListing();
    ReportHiddenBadLines();
    std::vector<std::string> closing;
    if (errors_read) {
      closing.push_back(warnings_ == 0
                            ? std::string("No warnings on standard error")
                            : Counted(warnings_, "warning") +
                                  " on standard error, shown above and kept in " + error_log_name_);
    }
    closing.insert(closing.end(), results.begin(), results.end());
    const std::uint64_t hidden_rows = ShowTable(closing);
    if (hidden_rows > 0) {
      std::cout << HiddenRowsLine(hidden_rows) << "\n";
    } else {
      std::cout << "The whole output is in " << log_name_ << "\n";
    }
    for (const std::string& line : closing) std::cout << line << "\n";
    std::cout << std::flush;
  }

  // Ends the view of a run stopped by a signal: the bar goes, one line says where the output is.
  void Interrupted() {
    bar_.reset();
    if (isatty(STDOUT_FILENO) == 1) std::cout << "\r\033[K";  // the terminal's echo of ^C
    std::cout << "run interrupted; partial output in " << log_name_ << "\n" << std::flush;
  }

  std::uint64_t warnings() const { return warnings_; }

 private:
  enum class Phase { kHead, kBannerGap, kClosenessRanking, kHarmonicRanking, kTable };

  void Show(std::string_view text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout << '\n' << std::flush;
    CountRows(text);
  }

  // The terminal's size of the moment, if it still tells.
  void FollowResize() {
    if (!terminal_) return;
    if (const std::optional<TerminalSize> size = StandardOutputTerminal()) terminal_ = size;
  }

  // The rows a line takes on the terminal, wrapped at its width.
  int Rows(std::string_view text) const {
    const int columns = terminal_ ? terminal_->columns : 80;
    return std::max(1, (LineColumns(text) + columns - 1) / columns);
  }

  // Counts the rows shown from the counts (or the first warning) on, which the end keeps on
  // screen.
  void CountRows(std::string_view text) {
    if (counting_rows_) rows_shown_ += Rows(text);
  }

  void HeadLine(std::string_view text) {
    if (in_listing_) {
      if (text == kBanner) {
        EndListing();
      } else {
        ListingLine(text);
        return;
      }
    } else if (text.starts_with(kBadLine) && ++bad_lines_ > kShownBadLines) {
      return;
    }
    ReportHiddenBadLines();
    if (text.starts_with(kFilmCount)) counting_rows_ = true;
    Show(text);
    if (text.starts_with(kActorCount)) {
      const std::string_view digits = text.substr(kActorCount.size());
      std::from_chars(digits.data(), digits.data() + digits.size(), actors_);
      StartListing();
    }
    if (text == kBanner) phase_ = Phase::kBannerGap;
  }

  // On a terminal, the listing gets a fifth of its rows: the lines past them are counted, and
  // the first of those is held, to be shown in place of the line that would count just one.
  void StartListing() {
    FollowResize();
    in_listing_ = true;
    listing_rows_left_ = terminal_ ? std::max(terminal_->rows / 5, kMinListingRows) : -1;
  }

  void ListingLine(std::string_view text) {
    if (hidden_listing_lines_ == 0) {
      const int rows = Rows(text);
      // The last row is left for the line that says how many more there are.
      if (listing_rows_left_ < 0 || rows < listing_rows_left_) {
        if (listing_rows_left_ >= 0) listing_rows_left_ -= rows;
        Show(text);
        return;
      }
      held_listing_line_ = text;
    }
    ++hidden_listing_lines_;
  }

  void EndListing() {
    if (!in_listing_) return;
    in_listing_ = false;
    if (hidden_listing_lines_ == 1) {
      Show(held_listing_line_);
    } else if (hidden_listing_lines_ > 1) {
      Show("... and " + std::to_string(hidden_listing_lines_) + " more lines of the listing (" +
           log_name_ + " has them all)");
    }
    hidden_listing_lines_ = 0;
    held_listing_line_.clear();
  }

  void ReportHiddenBadLines() {
    if (bad_lines_ <= kShownBadLines) return;
    Show("... and " + std::to_string(bad_lines_ - kShownBadLines) +
         " more lines that could not be read (" + log_name_ + " has them all)");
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
        phase_ = Phase::kTable;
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
  }

  std::string HiddenRowsLine(std::uint64_t rows) const {
    return "... and " + std::to_string(rows) + " more rows: the whole table and output are in " +
           log_name_;
  }

  // Elsewhere than on a terminal the table is shown as it comes; on a terminal it is held, to be
  // fitted to the terminal at the end.
  void TableLine(std::string_view text) {
    if (terminal_) {
      table_.emplace_back(text);
    } else {
      Show(text);
    }
  }

  // On a terminal, shows the table's top rows that fit with the `closing` lines below them and
  // all that was shown from the counts on above; returns the number of rows left out.
  std::uint64_t ShowTable(const std::vector<std::string>& closing) {
    if (!terminal_ || table_.empty()) return 0;
    FollowResize();
    // Below the table come the line naming the log, the closing lines and the shell's prompt.
    int rows_left = terminal_->rows - 1 - rows_shown_ - Rows(HiddenRowsLine(100));
    for (const std::string& line : closing) rows_left -= Rows(line);
    rows_left = std::max(rows_left, kMinTableRows);
    const std::vector<std::string> fitted = FitTable(table_, terminal_->columns);
    std::size_t shown = 0;
    for (; shown < fitted.size() && Rows(fitted[shown]) <= rows_left; ++shown) {
      rows_left -= Rows(fitted[shown]);
      Show(fitted[shown]);
    }
    return fitted.size() - shown;
  }

  std::string log_name_;
  std::string error_log_name_;
  std::optional<TerminalSize> terminal_;
  Phase phase_ = Phase::kHead;
  std::uint64_t actors_ = 0;
  std::uint64_t bad_lines_ = 0;
  bool counting_rows_ = false;  // from the counts or the first warning on
  int rows_shown_ = 0;          // since then
  bool in_listing_ = false;
  int listing_rows_left_ = -1;  // -1: no limit
  std::uint64_t hidden_listing_lines_ = 0;
  std::string held_listing_line_;
  std::string ranking_;
  std::uint64_t done_ = 0;
  std::uint64_t skipped_ = 0;
  bool pending_skip_ = false;
  std::chrono::steady_clock::time_point started_;
  std::optional<tools::ProgressBar> bar_;
  std::vector<std::string> table_;  // on a terminal, held until the end
  std::uint64_t warnings_ = 0;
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

struct Child {
  pid_t pid = 0;
  int output = -1;  // the read ends of its standard output and standard error
  int errors = -1;
};

// Starts `command` in `dir` (unless empty) with its standard output and standard error on pipes.
Child Spawn(const std::vector<std::string>& command, const std::string& dir) {
  int out[2];
  int err[2];
  if (pipe(out) != 0) throw std::runtime_error("cannot create a pipe: " + tools::ErrorText(errno));
  if (pipe(err) != 0) {
    const int error = errno;
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("cannot create a pipe: " + tools::ErrorText(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  for (const int end : {out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, end);
  }
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Child child;
  const int error = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (error != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot run " + command[0] + ": " + tools::ErrorText(error));
  }
  child.output = out[0];
  child.errors = err[0];
  return child;
}

// The exit status a shell would give for the child: its own, or 128 + the signal that ended it.
int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The log of standard error beside the log: "last-run.txt" gives "last-run-stderr.txt".
fs::path ErrorLogPath(const fs::path& log) {
  fs::path errors = log;
  errors.replace_filename(log.stem().string() + "-stderr" + log.extension().string());
  return errors;
}

std::FILE* OpenLog(const fs::path& path) {
  std::FILE* log = std::fopen(path.c_str(), "wb");
  if (log == nullptr) {
    throw std::runtime_error("cannot write " + tools::ShownPath(path) + ": " +
                             tools::ErrorText(errno));
  }
  return log;
}

// A file as found before the run: a result file the program replaced is another file after it
// (or one that was not there).
struct FileState {
  bool exists = false;
  struct stat status {};
};
FileState StateOf(const fs::path& path) {
  FileState state;
  state.exists = stat(path.c_str(), &state.status) == 0;
  return state;
}
bool Replaced(const FileState& before, const FileState& after) {
  if (!after.exists) return false;
  if (!before.exists) return true;
  const struct stat& a = before.status;
  const struct stat& b = after.status;
  return a.st_ino != b.st_ino || a.st_dev != b.st_dev || a.st_size != b.st_size ||
         a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec;
}

// The lines saying where the results are and what draws them, or which of them this run did not
// write.
std::vector<std::string> ResultsLines(const fs::path& run_dir,
                                      const std::array<FileState, 2>& before,
                                      const std::string& report_command, std::uint64_t warnings) {
  std::vector<std::string> missing;  // the first with its folder, as the user sees it
  for (std::size_t i = 0; i < kResultFiles.size(); ++i) {
    const fs::path file = run_dir / kResultFiles[i];
    if (Replaced(before[i], StateOf(file))) continue;
    missing.push_back(missing.empty() ? tools::ShownPath(file) : file.filename().string());
  }
  if (missing.empty()) {
    std::vector<std::string> lines = {"The results are in " +
                                      tools::ShownPath(run_dir / kResultFiles[0]) + " and " +
                                      fs::path(kResultFiles[1]).filename().string()};
    if (!report_command.empty()) lines.push_back(report_command + " draws them");
    return lines;
  }
  std::vector<std::string> lines = {"Not written in this run: " + missing[0] +
                                    (missing.size() > 1 ? " and " + missing[1] : "")};
  if (warnings > 0) lines.push_back("The warnings above say why");
  return lines;
}

// Cuts the bytes of a stream into lines, holding the unfinished last one until the rest comes.
class LineCutter {
 public:
  explicit LineCutter(std::function<void(std::string_view)> line) : line_(std::move(line)) {}

  void Feed(std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
         feed = bytes.find('\n', start)) {
      if (partial_.empty()) {
        line_(bytes.substr(start, feed - start));
      } else {
        partial_.append(bytes.substr(start, feed - start));
        line_(partial_);
        partial_.clear();
      }
      start = feed + 1;
    }
    partial_.append(bytes.substr(start));
  }

  void Finish() {
    if (!partial_.empty()) line_(partial_);
    partial_.clear();
  }

 private:
  std::function<void(std::string_view)> line_;
  std::string partial_;
};

struct Options {
  std::string log_path;
  std::string run_dir;
  std::string report_command;
  std::vector<std::string> command;
};

int Run(const Options& options) {
  const bool run_command = !options.command.empty();
  const fs::path error_log_path = ErrorLogPath(options.log_path);
  std::FILE* log = OpenLog(options.log_path);
  std::FILE* error_log = run_command ? OpenLog(error_log_path) : nullptr;
  const fs::path run_dir = options.run_dir.empty() ? fs::path(".") : fs::path(options.run_dir);
  std::array<FileState, 2> results_before;
  for (std::size_t i = 0; i < kResultFiles.size(); ++i) {
    results_before[i] = StateOf(run_dir / kResultFiles[i]);
  }
  Child child{0, STDIN_FILENO, -1};
  CatchInterrupts();
  if (run_command) {
    child = Spawn(options.command, options.run_dir);
    running_child = child.pid;
    if (interrupt_signal != 0)
      kill(child.pid, interrupt_signal);  // came before the child was known
  }

  View view(tools::ShownPath(options.log_path), tools::ShownPath(error_log_path));
  LineCutter output([&](std::string_view line) { view.Line(line); });
  LineCutter errors([&](std::string_view line) { view.ErrorLine(line); });
  std::vector<char> block(1 << 16);
  bool logs_ok = true;
  // Standard error first when both have bytes: the program's hints are about what came before.
  pollfd streams[2] = {{child.errors, POLLIN, 0}, {child.output, POLLIN, 0}};
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    if (!run_command && interrupt_signal != 0) break;
    // An interrupt ends the command, hence its output: read on to the end. Standard input is
    // another matter: its writer may go on, so stop.
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR && (run_command || interrupt_signal == 0)) continue;
      break;
    }
    for (pollfd& stream : streams) {
      if (stream.fd < 0 || stream.revents == 0) continue;
      const ssize_t got = read(stream.fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (run_command) close(stream.fd);
        stream.fd = -1;
        continue;
      }
      const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
      const bool is_errors = &stream == &streams[0];
      logs_ok = logs_ok && std::fwrite(bytes.data(), 1, bytes.size(),
                                       is_errors ? error_log : log) == bytes.size();
      (is_errors ? errors : output).Feed(bytes);
    }
  }
  errors.Finish();
  output.Finish();
  logs_ok = std::fclose(log) == 0 && logs_ok;
  if (error_log != nullptr) logs_ok = std::fclose(error_log) == 0 && logs_ok;
  const int status = run_command ? WaitFor(child.pid) : 0;
  // A command ended by an interrupt of its own (kill -INT) was interrupted too.
  if (interrupt_signal != 0 || status == 128 + SIGINT) {
    view.Interrupted();
  } else {
    view.End(run_command, run_command ? ResultsLines(run_dir, results_before,
                                                     options.report_command, view.warnings())
                                      : std::vector<std::string>());
  }
  if (!logs_ok) {
    std::cerr << "run-view: error: cannot write all of " << tools::ShownPath(options.log_path)
              << (run_command ? " and " + tools::ShownPath(error_log_path) : std::string()) << "\n";
  }
  if (interrupt_signal != 0) return 128 + interrupt_signal;
  return status != 0 ? status : logs_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  constexpr tools::CommandOption kOptions[] = {
      {"log", true}, {"run-dir", true}, {"report-command", true}};
  try {
    if (!tools::ParseCommandLine(
            argc, argv, kUsage, kOptions,
            [&](std::string_view name, std::string_view value) {
              (name == "log"       ? options.log_path
               : name == "run-dir" ? options.run_dir
                                   : options.report_command) = value;
            },
            &options.command)) {
      return 0;
    }
    if (options.log_path.empty()) throw tools::UsageError("--log is required");
    if (!options.run_dir.empty() && options.command.empty()) {
      throw tools::UsageError("--run-dir needs a COMMAND");
    }
  } catch (const tools::UsageError& e) {
    return tools::ReportUsageError("run-view", e.what());
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "run-view: error: " << e.what() << "\n";
    return 1;
  }
}
