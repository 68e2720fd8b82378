// End to end: the built program run in a temporary directory tree laid out as it expects, with
// its standard output compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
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
  fs::path root() const { return root_; }
  // The command line's arguments after the program's name, and the working directory (run/
  // unless told).
  void Arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  void WorkingDirectory(const fs::path& directory) { working_directory_ = directory; }
  // A variable, "NAME=value", added to the environment the program inherits.
  void Environment(std::string variable) { environment_.push_back(std::move(variable)); }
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
    const fs::path directory = working_directory_.empty() ? run_dir() : working_directory_;
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv = {const_cast<char*>(PROGRAM_PATH)};
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> environment;
    for (std::string& variable : environment_) environment.push_back(variable.data());
    for (char** variable = environ; *variable != nullptr; ++variable) {
      environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, PROGRAM_PATH, &actions, &attributes, argv.data(), environment.data());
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
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  fs::path working_directory_;
  std::string stdout_;
  std::string stderr_;
};

// The program's hints on standard error (lists that cannot be opened or read, lists that do not
// look tab-separated, CR LF line ends, ignored arguments) and --help. Standard output and the exit
// status are those of a run without them.

const std::string kActorList = "../data/data_actor_graph/Attori.txt";
const std::string kFilmList = "../data/data_actor_graph/FilmFiltrati.txt";
const std::string kRelationList = "data/Relazioni.txt";

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Standard error with each hint on one line: a line that starts with two spaces continues the
// one before.
std::string Unwrapped(const std::string& errors) {
  std::string text = errors;
  for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at)) {
    text.replace(at, 3, " ");
  }
  return text;
}

// Every line of `text` fits 80 columns, but for a command on a line of its own, which is not cut.
testing::AssertionResult FitsIn80Columns(const std::string& text) {
  for (const std::string& line : Lines(text)) {
    const size_t columns = static_cast<size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    if (columns > 80 && !line.starts_with("  sed -i ") && !line.starts_with("  cd run ")) {
      return testing::AssertionFailure() << columns << " columns: " << line;
    }
  }
  return testing::AssertionSuccess();
}

// `text` with {run} and {root} replaced by the absolute paths of a run's directories.
std::string WithDirectories(std::string text, const ProgramRun& run) {
  const std::pair<std::string, std::string> names[] = {
      {"{run}", fs::canonical(run.run_dir()).string()},
      {"{root}", fs::canonical(run.root()).string()}};
  for (const auto& [name, path] : names) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), path);
    }
  }
  return text;
}

const std::string kHowToRun =
    "the paths are relative to the working directory; in the repository, run the program from "
    "run/: cd run && ../build/actor-centrality\n";

TEST(Program, HelpPrintsTheUsageAndRanksNothing) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"--help"}, {"-h"}, {"--threads", "2", "-h"}};
  for (const std::vector<std::string>& arguments : command_lines) {
    ProgramRun run;
    run.Actors("1\tP\n");
    run.Films("10\tT\n");
    run.Relations("10\t1\n");
    run.WithVisualization();
    WriteFile(run.run_dir() / "visualization/top_actors_c.txt", "earlier c\n");
    WriteFile(run.run_dir() / "visualization/top_actors_h.txt", "earlier h\n");
    run.Arguments(arguments);
    EXPECT_EQ(run.Run(), 0) << arguments.back();
    EXPECT_EQ(run.out().rfind("Usage: actor-centrality", 0), 0u) << run.out();
    for (const std::string& named :
         {kActorList, kFilmList, kRelationList, std::string("visualization/top_actors_c.txt"),
          std::string("visualization/top_actors_h.txt"), std::string("working directory"),
          std::string("run/")}) {
      EXPECT_NE(run.out().find(named), std::string::npos) << named;
    }
    EXPECT_TRUE(FitsIn80Columns(run.out()));
    EXPECT_EQ(run.out().find("Numero"), std::string::npos);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.Result("top_actors_c.txt"), "earlier c\n");
    EXPECT_EQ(run.Result("top_actors_h.txt"), "earlier h\n");
  }
}

TEST(Program, OtherArgumentsAreIgnoredWithOneHint) {
  struct Outcome {
    int status;
    std::string out, err, closeness, harmonic;
  };
  const auto run_with = [](const std::vector<std::string>& arguments) {
    // A tree of seven actors in which no two share a score in either ranking.
    ProgramRun run;
    run.Actors("1\tA\nx\tbad\n2\tB\n3\tC\n4\tD\n5\tE\n6\tF\n7\tG\n");
    run.Films("10\tT\n11\tU\n12\tV\n13\tW\n14\tX\n15\tY\n");
    run.Relations(
        "10\t1\n10\t2\n11\t2\n11\t3\n12\t3\n12\t4\n13\t2\n13\t5\n14\t5\n14\t6\n15\t6\n15\t7\n");
    run.WithVisualization();
    run.Arguments(arguments);
    const int status = run.Run();
    return Outcome{status, run.out(), run.err(), run.Result("top_actors_c.txt"),
                   run.Result("top_actors_h.txt")};
  };
  const Outcome plain = run_with({});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(plain.err, "");
  const size_t banner = plain.out.find(kBanner);
  const size_t table = plain.out.find(kTableHeader);
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  const std::vector<std::vector<std::string>> command_lines = {
      {"--verbose"}, {"--help=no", "two words"}, {"-", "--"}};
  for (const std::vector<std::string>& arguments : command_lines) {
    const Outcome ignored = run_with(arguments);
    EXPECT_EQ(ignored.status, 0);
    // The workers' progress lines come in any order: the same lines, and the rest byte for byte.
    EXPECT_EQ(ignored.out.substr(0, banner), plain.out.substr(0, banner));
    EXPECT_EQ(ignored.out.substr(ignored.out.find(kTableHeader)), plain.out.substr(table));
    EXPECT_EQ(SortedLines(ignored.out), SortedLines(plain.out));
    EXPECT_EQ(ignored.closeness, plain.closeness);
    EXPECT_EQ(ignored.harmonic, plain.harmonic);
    ASSERT_EQ(Lines(Unwrapped(ignored.err)).size(), 1u) << ignored.err;
    EXPECT_TRUE(FitsIn80Columns(ignored.err));
    EXPECT_EQ(ignored.err.back(), '\n');
    for (const std::string& argument : arguments) {
      EXPECT_NE(Unwrapped(ignored.err).find("'" + argument + "'"), std::string::npos)
          << ignored.err;
    }
  }
}

// One list in place, for the table below: its bytes, or no file, a directory, or a file whose
// first read fails with EIO (/proc/self/mem, read at address 0).
struct ListFile {
  enum Kind { kText, kMissing, kDirectory, kReadError } kind = kMissing;
  std::string bytes;
};
ListFile Text(std::string bytes) { return {ListFile::kText, std::move(bytes)}; }
const ListFile kMissing{ListFile::kMissing, ""};
const ListFile kDirectory{ListFile::kDirectory, ""};
const ListFile kReadError{ListFile::kReadError, ""};

void Place(const ListFile& list, const fs::path& path) {
  fs::create_directories(path.parent_path());
  switch (list.kind) {
    case ListFile::kText:
      WriteFile(path, list.bytes);
      break;
    case ListFile::kDirectory:
      fs::create_directories(path);
      break;
    case ListFile::kReadError:
      fs::create_symlink("/proc/self/mem", path);
      break;
    case ListFile::kMissing:
      break;
  }
}

// A table row as the program prints it.
std::string Row(const std::string& name, const std::string& closeness,
                const std::string& harmonic) {
  char row[256];
  std::snprintf(row, sizeof row, "%25s : %8s        %25s : %8s\n", name.c_str(), closeness.c_str(),
                name.c_str(), harmonic.c_str());
  return row;
}

// Each hint, with the whole standard output and standard error of a run that has it. The runs
// have at most one actor to rank, so that their output has one order. Standard error is compared
// with each hint unwrapped ({run} and {root} stand for the directories' absolute paths); every
// line of it fits 80 columns.
TEST(Program, HintsOnStandardError) {
  struct Case {
    const char* what;
    ListFile actors, films, relations;
    std::string out, err;
    bool from_root = false;  // run from the tree's root instead of run/
  };
  const std::string empty_run = "Numero film: 1\nNumero attori: 0\n" + kBanner + kTableHeader;
  const std::string solo_run = "Numero film: 1\nNumero attori: 1\n0 (Solo):\n\t- 5 (T)\n\n" +
                               kBanner + "0 Solo\n\tCC: 0\n0 Solo\n\tHC: 0\n" + kTableHeader +
                               Row("Solo", "0", "0");
  const Case cases[] = {
      {"a directory in place of the actor list", kDirectory, Text("10\tT\n"), Text("10\t1\n"),
       empty_run,
       "actor-centrality: cannot open " + kActorList +
           " in {run}: is a directory, so it reads as empty; " + kHowToRun},
      {"run from the tree's root: every list is missing, named in one hint", Text("1\tP\n"),
       Text("10\tT\n"), Text("10\t1\n"),
       "Numero film: 0\nNumero attori: 0\n" + kBanner + kTableHeader,
       "actor-centrality: cannot open " + kActorList + ", " + kFilmList + " and " + kRelationList +
           " in {root}: no such file or directory, so they read as empty; " + kHowToRun +
           "Could not write visualization/top_actors_c.txt: No such file or directory\n"
           "Could not write visualization/top_actors_h.txt: No such file or directory\n",
       true},
      {"two lists that did not open, each for its reason", kDirectory, kMissing, Text("10\t1\n"),
       "Numero film: 0\nNumero attori: 0\n" + kBanner + kTableHeader,
       "actor-centrality: cannot open " + kActorList + " (is a directory) and " + kFilmList +
           " (no such file or directory) in {run}, so they read as empty; " + kHowToRun},
      {"a read error cuts the actor list", kReadError, Text("10\tT\n"), Text("10\t1\n"), empty_run,
       "actor-centrality: reading " + kActorList +
           " failed before its first line: input/output error, so the list ends there\n"},
      {"CR LF line ends in two lists, one command for both", Text("0\tSolo\r\n"), Text("5\tT\n"),
       Text("5\t0\r\n"),
       "Numero film: 1\nNumero attori: 1\n0 (Solo\r):\n\t- 5 (T)\n\n" + kBanner +
           "0 Solo\r\n\tCC: 0\n0 Solo\r\n\tHC: 0\n" + kTableHeader + Row("Solo\r", "0", "0"),
       "actor-centrality: " + kActorList + " and " + kRelationList +
           " have CR LF line ends: lines are cut at line feeds only, so each line, and any name "
           "or title on it, keeps its carriage return; this converts the files: sed -i "
           "'s/\\r$//' {root}/data/data_actor_graph/Attori.txt {run}/data/Relazioni.txt\n"},
      {"CR LF line ends in the film list", Text("0\tSolo\n"), Text("5\tT\r\n"), Text("5\t0\n"),
       "Numero film: 1\nNumero attori: 1\n0 (Solo):\n\t- 5 (T\r)\n\n" + kBanner +
           "0 Solo\n\tCC: 0\n0 Solo\n\tHC: 0\n" + kTableHeader + Row("Solo", "0", "0"),
       "actor-centrality: " + kFilmList +
           " has CR LF line ends: lines are cut at line feeds only, so each line, and any name "
           "or title on it, keeps its carriage return; this converts the file: sed -i "
           "'s/\\r$//' {root}/data/data_actor_graph/FilmFiltrati.txt\n"},
      {"lists separated by commas: no line has a tab", Text("0,Solo\n"), Text("5,T\n"),
       Text("5,0\n"),
       // "5,0" links film 5 with actor 5, who is not in the list.
       "Numero film: 1\nNumero attori: 1\n0 (0,Solo)\n" + kBanner +
           "0 0,Solo\n\tCC: 0\n0 0,Solo\n\tHC: 0\n" + kTableHeader + Row("0,Solo", "0", "0"),
       "actor-centrality: no line of " + kActorList + " has a tab, no line of " + kFilmList +
           " has a tab and no line of " + kRelationList +
           " has a tab: the lists are tab-separated: id, tab, name, with integer ids (the "
           "relation list: film id, tab, actor id)\n"},
      {"text ids: most lines of the actor list are malformed",
       Text("nm0000001\tAnn\n0\tSolo\nnm0000003\tCid\n"), Text("5\tT\n"), Text("5\t0\n"),
       "Could not read the line 1 of Actors file\nCould not read the line 3 of Actors file\n" +
           solo_run,
       "actor-centrality: 2 of 3 lines of " + kActorList +
           " could not be read: the lists are tab-separated: id, tab, name, with integer ids\n"},
      {"a few malformed lines and one without a tab give no hint",
       Text("0\tSolo\nx\tbad\n\n\n7 Seven\n1\tOne\n"), Text("5\tT\n"), Text("5\t0\n5\t9\n"),
       "Could not read the line 2 of Actors file\nNumero film: 1\nNumero attori: 3\n"
       "0 (Solo):\n\t- 5 (T)\n\n1 (One)\n7 (7 Seven)\n" +
           kBanner,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    Place(c.actors, run.root() / "data/data_actor_graph/Attori.txt");
    Place(c.films, run.root() / "data/data_actor_graph/FilmFiltrati.txt");
    Place(c.relations, run.run_dir() / "data/Relazioni.txt");
    run.WithVisualization();
    if (c.from_root) run.WorkingDirectory(run.root());
    EXPECT_EQ(run.Run(), 0);
    if (c.err.empty()) {  // several actors ranked: only the head is in one order
      EXPECT_EQ(run.out().substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(run.out(), c.out);
    }
    EXPECT_EQ(Unwrapped(run.err()), WithDirectories(c.err, run));
    EXPECT_TRUE(FitsIn80Columns(run.err()));
  }
}

TEST(Program, NoInputFilesAtAll) {
  ProgramRun run;
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.out(), "Numero film: 0\nNumero attori: 0\n" + kBanner + kTableHeader);
  // The missing lists are named on the error stream; without visualization/ the result files are
  // lost, and that is said there too.
  EXPECT_EQ(Unwrapped(run.err()),
            WithDirectories("actor-centrality: cannot open " + kActorList + ", " + kFilmList +
                                " and " + kRelationList +
                                " in {run}: no such file or directory, so they read as empty; " +
                                kHowToRun +
                                "Could not write visualization/top_actors_c.txt: No such file or "
                                "directory\nCould not write visualization/top_actors_h.txt: No "
                                "such file or directory\n",
                            run));
}

TEST(Program, EachMissingFileReadsAsEmpty) {
  {
    ProgramRun run;  // no actor list: nothing to link, nothing to rank
    run.Films("1\tT\n2\tU\n");
    run.Relations("1\t5\n");
    run.WithVisualization();
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.out(), "Numero film: 2\nNumero attori: 0\n" + kBanner + kTableHeader);
    EXPECT_EQ(Unwrapped(run.err()),
              WithDirectories("actor-centrality: cannot open " + kActorList +
                                  " in {run}: no such file or directory, so it reads as empty; " +
                                  kHowToRun,
                              run));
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
    EXPECT_EQ(Unwrapped(run.err()),
              WithDirectories(
                  "actor-centrality: cannot open " + kFilmList + " and " + kRelationList +
                      " in {run}: no such file or directory, so they read as empty; " + kHowToRun,
                  run));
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

// The processor-specific path (256 lanes on a processor with AVX2) and the portable one that
// ACTOR_CENTRALITY_PORTABLE forces write the same result files and final table, on a random graph
// of 7000 actors (over 256 sources per worker, so that lanes are reused) and on the real data set
// when it is there. On a processor without the features both runs take the
// portable path.
TEST(Program, ThePortablePathWritesTheSameResultFiles) {
  std::vector<std::array<std::string, 3>> lists(1);  // actors, films, relations
  std::mt19937 random(17);
  for (int i = 0; i < 7000; ++i) {
    lists[0][0] += std::to_string(i) + "\ta" + std::to_string(i) + "\n";
  }
  for (int f = 0; f < 4500; ++f) {
    lists[0][1] += std::to_string(f) + "\tf" + std::to_string(f) + "\n";
    for (uint64_t c = 0, cast = 2 + random() % 5; c < cast; ++c) {
      lists[0][2] += std::to_string(f) + "\t" + std::to_string(random() % 7000) + "\n";
    }
  }
  const fs::path data = SHARED_DATA_DIR;
  if (fs::exists(data / "Attori.txt")) {
    lists.push_back({ReadFile(data / "Attori.txt"), ReadFile(data / "FilmFiltrati.txt"),
                     ReadFile(data / "Relazioni.txt")});
  }
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "random graph" : "real data set");
    std::array<std::string, 3> results[2];  // per path: both files and the table
    for (const bool portable : {false, true}) {
      ProgramRun run;
      run.Actors(lists[i][0]);
      run.Films(lists[i][1]);
      run.Relations(lists[i][2]);
      run.WithVisualization();
      if (portable) run.Environment("ACTOR_CENTRALITY_PORTABLE=1");
      ASSERT_EQ(run.Run(), 0);
      const size_t table = run.out().find(kTableHeader);
      ASSERT_NE(table, std::string::npos);
      results[portable] = {run.Result("top_actors_c.txt"), run.Result("top_actors_h.txt"),
                           run.out().substr(table)};
    }
    EXPECT_EQ(results[0][0].size(), results[1][0].size());
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_EQ(std::count(results[0][0].begin(), results[0][0].end(), '\n'), 100);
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
