// Tests of run-view, run as a process: the log holds the program's output byte for byte and the
// log beside it its standard error, the terminal view keeps the counts, the listing and the table
// and replaces the progress lines by one summary per ranking (their counts right even for names
// that look like skip lines), it ends saying how many warnings there were and where the results
// are, and the command's exit status is passed on. On a pseudo-terminal, as `make run` runs it:
// the bar fits the terminal's width, follows a resize and is redrawn in place, a line of standard
// error is shown above it, the listing and the table are cut so that the counts stay on screen,
// the table's rows are fitted to the width by their characters, and Ctrl-C ends the run with one
// line and status 130.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_test_support.h"

namespace {

using tool_test::ReadFile;
using tool_test::ShellQuote;
using tool_test::TempDir;
using tool_test::WriteFile;
namespace fs = std::filesystem;

const std::string kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?\n";
const std::string kHeader =
    "\n                CLOSENESS CENTRALITY                         HARMONIC CENTRALITY\n";

struct ViewRun {
  int exit_code = -1;
  std::string view;  // what run-view wrote on standard output
};

// Runs run-view in `dir` with its log in dir/log.txt and the given command line after it.
ViewRun RunView(const fs::path& dir, const std::string& command) {
  const std::string line = "cd " + ShellQuote(dir.string()) + " && " + ShellQuote(RUN_VIEW_EXE) +
                           " --log=log.txt -- " + command + " >view.txt 2>/dev/null </dev/null";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / "view.txt")};
}

TEST(RunView, ShowsTheOutputInShortAndKeepsAllOfItInTheLog) {
  TempDir work;
  std::string bad_lines;
  for (int i = 1; i <= 12; ++i) {
    bad_lines += "Could not read the line " + std::to_string(i) + " of Actors file\n";
  }
  const std::string head = "Numero film: 2\nNumero attori: 5\n1 (A):\n\t- 7 (F)\n\t\t* 2 (B)\n\n";
  const std::string table =
      kHeader + "                        A :      0.5                        A :        2\n";
  const std::string output = bad_lines + head + kBanner + "\n" +
                             "1 A\n\tCC: 0.5\n"
                             "2 Name Ending In SKIPPED\n\tCC: 0.25\n"  // a name, not a skip
                             "3 C SKIPPED\n"
                             "4 D SKIPPED\n"
                             "1 A\n\tHC: 2\n"
                             "5 E SKIPPED\n" +
                             table;
  WriteFile(work.path() / "output.txt", output);

  const ViewRun run =
      RunView(work.path(),
              "sh -c 'cat output.txt; echo \"a warning\" >&2; echo \"  its second line\" >&2; "
              "echo another >&2; exit 3'");
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(ReadFile(work.path() / "log.txt"), output);
  EXPECT_EQ(ReadFile(work.path() / "log-stderr.txt"), "a warning\n  its second line\nanother\n");
  const std::string shown_bad_lines =
      bad_lines.substr(0, bad_lines.find("Could not read the line 11"));
  EXPECT_EQ(std::regex_replace(run.view, std::regex(R"(in [0-9.]+ s\n)"), "in T s\n"),
            shown_bad_lines +
                "... and 2 more lines that could not be read (log.txt has them all)\n" + head +
                kBanner + "\n" +
                "closeness: 2 actors scanned in full, 2 skipped, in T s\n"
                "harmonic: 1 actor scanned in full, 1 skipped, in the same pass as closeness\n" +
                table +
                "The whole output is in log.txt\n"
                "2 warnings on standard error, shown above and kept in log-stderr.txt\n"
                "Not written in this run: visualization/top_actors_c.txt and top_actors_h.txt\n"
                "The warnings above say why\n");
}

TEST(RunView, CountsEveryActorOfARealRun) {
  TempDir work;
  const fs::path run_dir = work.path() / "run";
  fs::create_directories(run_dir / "visualization");
  ASSERT_EQ(
      std::system(
          (ShellQuote(GENERATE_SAMPLE_PATH) + " --actors 400 --films 150 " + "--lists-dir " +
           ShellQuote((work.path() / "data" / "data_actor_graph").string()) + " --relations " +
           ShellQuote((run_dir / "data" / "Relazioni.txt").string()) + " 2>/dev/null")
              .c_str()),
      0);
  const ViewRun run = RunView(run_dir, ShellQuote(PROGRAM_PATH));
  EXPECT_EQ(run.exit_code, 0);
  const std::string log = ReadFile(run_dir / "log.txt");
  auto count = [&](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  const std::size_t skipped = count(log, " SKIPPED\n");
  std::smatch numbers;
  ASSERT_TRUE(std::regex_search(
      run.view, numbers,
      std::regex(R"(closeness: (\d+) actors scanned in full, (\d+) skipped, in [0-9.]+ s\n)"
                 R"(harmonic: (\d+) actors scanned in full, (\d+) skipped)")))
      << run.view;
  EXPECT_EQ(std::stoul(numbers[1]), count(log, "\n\tCC: "));
  EXPECT_EQ(std::stoul(numbers[3]), count(log, "\n\tHC: "));
  EXPECT_EQ(std::stoul(numbers[2]) + std::stoul(numbers[4]), skipped);
  EXPECT_EQ(std::stoul(numbers[1]) + std::stoul(numbers[2]), 400u);
  EXPECT_EQ(std::stoul(numbers[3]) + std::stoul(numbers[4]), 400u);
  // The view holds no progress line, and ends with the table as the program printed it.
  EXPECT_EQ(count(run.view, "\tCC: ") + count(run.view, "\tHC: ") + count(run.view, "SKIPPED"), 0u);
  const std::size_t table = log.find(kHeader);
  ASSERT_NE(table, std::string::npos);
  EXPECT_TRUE(run.view.ends_with(
      log.substr(table) +
      "The whole output is in log.txt\nNo warnings on standard error\n"
      "The results are in visualization/top_actors_c.txt and top_actors_h.txt\n"))
      << run.view;
  EXPECT_EQ(ReadFile(run_dir / "log-stderr.txt"), "");
  EXPECT_TRUE(run.view.starts_with(log.substr(0, log.find(kBanner) + kBanner.size() + 1)));
}

TEST(RunView, SaysThatNothingWasRankedInARunWithoutActors) {
  TempDir work;
  const fs::path run_dir = work.path() / "run";
  for (const fs::path& list : {work.path() / "data" / "data_actor_graph" / "Attori.txt",
                               work.path() / "data" / "data_actor_graph" / "FilmFiltrati.txt",
                               run_dir / "data" / "Relazioni.txt"}) {
    WriteFile(list, "");
  }
  fs::create_directories(run_dir / "visualization");
  const ViewRun run = RunView(run_dir, ShellQuote(PROGRAM_PATH));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(std::regex_replace(run.view, std::regex(R"(in [0-9.]+ s\n)"), "in T s\n"),
            "Numero film: 0\nNumero attori: 0\n" + kBanner + "\n" +
                "closeness: no actor scanned, nothing ranked, in T s\n"
                "harmonic: no actor scanned, nothing ranked, in the same pass as closeness\n" +
                kHeader +
                "The whole output is in log.txt\n"
                "No warnings on standard error\n"
                "The results are in visualization/top_actors_c.txt and top_actors_h.txt\n");
}

// run-view on a pseudo-terminal `columns` wide and `rows` high, as its session leader: what a
// user types (Ctrl-C) and a resize of the window reach it as on a real terminal.
class Terminal {
 public:
  Terminal(const fs::path& dir, const std::string& command, int columns, int rows) {
    const std::string line = "cd " + ShellQuote(dir.string()) + " && exec " +
                             ShellQuote(RUN_VIEW_EXE) + " --log=log.txt -- " + command;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      signal(SIGINT, SIG_DFL);  // as on a user's terminal, even if this test runs in the background
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads what reaches the terminal until `until` holds for all of it, the end, or 30 s.
  bool ReadUntil(const std::function<bool(const std::string&)>& until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!until(output_)) {
      if (ended_ || std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char block[4096];
      const ssize_t got = read(master_, block, sizeof block);
      if (got <= 0) {
        ended_ = true;  // EIO once the terminal's last user has gone
      } else {
        output_.append(block, static_cast<std::size_t>(got));
      }
    }
    return true;
  }

  // Reads to the end; run-view's exit status, or -1 when it did not exit by itself.
  int Wait() {
    ReadUntil([](const std::string&) { return false; });
    int status = 0;
    if (!ended_ || waitpid(pid_, &status, 0) != pid_) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Resize(int columns, int rows) {  // the kernel tells run-view by SIGWINCH
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  bool exited_ = false;
  std::string output_;
};

// The rows a terminal `columns` wide shows after `bytes` (scrolled-off rows included), without
// trailing blanks: text (one column per UTF-8 character), carriage return, line feed and erase
// to the end of the line, the only controls run-view sends, and tabs, which the listing has.
std::vector<std::string> Screen(const std::string& bytes, int columns) {
  std::vector<std::vector<std::string>> cells(1);
  std::size_t row = 0;
  int column = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
      ++i;
    } else if (c == '\n') {
      if (++row == cells.size()) cells.emplace_back();
      ++i;
    } else if (bytes.compare(i, 3, "\033[K") == 0) {
      if (cells[row].size() > static_cast<std::size_t>(column)) cells[row].resize(column);
      i += 3;
    } else if (c == '\t') {  // to the next tab stop, every eight columns
      column = std::min((column / 8 + 1) * 8, columns - 1);
      ++i;
    } else if (c == '\033' || c == '\b') {
      ADD_FAILURE() << "unexpected control at " << i << ": " << bytes.substr(i, 8);
      ++i;
    } else {
      std::size_t next = i + 1;
      while (next < bytes.size() && (static_cast<unsigned char>(bytes[next]) & 0xC0) == 0x80) {
        ++next;
      }
      if (column == columns) {  // past the last column: the line wraps
        column = 0;
        if (++row == cells.size()) cells.emplace_back();
      }
      auto& line = cells[row];
      if (line.size() <= static_cast<std::size_t>(column)) line.resize(column + 1, " ");
      line[column++] = bytes.substr(i, next - i);
      i = next;
    }
  }
  std::vector<std::string> rows;
  for (const auto& line : cells) {
    std::string text;
    for (const std::string& cell : line) text += cell;
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The rows of `lines` on a terminal `columns` wide: long lines wrapped, tabs expanded.
std::vector<std::string> Rendered(const std::vector<std::string>& lines, int columns) {
  std::vector<std::string> screen;
  for (const std::string& line : lines) {
    const std::vector<std::string> rows = Screen(line, columns);
    screen.insert(screen.end(), rows.begin(), rows.end());
    if (rows.empty()) screen.push_back("");
  }
  return screen;
}

// Each drawing of the bar in `bytes` from `from` on: the text between a carriage return and the
// erase to the end of the line that follows it.
std::vector<std::string> BarDrawings(const std::string& bytes, std::size_t from = 0) {
  std::vector<std::string> drawings;
  for (std::size_t at = bytes.find('\r', from); at != std::string::npos;
       at = bytes.find('\r', at + 1)) {
    const std::size_t end = bytes.find("\033[K", at);
    const std::string text = bytes.substr(at + 1, end == std::string::npos ? 0 : end - at - 1);
    if (text.find(" [") != std::string::npos && text.find('\n') == std::string::npos) {
      drawings.push_back(text);
    }
  }
  return drawings;
}

std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A run whose closeness lines come in `parts` of `actors_per_part` with a pause after each, so that
// the bar is drawn many times, then the harmonic lines and a table of `table_rows` rows as the
// program prints them, after which it writes the result files; when `warning_after` is 0 or more,
// a line on standard error comes after so many parts. Or, when `sleep_after` is 0 or more, a run
// that sleeps after so many parts.
struct SlowRun {
  std::string command;
  std::string output;              // all that the command prints
  std::vector<std::string> head;   // the lines before the rankings
  std::vector<std::string> table;  // the table's lines after its empty one
};

const std::string kWarning = "actor-centrality: a warning in the middle of the ranking";

// A table row as the program prints it: names padded to 25 bytes, values to 8.
std::string TableRow(const std::string& closeness_name, const std::string& closeness,
                     const std::string& harmonic_name, const std::string& harmonic) {
  char row[256];
  std::snprintf(row, sizeof row, "%25s : %8s        %25s : %8s", closeness_name.c_str(),
                closeness.c_str(), harmonic_name.c_str(), harmonic.c_str());
  return row;
}

SlowRun WriteSlowRun(const fs::path& dir, int parts, int actors_per_part, int table_rows,
                     int sleep_after = -1, int warning_after = -1) {
  const bool then_sleep = sleep_after >= 0;
  const int actors = parts * actors_per_part;
  SlowRun run;
  run.head = {"Numero film: 3",
              "Numero attori: " + std::to_string(actors),
              "0 (A):",
              "\t- 7 (F)",
              "\t\t* 2 (B)",
              "",
              kBanner.substr(0, kBanner.size() - 1),
              ""};
  std::string head;
  for (const std::string& line : run.head) head += line + "\n";
  WriteFile(dir / "part-000.txt", head);
  run.output = head;
  for (int part = 0; part < parts; ++part) {
    std::string text;
    for (int i = 0; i < actors_per_part; ++i) {
      text += std::to_string(part * actors_per_part + i) + " Actor\n\tCC: 0.5\n";
    }
    char name[32];
    std::snprintf(name, sizeof name, "part-%03d.txt", part + 1);
    WriteFile(dir / name, text);
    if (!then_sleep || part < sleep_after) run.output += text;
  }
  std::string rest;
  for (int i = 0; i < actors; ++i) rest += std::to_string(i) + " Actor\n\tHC: 2\n";
  run.table.push_back(kHeader.substr(1, kHeader.size() - 2));
  for (int i = 1; i <= table_rows; ++i) {
    const std::string name = "Actor " + std::to_string(i);
    run.table.push_back(TableRow(name, "0.5", name, "2"));
  }
  rest += "\n";
  for (const std::string& line : run.table) rest += line + "\n";
  WriteFile(dir / "rest.txt", rest);
  if (!then_sleep) run.output += rest;
  char warning_part[32];
  std::snprintf(warning_part, sizeof warning_part, "part-%03d.txt", warning_after);
  run.command = then_sleep
                    ? "sh -c 'cat part-000.txt" +
                          std::string(sleep_after > 0 ? " part-001.txt" : "") + "; exec sleep 60'"
                    : "sh -c 'for part in part-*.txt; do cat \"$part\"; sleep 0.05; "
                      "if [ \"$part\" = " +
                          std::string(warning_part) + " ]; then echo \"" + kWarning +
                          "\" >&2; fi; done; cat rest.txt; mkdir -p visualization; "
                          "echo c >visualization/top_actors_c.txt; "
                          "echo h >visualization/top_actors_h.txt'";
  return run;
}

// The closing lines of a run whose results were written.
std::vector<std::string> Closing(std::uint64_t hidden_rows, int warnings = 0) {
  return {hidden_rows == 0 ? "The whole output is in log.txt"
                           : "... and " + std::to_string(hidden_rows) +
                                 " more rows: the whole table and output are in log.txt",
          warnings == 0 ? "No warnings on standard error"
                        : std::to_string(warnings) +
                              " warning on standard error, shown above and kept in log-stderr.txt",
          "The results are in visualization/top_actors_c.txt and top_actors_h.txt"};
}

// The screen without the time a closeness ranking took.
std::vector<std::string> ScreenOf(const Terminal& terminal, int columns) {
  return Screen(
      std::regex_replace(terminal.output(), std::regex(R"(in [0-9.]+ s\r\n)"), "in T s\r\n"),
      columns);
}

const std::string kClosenessSummary = "closeness: 600 actors scanned in full, 0 skipped, in T s";
const std::string kHarmonicSummary =
    "harmonic: 600 actors scanned in full, 0 skipped, in the same pass as closeness";

// The listing and the table are cut so that all from the counts on fits the terminal, with the
// line naming the log, the warnings line and the results line below and the prompt's row.
TEST(RunViewOnATerminal, TheBarFitsAndTheCountsStayOnScreen) {
  struct Case {
    int columns, rows;
    bool listing_cut;      // to its first two lines: a fifth of 8 rows is below the least, 3
    int table_rows_shown;  // of the 40
  };
  const Case cases[] = {
      // 10 rows from the counts to the summaries, 3 below the table and the prompt's: the empty
      // line, the header and 8 rows.
      {80, 24, false, 8},   {100, 40, false, 24},  // taller
      {40, 24, false, 3},    // the banner, the summaries and the closing lines take two rows each
      {80, 8, true, 3},      // too low: the header and three rows all the same
      {80, 100, false, 40},  // all of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    TempDir work;
    const SlowRun run = WriteSlowRun(work.path(), 12, 50, 40);
    Terminal terminal(work.path(), run.command, c.columns, c.rows);
    ASSERT_EQ(terminal.Wait(), 0) << terminal.output();

    std::vector<std::string> expected_lines = run.head;
    if (c.listing_cut) {
      expected_lines.erase(expected_lines.begin() + 4, expected_lines.begin() + 6);
      expected_lines.insert(expected_lines.begin() + 4,
                            "... and 2 more lines of the listing (log.txt has them all)");
    }
    expected_lines.push_back(kClosenessSummary);
    expected_lines.push_back(kHarmonicSummary);
    expected_lines.push_back("");
    for (int i = 0; i <= c.table_rows_shown; ++i) {
      // Fitted to 40 columns: names of 8 columns, 2 between the lists.
      expected_lines.push_back(c.columns >= 80 ? run.table[i]
                               : i == 0        ? "          CLOSENESS             HARMONIC"
                                        : " Actor " + std::to_string(i) + " :      0.5   Actor " +
                                              std::to_string(i) + " :        2");
    }
    for (const std::string& line : Closing(40 - c.table_rows_shown)) expected_lines.push_back(line);
    const std::vector<std::string> screen = ScreenOf(terminal, c.columns);
    EXPECT_EQ(screen, Rendered(expected_lines, c.columns));

    // Redrawn in place: every drawing fits the width with room for an echoed ^C.
    const std::vector<std::string> drawings = BarDrawings(terminal.output());
    EXPECT_GE(drawings.size(), 3u);
    for (const std::string& drawing : drawings) {
      EXPECT_LE(Characters(drawing), static_cast<std::size_t>(c.columns - 3)) << drawing;
      EXPECT_TRUE(drawing.starts_with("closeness [") || drawing.starts_with("harmonic ["))
          << drawing;
    }
    // The counts are still on the screen, which ends with the shell's prompt below the last line.
    if (c.table_rows_shown > 3) {
      const auto counts = std::find(screen.begin(), screen.end(), "Numero film: 3");
      EXPECT_LE(screen.end() - counts, c.rows - 1);
    }
    EXPECT_EQ(ReadFile(work.path() / "log.txt"), run.output);
  }
}

// A line of the program's standard error comes out above the bar, which is drawn again below it;
// the line is kept in the log beside the log, and counted at the end.
TEST(RunViewOnATerminal, AStandardErrorLineIsShownAboveTheBar) {
  TempDir work;
  const SlowRun run = WriteSlowRun(work.path(), 12, 50, 3, -1, /*warning_after=*/6);
  Terminal terminal(work.path(), run.command, 80, 40);
  ASSERT_EQ(terminal.Wait(), 0) << terminal.output();
  std::vector<std::string> expected_lines = run.head;
  expected_lines.push_back(kWarning);
  expected_lines.push_back(kClosenessSummary);
  expected_lines.push_back(kHarmonicSummary);
  expected_lines.push_back("");
  expected_lines.insert(expected_lines.end(), run.table.begin(), run.table.end());
  for (const std::string& line : Closing(0, 1)) expected_lines.push_back(line);
  EXPECT_EQ(ScreenOf(terminal, 80), Rendered(expected_lines, 80));
  // The bar was drawn before the line and again after it.
  const std::size_t warning = terminal.output().find(kWarning);
  ASSERT_NE(warning, std::string::npos);
  EXPECT_FALSE(BarDrawings(terminal.output().substr(0, warning)).empty());
  const std::vector<std::string> after = BarDrawings(terminal.output(), warning);
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(after[0].starts_with("closeness [")) << after[0];
  EXPECT_EQ(ReadFile(work.path() / "log.txt"), run.output);
  EXPECT_EQ(ReadFile(work.path() / "log-stderr.txt"), kWarning + "\n");
}

// On a terminal the table's rows are laid out again by their characters, not their bytes: names
// that are not ASCII stay aligned, and rows wider than the terminal are fitted to it, the names
// cut with an ellipsis where even the narrower gap leaves too little room.
TEST(RunViewOnATerminal, TheTableIsFittedByDisplayWidth) {
  const std::string long_name = "Maximilian Alexander von Hohenberg";  // 34 characters
  const std::string accented =
      "Ren\xc3\xa9"
      "e Zellweger-\xc3\x98stergaard";  // 26 characters, 28 bytes
  const std::string short_one =
      "Zo\xc3\xab Salda\xc3\xb1"
      "a";  // 11 characters, 13 bytes
  const std::string table = kHeader + TableRow(long_name, "0.5", accented, "2") + "\n" +
                            TableRow(short_one, "0.25", "Bob", "1.5") + "\n";
  const auto spaces = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  struct Case {
    int columns;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {100,  // room for the longest name: names 34 columns wide, 8 between the lists
       {spaces(25) + "CLOSENESS CENTRALITY" + spaces(8 + 26) + "HARMONIC CENTRALITY",
        long_name + " :      0.5" + spaces(8 + 8) + accented + " :        2",
        spaces(23) + short_one + " :     0.25" + spaces(8 + 31) + "Bob :      1.5"}},
      {80,  // 2 between the lists, names 28 columns wide, the longest cut
       {spaces(19) + "CLOSENESS CENTRALITY" + spaces(2 + 20) + "HARMONIC CENTRALITY",
        "Maximilian Alexander von Ho\xe2\x80\xa6 :      0.5" + spaces(2 + 2) + accented +
            " :        2",
        spaces(17) + short_one + " :     0.25" + spaces(2 + 25) + "Bob :      1.5"}},
      {40,  // names 8 columns wide, and the titles' first words
       {spaces(10) + "CLOSENESS" + spaces(2 + 11) + "HARMONIC",
        "Maximil\xe2\x80\xa6 :      0.5  Ren\xc3\xa9"
        "e Z\xe2\x80\xa6 :        2",
        "Zo\xc3\xab Sal\xe2\x80\xa6 :     0.25       Bob :      1.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    TempDir work;
    const std::string output =
        "Numero film: 1\nNumero attori: 1\n" + kBanner + "\n1 A\n\tCC: 1\n1 A\n\tHC: 1\n" + table;
    WriteFile(work.path() / "output.txt", output);
    Terminal terminal(work.path(), "cat output.txt", c.columns, 40);
    ASSERT_EQ(terminal.Wait(), 0) << terminal.output();
    const std::vector<std::string> screen = ScreenOf(terminal, c.columns);
    const auto header = std::find_if(screen.begin(), screen.end(), [](const std::string& row) {
      return row.find("CLOSENESS") != std::string::npos;
    });
    ASSERT_GE(screen.end() - header, 3);
    EXPECT_EQ(std::vector<std::string>(header, header + 3), c.rows);
    EXPECT_EQ(ReadFile(work.path() / "log.txt"), output);
  }
}

TEST(RunViewOnATerminal, TheBarFollowsAResize) {
  TempDir work;
  const SlowRun run = WriteSlowRun(work.path(), 40, 20, 3);
  Terminal terminal(work.path(), run.command, 120, 30);
  ASSERT_TRUE(terminal.ReadUntil(
      [](const std::string& output) { return BarDrawings(output).size() >= 3; }));
  const std::size_t resized_at = terminal.output().size();
  terminal.Resize(50, 30);
  ASSERT_EQ(terminal.Wait(), 0);
  const std::vector<std::string> before = BarDrawings(terminal.output().substr(0, resized_at));
  std::vector<std::string> after = BarDrawings(terminal.output(), resized_at);
  for (const std::string& drawing : before) EXPECT_GT(Characters(drawing), 47u) << drawing;
  ASSERT_GE(after.size(), 3u);
  after.erase(after.begin());  // may have been drawn just before the resize
  for (const std::string& drawing : after) EXPECT_LE(Characters(drawing), 47u) << drawing;
}

TEST(RunViewOnATerminal, CtrlCEndsTheRunWithOneLine) {
  // While the bar is drawn, and before it is, where ^C is echoed on a line of its own.
  for (const int parts : {1, 0}) {
    SCOPED_TRACE(parts);
    TempDir work;
    const SlowRun run = WriteSlowRun(work.path(), 1, 50, 3, /*sleep_after=*/parts);
    Terminal terminal(work.path(), run.command, 80, 24);
    ASSERT_TRUE(terminal.ReadUntil([&](const std::string& output) {
      if (parts > 0) return !BarDrawings(output).empty();
      // The banner and the empty line after it: a ^C typed between the two is echoed on the row
      // that line then takes, above the cursor's row, the only one run-view erases.
      const std::size_t banner = output.find(kBanner.substr(0, 20));
      return banner != std::string::npos &&
             std::count(output.begin() + static_cast<std::ptrdiff_t>(banner), output.end(), '\n') >=
                 2;
    }));
    terminal.Type("\x03");  // Ctrl-C: SIGINT to run-view and the sleeping command
    EXPECT_EQ(terminal.Wait(), 130) << terminal.output();
    std::vector<std::string> expected = run.head;
    expected.push_back("run interrupted; partial output in log.txt");
    EXPECT_EQ(Screen(terminal.output(), 80), Rendered(expected, 80));
    EXPECT_EQ(ReadFile(work.path() / "log.txt"), run.output);
  }
}

// An interrupt sent to run-view alone is passed on to the command, which would sleep on.
TEST(RunView, PassesAnInterruptOnAndSaysWhereThePartialOutputIs) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir work;
    const SlowRun run = WriteSlowRun(work.path(), 1, 50, 3, /*sleep_after=*/1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "view.txt",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // In a group of its own, so that cleanup gets all; SIGINT as on a terminal even if this test
    // runs in the background, where it is ignored.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    const std::string shell_command =
        "exec " + ShellQuote(RUN_VIEW_EXE) + " --log=log.txt -- " + run.command;
    const char* argv[] = {"sh", "-c", shell_command.c_str(), nullptr};
    pid_t view = 0;
    ASSERT_EQ(
        posix_spawn(&view, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    auto wait_for = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 300; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    };
    EXPECT_TRUE(wait_for(
        [&] { return ReadFile(work.path() / "view.txt").find(kBanner) != std::string::npos; }));
    kill(view, signal);
    int status = 0;
    const bool ended = wait_for([&] { return waitpid(view, &status, WNOHANG) == view; });
    EXPECT_TRUE(ended) << "run-view did not end";
    kill(-view, SIGKILL);
    if (!ended) waitpid(view, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(ReadFile(work.path() / "view.txt")
                    .ends_with(kBanner + "\nrun interrupted; partial output in log.txt\n"));
  }
}

TEST(RunView, TheHelpFitsEightyColumns) {
  TempDir work;
  std::string help;
  ASSERT_EQ(tool_test::RunTool(RUN_VIEW_EXE, {"--help"}, work.path(), &help).exit_code, 0);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(Characters(line), 80u) << line;
}

}  // namespace
