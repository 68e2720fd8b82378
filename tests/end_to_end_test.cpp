// End to end: the built program run in a temporary directory tree laid out as it expects, with
// its standard output compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?\n\n";
const std::string kTableHeader =
    "\n                CLOSENESS CENTRALITY                         HARMONIC CENTRALITY\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A tree root/{data/data_actor_graph, run/data, run/visualization}; the program runs in run/.
class ProgramRun {
 public:
  ProgramRun() {
    char name[] = "/tmp/e2e-XXXXXX";
    root_ = ::mkdtemp(name);
    fs::create_directories(run_dir() / "data");
  }
  ~ProgramRun() { fs::remove_all(root_); }

  fs::path run_dir() const { return root_ / "run"; }
  void Actors(const std::string& bytes) {
    WriteFile(root_ / "data/data_actor_graph/Attori.txt", bytes);
  }
  void Films(const std::string& bytes) {
    WriteFile(root_ / "data/data_actor_graph/FilmFiltrati.txt", bytes);
  }
  void Relations(const std::string& bytes) { WriteFile(run_dir() / "data/Relazioni.txt", bytes); }
  void WithVisualization() { fs::create_directories(run_dir() / "visualization"); }
  std::string Result(const char* name) const {
    return ReadFile(run_dir() / "visualization" / name);
  }

  // Runs the program; returns its exit status. Its standard output goes to a file, or to
  // `stdout_fd` when one is given. SIGPIPE starts at its default action in the program whatever
  // this process inherited, so that a closed pipe acts as it would from a shell.
  int Run(int stdout_fd = -1) {
    const fs::path out = root_ / "stdout.txt";
    const fs::path err = root_ / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, run_dir().c_str());
    char* argv[] = {const_cast<char*>(PROGRAM_PATH), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, PROGRAM_PATH, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    stdout_ = ReadFile(out);
    stderr_ = ReadFile(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& out() const { return stdout_; }
  const std::string& err() const { return stderr_; }

 private:
  fs::path root_;
  std::string stdout_;
  std::string stderr_;
};

TEST(Program, NoInputFilesAtAll) {
  ProgramRun run;
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.out(), "Numero film: 0\nNumero attori: 0\n" + kBanner + kTableHeader);
  // Without visualization/ the result files are lost, and that is said on the error stream.
  EXPECT_EQ(run.err(),
            "Could not write visualization/top_actors_c.txt: No such file or directory\n"
            "Could not write visualization/top_actors_h.txt: No such file or directory\n");
}

TEST(Program, EachMissingFileReadsAsEmpty) {
  {
    ProgramRun run;  // no actor list: nothing to link, nothing to rank
    run.Films("1\tT\n2\tU\n");
    run.Relations("1\t5\n");
    run.WithVisualization();
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.out(), "Numero film: 2\nNumero attori: 0\n" + kBanner + kTableHeader);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.Result("top_actors_c.txt"), "");
  }
  {
    ProgramRun run;  // no film list and no relation list: one isolated actor
    run.Actors("0\tSolo\n");
    run.WithVisualization();
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(
        run.out(),
        "Numero film: 0\nNumero attori: 1\n0 (Solo)\n" + kBanner +
            "0 Solo\n\tCC: 0\n0 Solo\n\tHC: 0\n" + kTableHeader +
            "                     Solo :        0                             Solo :        0\n");
    EXPECT_EQ(run.Result("top_actors_c.txt"), "0\tSolo\t0\n");
    EXPECT_EQ(run.Result("top_actors_h.txt"), "0\tSolo\t0\n");
  }
}

TEST(Program, BadLinesAreReportedBeforeTheCountsAndTheListingFollows) {
  ProgramRun run;
  run.Actors("1\tP\nx\tbad\n\n2\tQ\n3\tR");
  run.Films("10\tT\n\n\n\tno id\n11\tU\n");
  run.Relations("10\t1\n10\t2\n10\tzz\n11\t2\n10\t3\n99\t1\n");
  run.WithVisualization();
  EXPECT_EQ(run.Run(), 0);
  const std::string head =
      "Could not read the line 2 of Actors file\n"
      "Could not read the line 4 of Film file\n"
      "Could not read the line 3 of Releations file\n"
      "Numero film: 2\nNumero attori: 3\n"
      "1 (P):\n\t- 10 (T)\n\t\t* 2 (Q)\n\t\t* 3 (R)\n\n"
      "2 (Q):\n\t- 10 (T)\n\t\t* 1 (P)\n\t\t* 3 (R)\n\t- 11 (U)\n\n"
      "3 (R):\n\t- 10 (T)\n\t\t* 1 (P)\n\t\t* 2 (Q)\n\n" +
      kBanner;
  ASSERT_EQ(run.out().substr(0, head.size()), head);
  // All three actors share film 10: every closeness is (|A| - 1) / S = 1, every harmonic score 2.
  // The progress lines come in the order of completion; the table lists equal scores by id.
  const std::string rest = run.out().substr(head.size());
  const size_t table = rest.find(kTableHeader);
  ASSERT_NE(table, std::string::npos);
  std::multiset<std::string> events;
  std::istringstream event_lines(rest.substr(0, table));
  for (std::string line; std::getline(event_lines, line);) events.insert(line);
  EXPECT_EQ(events,
            (std::multiset<std::string>{"1 P", "2 Q", "3 R", "1 P", "2 Q", "3 R", "\tCC: 1",
                                        "\tCC: 1", "\tCC: 1", "\tHC: 2", "\tHC: 2", "\tHC: 2"}));
  std::string rows;
  for (const char* name : {"P", "Q", "R"}) {
    const std::string pad(24, ' ');
    rows += pad + name + " :        1        " + pad + name + " :        2\n";
  }
  EXPECT_EQ(rest.substr(table), kTableHeader + rows);
  EXPECT_EQ(run.Result("top_actors_c.txt"), "1\tP\t1\n2\tQ\t1\n3\tR\t1\n");
  EXPECT_EQ(run.Result("top_actors_h.txt"), "1\tP\t2\n2\tQ\t2\n3\tR\t2\n");
}

TEST(Program, ClosedStandardOutputStillWritesTheResultFiles) {
  ProgramRun run;
  run.Actors("1\tP\n2\tQ\n");
  run.Films("10\tT\n");
  run.Relations("10\t1\n10\t2\n");
  run.WithVisualization();
  // A pipe whose read end is closed before the program starts: every console write fails.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const int status = run.Run(ends[1]);
  ::close(ends[1]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run.err(), "");
  // Both actors score 1 in both rankings: equal scores by id, lower first.
  EXPECT_EQ(run.Result("top_actors_c.txt"), "1\tP\t1\n2\tQ\t1\n");
  EXPECT_EQ(run.Result("top_actors_h.txt"), "1\tP\t1\n2\tQ\t1\n");
}

// A ring of 3000 actors, each sharing a film with the next: every actor has the same scores, and
// the 12 workers race to complete them. Every run lists the 100 lowest ids, in id order, in both
// files and in the table.
TEST(Program, TiedScoresGiveTheSameResultFilesInEveryRun) {
  ProgramRun run;
  std::string actors, films, relations;
  for (int i = 0; i < 3000; ++i) {
    actors += std::to_string(i) + "\tr" + std::to_string(i) + "\n";
    films += std::to_string(i) + "\tf" + std::to_string(i) + "\n";
    relations += std::to_string(i) + "\t" + std::to_string(i) + "\n" + std::to_string(i) + "\t" +
                 std::to_string((i + 1) % 3000) + "\n";
  }
  run.Actors(actors);
  run.Films(films);
  run.Relations(relations);
  run.WithVisualization();
  // Every actor reaches 2999 others at a distance sum of 2 * (1 + ... + 1499) + 1500 = 2250000,
  // with harmonic score 2 * (1 + ... + 1 / 1499) + 1 / 1500.
  std::string closeness_file, harmonic_file, rows;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "r" + std::to_string(i);
    closeness_file += std::to_string(i) + "\t" + name + "\t0.00133289\n";
    harmonic_file += std::to_string(i) + "\t" + name + "\t15.7809\n";
    char row[128];
    std::snprintf(row, sizeof row, "%25s : %8s        %25s : %8s\n", name.c_str(), "0.00133289",
                  name.c_str(), "15.7809");
    rows += row;
  }
  for (int repeat = 0; repeat < 3; ++repeat) {
    SCOPED_TRACE("run " + std::to_string(repeat));
    ASSERT_EQ(run.Run(), 0);
    EXPECT_EQ(run.Result("top_actors_c.txt"), closeness_file);
    EXPECT_EQ(run.Result("top_actors_h.txt"), harmonic_file);
    EXPECT_EQ(run.out().substr(run.out().find(kTableHeader)), kTableHeader + rows);
  }
}

// Progress events in order: (source id, kind) where kind is "SKIPPED", "CC" or "HC".
struct Event {
  int32_t id;
  std::string kind;
  std::string value;
};

TEST(Program, WikipediaDataOneEventPerSourceThenTheTable) {
  const fs::path data = SHARED_DATA_DIR;
  if (!fs::exists(data / "Attori.txt")) GTEST_SKIP() << "data set not found at " << data;
  ProgramRun run;
  run.Actors(ReadFile(data / "Attori.txt"));
  run.Films(ReadFile(data / "FilmFiltrati.txt"));
  run.Relations(ReadFile(data / "Relazioni.txt"));
  run.WithVisualization();
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.err(), "");
  const std::string& out = run.out();
  ASSERT_EQ(out.rfind("Numero film: 36273\nNumero attori: 28629\n0 (Paul Boyton):\n", 0), 0u);
  const size_t banner = out.find(kBanner);
  const size_t table = out.find(kTableHeader);
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(table, std::string::npos);

  // Between the banner and the table: for each ranking one event per actor, closeness first.
  std::istringstream in(out.substr(banner + kBanner.size(), table - banner - kBanner.size()));
  std::vector<Event> events;
  for (std::string line; std::getline(in, line);) {
    if (line[0] == '\t') {
      ASSERT_FALSE(events.empty());
      events.back().kind = line.substr(1, 2);
      events.back().value = line.substr(5);
      continue;
    }
    const bool skipped = line.size() > 8 && line.compare(line.size() - 8, 8, " SKIPPED") == 0;
    events.push_back(Event{std::stoi(line), skipped ? "SKIPPED" : "", ""});
  }
  ASSERT_EQ(events.size(), 2u * 28629u);
  std::map<int32_t, int> closeness_events, harmonic_events;
  size_t first_harmonic = events.size();
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == "HC") first_harmonic = std::min(first_harmonic, i);
  }
  for (size_t i = 0; i < events.size(); ++i) {
    ASSERT_FALSE(events[i].kind.empty()) << "head line without its value line";
    if (events[i].kind == "CC") {
      EXPECT_LT(i, first_harmonic);
    }
    (i < 28629u ? closeness_events : harmonic_events)[events[i].id]++;
  }
  EXPECT_EQ(closeness_events.size(), 28629u);
  EXPECT_EQ(harmonic_events.size(), 28629u);

  // The table's rows are the result files' names and values.
  const auto rows = [](const std::string& file) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
      const size_t first = line.find('\t');
      const size_t last = line.rfind('\t');
      entries.emplace_back(line.substr(first + 1, last - first - 1), line.substr(last + 1));
    }
    return entries;
  };
  const auto closeness = rows(run.Result("top_actors_c.txt"));
  const auto harmonic = rows(run.Result("top_actors_h.txt"));
  ASSERT_EQ(closeness.size(), 100u);
  ASSERT_EQ(harmonic.size(), 100u);
  std::string expected_table = kTableHeader;
  for (size_t i = 0; i < 100; ++i) {
    char row[512];
    std::snprintf(row, sizeof row, "%25s : %8s        %25s : %8s\n", closeness[i].first.c_str(),
                  closeness[i].second.c_str(), harmonic[i].first.c_str(),
                  harmonic[i].second.c_str());
    expected_table += row;
  }
  EXPECT_EQ(out.substr(table), expected_table);

  // A second run writes the same files byte for byte (actors tie at the 98th closeness place).
  const std::string closeness_file = run.Result("top_actors_c.txt");
  const std::string harmonic_file = run.Result("top_actors_h.txt");
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Result("top_actors_c.txt"), closeness_file);
  EXPECT_EQ(run.Result("top_actors_h.txt"), harmonic_file);
  EXPECT_EQ(run.out().substr(run.out().find(kTableHeader)), expected_table);
}

}  // namespace
