// Tests of run-view, run as a process: the log holds the program's output byte for byte, the
// terminal view keeps the counts, the listing and the table and replaces the progress lines by one
// summary per ranking (their counts right even for names that look like skip lines), and the
// command's exit status is passed on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <string>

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

  const ViewRun run = RunView(work.path(), "sh -c 'cat output.txt; exit 3'");
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(ReadFile(work.path() / "log.txt"), output);
  const std::string shown_bad_lines =
      bad_lines.substr(0, bad_lines.find("Could not read the line 11"));
  EXPECT_EQ(std::regex_replace(run.view, std::regex(R"(in [0-9.]+ s\n)"), "in T s\n"),
            shown_bad_lines +
                "... and 2 more lines that could not be read (log.txt has them all)\n" + head +
                kBanner + "\n" +
                "closeness: 2 actors ranked, 2 skipped, in T s\n"
                "harmonic: 1 actors ranked, 1 skipped, in T s\n" +
                table);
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
      std::regex(R"(closeness: (\d+) actors ranked, (\d+) skipped, in [0-9.]+ s\nharmonic: (\d+) )"
                 R"(actors ranked, (\d+) skipped)")))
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
  EXPECT_TRUE(run.view.ends_with(log.substr(table))) << run.view;
  EXPECT_TRUE(run.view.starts_with(log.substr(0, log.find(kBanner) + kBanner.size() + 1)));
}

}  // namespace
