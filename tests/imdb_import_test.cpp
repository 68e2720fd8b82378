// Tests of imdb-import, run as a process on the small IMDb-format files in fixtures/imdb/: the
// three lists byte for byte, gzip input told by content, the selection options, the default
// output layout, failures that must leave the previous lists untouched, an import killed between
// its renames (through a stand-in for rename) undone, and lists it did not write refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

using tool_test::ReadFile;
using tool_test::RunTool;
using tool_test::Snapshot;
using tool_test::TempDir;
using tool_test::WriteFile;
namespace fs = std::filesystem;

const fs::path kFixtures = FIXTURE_DIR;

// What the fixtures give with the default selection: movies only, no adult film (tt3), no TV
// episode (tt4), TV movie (tt5) or short (tt13); tt8 (no cast) and tt9 (only a director) are left
// out of the film list; the self entry of tt2 is dropped, its repeated actor kept; tt1's cast is
// reordered by `ordering`; nm404 of tt14 has no name.basics line; nm8's null name is its id.
constexpr char kActors[] = "1\tAl Actor\n2\tBeth \"B\" Star\n7\tJosé Ünïcode\n8\tnm0000008\n";
constexpr char kFilms[] =
    "1\tAlpha (1950)\n2\tThe \"Quoted\" Film (1999)\n6\tNo Year\n7\tCafé Ünïcode (2020)\n"
    "14\tPopular (2015)\n";
constexpr char kRelations[] = "1\t1\n1\t2\n2\t1\n2\t1\n6\t2\n7\t7\n14\t8\n";

// The lists an import leaves, each with the note that says imdb-import wrote it.
const std::vector<std::string> kListsWithNotes = {
    ".Attori.txt.written", ".FilmFiltrati.txt.written", ".Relazioni.txt.written",
    "Attori.txt",          "FilmFiltrati.txt",          "Relazioni.txt"};

const char* const kInputNames[] = {"title.basics.tsv", "title.principals.tsv", "name.basics.tsv",
                                   "title.ratings.tsv"};

void ExpectDefaultLists(const fs::path& dir) {
  EXPECT_EQ(ReadFile(dir / "Attori.txt"), kActors);
  EXPECT_EQ(ReadFile(dir / "FilmFiltrati.txt"), kFilms);
  EXPECT_EQ(ReadFile(dir / "Relazioni.txt"), kRelations);
}

// Writes `text` gzip-compressed, as `members` concatenated gzip members.
void WriteGzip(const fs::path& path, const std::string& text, int members) {
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::size_t piece_size = text.size() / static_cast<std::size_t>(members) + 1;
  for (std::size_t at = 0; at < text.size(); at += piece_size) {
    const std::string piece = text.substr(at, piece_size);
    ASSERT_EQ(gzwrite(out, piece.data(), static_cast<unsigned>(piece.size())),
              static_cast<int>(piece.size()));
    if (at + piece_size < text.size()) {
      ASSERT_EQ(gzclose(out), Z_OK);
      out = gzopen(path.c_str(), "ab");  // appending starts a new member
      ASSERT_NE(out, nullptr);
    }
  }
  ASSERT_EQ(gzclose(out), Z_OK);
}

// The program has run in `run_dir` on the default lists: both result files, one line per actor.
void ExpectOneResultLinePerActor(const fs::path& run_dir) {
  for (const char* name : {"top_actors_c.txt", "top_actors_h.txt"}) {
    const std::string lines = ReadFile(run_dir / "visualization" / name);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << name << ":\n" << lines;
  }
}

std::vector<std::string> ListDir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImdbImport, WritesTheThreeListsAndReportsMalformedLines) {
  TempDir work;
  const auto result = RunTool(IMDB_IMPORT_EXE,
                              {"--imdb-dir", kFixtures, "--out", work.path() / "out"}, work.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  ExpectDefaultLists(work.path() / "out");
  EXPECT_EQ(ListDir(work.path() / "out"), kListsWithNotes);

  // Wrong column count, id beyond int32, bad year, bad ordering, bad person id.
  for (const char* where : {"title.basics.tsv:11: malformed line (expected 9 fields, found 8)",
                            "title.basics.tsv:12: malformed line (bad title id)",
                            "title.basics.tsv:13: malformed line (bad start year)",
                            "title.principals.tsv:13: malformed line (bad ordering)",
                            "name.basics.tsv:9: malformed line (bad person id)"}) {
    EXPECT_NE(result.errors.find(where), std::string::npos) << where << "\n" << result.errors;
  }
  EXPECT_TRUE(std::regex_search(result.errors,
                                std::regex("title\\.principals +16 lines read +8 kept +1 skipped")))
      << result.errors;
}

TEST(ImdbImport, ReadsGzipByContentWhateverTheName) {
  TempDir work;
  const fs::path in = work.path() / "in";
  fs::create_directories(in);
  // Compressed files without ".gz" (one of them in three members, one padded with zero bytes as
  // tape and block devices leave it, which gzip accepts), and a plain file named .gz.
  WriteGzip(in / "title.basics.tsv", ReadFile(kFixtures / "title.basics.tsv"), 1);
  WriteGzip(in / "name.basics.tsv", ReadFile(kFixtures / "name.basics.tsv"), 3);
  std::ofstream(in / "title.basics.tsv", std::ios::app) << std::string(3000, '\0');
  fs::copy_file(kFixtures / "title.principals.tsv", in / "title.principals.tsv.gz");

  const auto result =
      RunTool(IMDB_IMPORT_EXE, {"--imdb-dir", in, "--out", work.path() / "out"}, work.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  ExpectDefaultLists(work.path() / "out");
}

TEST(ImdbImport, DefaultOutputIsTheProgramsLayout) {
  TempDir work;
  const fs::path run_dir = work.path() / "repo" / "run";
  // Options written as --option=value too; paths are reported tidied.
  const auto result = RunTool(
      IMDB_IMPORT_EXE, {"--imdb-dir=" + kFixtures.string(), "--run-dir", run_dir}, work.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const fs::path lists = work.path() / "repo" / "data" / "data_actor_graph";
  EXPECT_EQ(ReadFile(lists / "Attori.txt"), kActors);
  EXPECT_EQ(ReadFile(lists / "FilmFiltrati.txt"), kFilms);
  EXPECT_EQ(ReadFile(run_dir / "data" / "Relazioni.txt"), kRelations);
  EXPECT_NE(result.errors.find("wrote 4 actors to " + (lists / "Attori.txt").string()),
            std::string::npos)
      << result.errors;
  // The summary says how to run the program on them; done as said, the program finds its lists
  // and writes both result files into visualization/ (which it never creates), one line per
  // actor.
  std::smatch how;
  ASSERT_TRUE(std::regex_search(result.errors, how,
                                std::regex("\n  to rank them: (cd .*) +\\(or, in the repository: "
                                           "make run RUN_DIR=(.*)\\)\n")))
      << result.errors;
  EXPECT_EQ(how[2], run_dir.string());
  EXPECT_EQ(RunTool("sh", {"-c", how[1]}, work.path()).exit_code, 0);
  ExpectOneResultLinePerActor(run_dir);
}

// --out writes the three lists into one directory, where the program does not read them: the
// summary says what to do, and done as said (RUN being a run directory of the user's), the
// program runs on them.
TEST(ImdbImport, OutSaysHowToPutTheListsWhereTheProgramReadsThem) {
  TempDir work;
  const auto result =
      RunTool(IMDB_IMPORT_EXE, {"--imdb-dir", kFixtures, "--out", "the lists"}, work.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::size_t from = result.errors.find("  to rank them, put them where the program reads");
  ASSERT_NE(from, std::string::npos) << result.errors;
  std::string commands;
  std::istringstream lines(result.errors.substr(result.errors.find('\n', from) + 1));
  for (std::string line; std::getline(lines, line) && line.starts_with("    ");) {
    commands += std::regex_replace(line.substr(0, line.find("   (or")), std::regex("RUN"),
                                   "'my project/run'") +
                "\n";
  }
  EXPECT_EQ(std::count(commands.begin(), commands.end(), '\n'), 4) << commands;
  fs::create_directories(work.path() / "my project");
  EXPECT_EQ(RunTool("sh", {"-ec", commands}, work.path()).exit_code, 0) << commands;
  ExpectOneResultLinePerActor(work.path() / "my project" / "run");
  EXPECT_EQ(ReadFile(work.path() / "my project" / "run" / "data" / "Relazioni.txt"), kRelations);
}

TEST(ImdbImport, UsageErrorsAreOneLineAndAPointerToHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--min-year", "99999999999"},
       "--min-year needs a whole number from 0 to 2147483647, not 99999999999"},
      {{"--min-votes=-5"}, "--min-votes needs a whole number from 0 to 2147483647, not -5"},
      {{"--run-dir"}, "--run-dir needs a value"},
      {{"--colour=blue"}, "unknown option --colour"},
      {{"--with-self=yes"}, "--with-self takes no value"},
      {{"stray"}, "unexpected argument stray"},
      // A value forgotten before the next option is not a directory named "--with-self".
      {{"--out", "--with-self"}, "--out needs a value, not --with-self"},
      {{"--run-dir=--out"}, "--run-dir needs a value, not --out"},
      {{"--out", "x", "--run-dir", "y"},
       "--out and --run-dir cannot be used together (--out DIR writes all three lists into DIR, "
       "--run-dir DIR where the program run in DIR reads them)"},
      {{"--types", "movie,,short"},
       "--types has an empty item in movie,,short (title types are separated by single commas)"},
      {{"--types=movie,"},
       "--types has an empty item in movie, (title types are separated by single commas)"},
      {{"--m", "3"}, "ambiguous option --m (--min-year, --max-year, --min-votes)"},
      {{"--min-v=3", "--nope"}, "unknown option --nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir work;
    const auto result = RunTool(IMDB_IMPORT_EXE, c.args, work.path());
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors,
              "imdb-import: " + c.message + "\nTry 'imdb-import --help' for more information.\n");
  }
}

TEST(ImdbImport, FileSystemErrorsNameThePathInPlainWords) {
  TempDir work;
  WriteFile(work.path() / "plain", "a file\n");
  const auto result =
      RunTool(IMDB_IMPORT_EXE,
              {"--imdb-dir", kFixtures, "--run-dir", work.path() / "plain" / "run"}, work.path());
  EXPECT_EQ(result.exit_code, 1);
  const std::string plain = (work.path() / "plain").string();
  EXPECT_NE(result.errors.find("cannot create the directory " + plain +
                               "/run/visualization: " + plain + " is a file, not a directory"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find("filesystem error"), std::string::npos) << result.errors;
}

TEST(ImdbImport, AReadOnlyFileSystemIsNamedAsSuch) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only tmpfs needs root";
  TempDir work;
  const tool_test::TinyFileSystem tiny(work.path() / "ro", "size=1m");
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::create_directories(work.path() / "ro" / "out");
  fs::create_directories(work.path() / "ro" / "repo" / "run");
  ASSERT_TRUE(tiny.MakeReadOnly());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--run-dir", "ro/repo/run"},
       "cannot create the directory ro/repo/run/visualization: ro/repo/run is on a read-only file "
       "system"},
      {{"--out", "ro/new"}, "cannot create the directory ro/new: ro is on a read-only file system"},
      {{"--out", "ro/out"},
       "cannot create the lock file ro/out/.imdb-import.lock: read-only file system"},
  };
  for (const auto& [options, message] : cases) {
    SCOPED_TRACE(message);
    std::vector<std::string> args = {"--imdb-dir", kFixtures};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = RunTool(IMDB_IMPORT_EXE, args, work.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find("imdb-import: error: " + message + "\n"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("permission"), std::string::npos) << result.errors;
  }
}

TEST(ImdbImport, SelectionOptions) {
  struct Case {
    std::vector<std::string> options;
    std::string film_ids, actor_ids, relations;
  };
  const Case cases[] = {
      {{"--types", "movie,tvMovie"},
       "1 2 5 6 7 14",
       "1 2 6 7 8",
       "1\t1\n1\t2\n2\t1\n2\t1\n5\t6\n6\t2\n7\t7\n14\t8\n"},
      // tt6 has no year, so any year bound drops it.
      {{"--min-year", "1990", "--max-year", "2015"}, "2 14", "1 8", "2\t1\n2\t1\n14\t8\n"},
      {{"--min-year", "1950", "--max-year", "1950"}, "1", "1 2", "1\t1\n1\t2\n"},
      // tt1 has 50 votes, tt2 1500, tt14 100000; tt7's vote count is malformed.
      {{"--min-votes", "51", "--ratings", kFixtures / "title.ratings.tsv"},
       "2 14",
       "1 8",
       "2\t1\n2\t1\n14\t8\n"},
      {{"--min-votes", "50", "--ratings", kFixtures / "title.ratings.tsv"},
       "1 2 14",
       "1 2 8",
       "1\t1\n1\t2\n2\t1\n2\t1\n14\t8\n"},
      {{"--with-self"},
       "1 2 6 7 14",
       "1 2 3 7 8",
       "1\t1\n1\t2\n2\t1\n2\t3\n2\t1\n6\t2\n7\t7\n14\t8\n"},
  };
  auto ids_of = [](const std::string& list) {
    std::string ids;
    for (std::size_t at = 0; at < list.size(); at = list.find('\n', at) + 1) {
      ids += (ids.empty() ? "" : " ") + list.substr(at, list.find('\t', at) - at);
    }
    return ids;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    TempDir work;
    std::vector<std::string> args = {"--imdb-dir", kFixtures, "--out", work.path() / "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunTool(IMDB_IMPORT_EXE, args, work.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(ids_of(ReadFile(work.path() / "out" / "FilmFiltrati.txt")), c.film_ids);
    EXPECT_EQ(ids_of(ReadFile(work.path() / "out" / "Attori.txt")), c.actor_ids);
    EXPECT_EQ(ReadFile(work.path() / "out" / "Relazioni.txt"), c.relations);
  }
}

TEST(ImdbImport, FailureLeavesThePreviousListsUntouched) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    void (*break_files)(const fs::path& in, const fs::path& out);
    std::string message;
  };
  const Case cases[] = {
      {"missing file",
       {},
       [](const fs::path& in, const fs::path&) { fs::remove(in / "name.basics.tsv"); },
       "name.basics.tsv.gz: No such file or directory"},
      {"missing ratings",
       {"--min-votes", "10"},
       [](const fs::path& in, const fs::path&) { fs::remove(in / "title.ratings.tsv"); },
       "title.ratings.tsv.gz: No such file or directory"},
      {"truncated gzip",
       {},
       [](const fs::path& in, const fs::path&) {
         const fs::path gz = in / "title.principals.tsv.gz";
         WriteGzip(gz, ReadFile(in / "title.principals.tsv"), 1);
         fs::resize_file(gz, fs::file_size(gz) - 10);
       },
       "title.principals.tsv.gz: truncated gzip data"},
      {"data after the zero padding of a gzip file",
       {},
       [](const fs::path& in, const fs::path&) {
         const fs::path gz = in / "title.principals.tsv.gz";
         WriteGzip(gz, ReadFile(in / "title.principals.tsv"), 1);
         std::ofstream(gz, std::ios::app) << std::string(100, '\0') << "x";
       },
       "title.principals.tsv.gz: gzip: other data after the zero padding at the end"},
      {"file of another kind",
       {},
       [](const fs::path& in, const fs::path&) {
         fs::copy_file(in / "name.basics.tsv", in / "title.basics.tsv.gz");
       },
       "title.basics.tsv.gz: not a title.basics file"},
      {"CR LF line ends",
       {},
       [](const fs::path& in, const fs::path&) {
         std::string text = ReadFile(in / "name.basics.tsv");
         for (std::size_t at = text.find('\n'); at != std::string::npos;
              at = text.find('\n', at + 2)) {
           text.insert(at, "\r");
         }
         WriteFile(in / "name.basics.tsv", text);
       },
       "name.basics.tsv: its lines end in CR LF (Windows line ends)"},
      {"byte order mark",
       {},
       [](const fs::path& in, const fs::path&) {
         WriteFile(in / "title.basics.tsv", "\xEF\xBB\xBF" + ReadFile(in / "title.basics.tsv"));
       },
       "title.basics.tsv: it starts with a UTF-8 byte order mark"},
      {"a directory in place of the last list",
       {},
       [](const fs::path&, const fs::path& out) {
         fs::remove(out / "Relazioni.txt");
         fs::create_directory(out / "Relazioni.txt");
       },
       "cannot replace out/Relazioni.txt: it is a directory; no file was replaced"},
      {"no cast entry",
       {},
       [](const fs::path& in, const fs::path&) {
         const std::string text = ReadFile(in / "title.principals.tsv");
         WriteFile(in / "title.principals.tsv", text.substr(0, text.find('\n') + 1));
       },
       "nothing to import: 7 titles match the selection, but title.principals has no actor or "
       "actress entry for any of them. The previous lists were left as they were"},
      {"empty year range",
       {"--min-year", "2000", "--max-year", "1999"},
       [](const fs::path&, const fs::path&) {},
       "--min-year 2000 is after --max-year 1999, so no title can be kept; nothing was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const fs::path in = work.path() / "in";
    fs::create_directories(in);
    for (const char* name : kInputNames) fs::copy_file(kFixtures / name, in / name);
    const fs::path out = work.path() / "out";
    WriteFile(out / "Attori.txt", "old actors\n");
    WriteFile(out / "Relazioni.txt", "old relations\n");
    c.break_files(in, out);
    const auto before = Snapshot(out);

    // A relative --out, so that the messages are the same in every temporary directory; --force,
    // since the test wrote the previous lists.
    std::vector<std::string> args = {"--imdb-dir", in, "--out", "out", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunTool(IMDB_IMPORT_EXE, args, work.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_EQ(Snapshot(out), before);
  }
}

// An import started in the background, its standard error in a file.
class Background {
 public:
  Background(const std::vector<std::string>& args, const fs::path& scratch, const fs::path& errors)
      : errors_(errors) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 2) < 0 || chdir(scratch.c_str()) != 0) _exit(127);
      std::vector<char*> argv = {const_cast<char*>(IMDB_IMPORT_EXE)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0 && !exited_) Wait();
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The exit status; waits for it.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits until standard error holds `text`; false if the import ended before it did (or after a
  // minute, which only a hung import takes).
  bool WaitForMessage(const std::string& text) {
    for (int tries = 0; tries < 6000; ++tries) {
      if (ReadFile(errors_).find(text) != std::string::npos) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return false;
      }
      usleep(10000);
    }
    return false;
  }
  std::string Errors() const { return ReadFile(errors_); }

 private:
  fs::path errors_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// The lock an import takes on each directory it places lists in, held by the test (closed on exec,
// so that an import started meanwhile does not inherit it and wait for itself).
class HeldLock {
 public:
  explicit HeldLock(const fs::path& dir)
      : fd_(open((dir / ".imdb-import.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(ImdbImport, WaitsForAnotherImportIntoTheSameDirectoryOrStopsWithNoWait) {
  TempDir work;
  const fs::path out = work.path() / "out";
  WriteFile(out / "Attori.txt", "old actors\n");
  WriteFile(out / "Relazioni.txt", "old relations\n");
  HeldLock lock(out);
  const auto before = Snapshot(out);

  // --no-wait: stops at once, nothing replaced.
  const auto stopped =
      RunTool(IMDB_IMPORT_EXE, {"--imdb-dir", kFixtures, "--out", "out", "--no-wait"}, work.path());
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_NE(stopped.errors.find("imdb-import: error: another import is replacing the lists in "
                                "out (it holds out/.imdb-import.lock); nothing was replaced. "
                                "Without --no-wait, the import waits for it\n"),
            std::string::npos)
      << stopped.errors;
  EXPECT_EQ(Snapshot(out), before);

  // Without it: waits, says so, and replaces the lists once the lock is released.
  Background waiting({"--imdb-dir", kFixtures, "--out", "out", "--force"}, work.path(),
                     work.path() / "waiting.txt");
  ASSERT_TRUE(
      waiting.WaitForMessage("imdb-import: waiting for another import into out to finish (it holds "
                             "out/.imdb-import.lock)\n"))
      << waiting.Errors();
  auto visible = [](std::map<std::string, std::string> entries) {  // without its temporary files
    std::erase_if(entries, [](const auto& entry) { return entry.first.starts_with("."); });
    return entries;
  };
  EXPECT_EQ(visible(Snapshot(out)), visible(before));
  lock.Release();
  EXPECT_EQ(waiting.Wait(), 0) << waiting.Errors();
  ExpectDefaultLists(out);
  // The lock file goes with the lock.
  EXPECT_EQ(ListDir(out), kListsWithNotes);
}

// Pairs of imports of different selections into one run directory, started together: each pair
// leaves the three lists of one of them, never a mix.
TEST(ImdbImport, ConcurrentImportsNeverMixTheirLists) {
  TempDir work;
  const std::vector<std::string> selections[2] = {{}, {"--types", "movie,tvMovie"}};
  std::vector<std::string> outcomes[2];  // each import's three lists, imported alone
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> args = {"--imdb-dir", kFixtures, "--out", "alone"};
    args.insert(args.end(), selections[i].begin(), selections[i].end());
    ASSERT_EQ(RunTool(IMDB_IMPORT_EXE, args, work.path()).exit_code, 0);
    for (const char* name : {"Attori.txt", "FilmFiltrati.txt", "Relazioni.txt"}) {
      outcomes[i].push_back(ReadFile(work.path() / "alone" / name));
    }
  }
  ASSERT_NE(outcomes[0], outcomes[1]);
  const fs::path run_dir = work.path() / "repo" / "run";
  for (int pair = 0; pair < 40; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    std::vector<std::unique_ptr<Background>> imports;
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args = {"--imdb-dir", kFixtures, "--run-dir", run_dir};
      args.insert(args.end(), selections[i].begin(), selections[i].end());
      imports.push_back(std::make_unique<Background>(
          args, work.path(), work.path() / ("errors-" + std::to_string(i) + ".txt")));
    }
    for (const auto& import : imports) ASSERT_EQ(import->Wait(), 0) << import->Errors();
    const std::vector<std::string> lists = {
        ReadFile(work.path() / "repo" / "data" / "data_actor_graph" / "Attori.txt"),
        ReadFile(work.path() / "repo" / "data" / "data_actor_graph" / "FilmFiltrati.txt"),
        ReadFile(run_dir / "data" / "Relazioni.txt")};
    ASSERT_TRUE(lists == outcomes[0] || lists == outcomes[1]) << "actors:\n"
                                                              << lists[0] << "films:\n"
                                                              << lists[1] << "relations:\n"
                                                              << lists[2];
  }
}

// The files of a run directory's lists, hidden ones included: those beside the actor list under
// "lists/", those beside the relation list under "run/data/".
std::map<std::string, std::string> ListFiles(const fs::path& repo) {
  std::map<std::string, std::string> files;
  for (const auto& [dir, prefix] : {std::pair{repo / "data/data_actor_graph", "lists/"},
                                    std::pair{repo / "run/data", "run/data/"}}) {
    for (const auto& [name, text] : Snapshot(dir)) files[prefix + name] = text;
  }
  return files;
}

// An import killed right after its first rename (of the actor list) leaves new actors beside the
// previous films and relations, with the journal of its renames. Both ways out put the previous
// lists back, byte for byte, and remove what killed imports left (but not the file of a process
// still writing): --recover, and the next import, which then replaces lists it knows it wrote.
// Where there were no lists before, --recover removes the new ones.
TEST(ImdbImport, AnImportKilledBetweenItsRenamesIsUndone) {
  struct Case {
    bool by_recover;
    bool previous_lists;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string(c.by_recover ? "imdb-import --recover" : "the next import") +
                 (c.previous_lists ? "" : ", no lists before"));
    const bool by_recover = c.by_recover;
    TempDir work;
    const fs::path repo = work.path() / "repo";
    const std::vector<std::string> import = {IMDB_IMPORT_EXE, "--imdb-dir", kFixtures, "--run-dir",
                                             "repo/run"};
    if (c.previous_lists) {
      ASSERT_EQ(RunTool(import[0], {import.begin() + 1, import.end()}, work.path()).exit_code, 0);
    }
    const auto before = c.previous_lists ? ListFiles(repo) : std::map<std::string, std::string>{};

    std::vector<std::string> killed = {"LD_PRELOAD=" RENAME_KILL_PATH,
                                       "RENAME_KILL_AFTER=Attori.txt"};
    killed.insert(killed.end(), import.begin(), import.end());
    killed.insert(killed.end(), {"--types", "movie,tvMovie"});
    ASSERT_EQ(RunTool("env", killed, work.path()).exit_code, 128 + SIGKILL);
    auto mixed = ListFiles(repo);
    EXPECT_NE(mixed["lists/Attori.txt"],
              before.contains("lists/Attori.txt") ? before.at("lists/Attori.txt") : "");
    EXPECT_EQ(mixed.contains("lists/FilmFiltrati.txt"), c.previous_lists);
    if (c.previous_lists) {
      EXPECT_EQ(mixed["lists/FilmFiltrati.txt"], before.at("lists/FilmFiltrati.txt"));
      EXPECT_EQ(mixed["run/data/Relazioni.txt"], before.at("run/data/Relazioni.txt"));
    }
    EXPECT_TRUE(mixed.contains("lists/.imdb-import.journal"));

    // The file of an import killed while writing (its process has ended), and one being written.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string dead_file = ".Attori.txt.tmp-" + std::to_string(ended);
    const std::string live_file = ".FilmFiltrati.txt.tmp-" + std::to_string(getpid());
    WriteFile(repo / "data/data_actor_graph" / dead_file, "half a list");
    WriteFile(repo / "data/data_actor_graph" / live_file, "a list being written");

    std::vector<std::string> next = {import.begin() + 1, import.end()};
    if (by_recover) next.push_back("--recover");
    const auto result = RunTool(IMDB_IMPORT_EXE, next, work.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    const std::string lists =
        "repo/data/data_actor_graph/Attori.txt, repo/data/data_actor_graph/FilmFiltrati.txt, "
        "repo/run/data/Relazioni.txt";
    EXPECT_NE(result.errors.find("imdb-import: an import into repo/data/data_actor_graph was "
                                 "stopped while it replaced the lists; undone: " +
                                 (c.previous_lists ? "the previous " + lists + " put back"
                                                   : lists + " removed (new then)") +
                                 "\nimdb-import: removed what stopped imports left: "
                                 "repo/data/data_actor_graph/" +
                                 dead_file + "\n"),
              std::string::npos)
        << result.errors;
    auto after = ListFiles(repo);
    EXPECT_EQ(after["lists/" + live_file], "a list being written");
    after.erase("lists/" + live_file);
    if (by_recover) {
      EXPECT_EQ(after, before);
      const auto again = RunTool(IMDB_IMPORT_EXE, next, work.path());
      EXPECT_EQ(again.exit_code, 0);
      EXPECT_EQ(again.errors,
                "imdb-import: nothing to recover: no import into repo/data/data_actor_graph was "
                "stopped while it replaced the lists\n");
    } else {
      // The lists put back are known as its own: replaced without --force, the same lists again.
      EXPECT_NE(result.errors.find("wrote 4 actors to repo/data/data_actor_graph/Attori.txt "
                                   "(replacing 4 actors written by imdb-import)"),
                std::string::npos)
          << result.errors;
      ASSERT_EQ(after.size(), before.size());
      for (const auto& [name, text] : before) {
        if (!name.ends_with(".written")) {
          EXPECT_EQ(after[name], text) << name;
        }
      }
    }
  }
}

// What an import replaces, said in its summary, and the lists it refuses to replace: those that
// neither it nor the sample generator wrote, or that changed since, unless --force is given.
TEST(ImdbImport, ReplacesOnlyListsItOrTheGeneratorWroteAndSaysWhat) {
  struct Case {
    const char* what;
    void (*before)(const fs::path& work);
    std::vector<std::string> options;
    int exit_code;
    std::string message;
  };
  const auto import = [](const fs::path& work) {
    ASSERT_EQ(RunTool(IMDB_IMPORT_EXE, {"--imdb-dir", kFixtures, "--out", "out"}, work).exit_code,
              0);
  };
  const auto users_lists = [](const fs::path& work) {
    WriteFile(work / "out/Attori.txt", "1\tMine\n\n2\tYours");
    WriteFile(work / "out/Relazioni.txt", "10\t1\n");
  };
  const Case cases[] = {
      {"its own lists",
       import,
       {},
       0,
       "  wrote 4 actors to out/Attori.txt (replacing 4 actors written by imdb-import)\n"
       "  wrote 5 films to out/FilmFiltrati.txt (replacing 5 films written by imdb-import)\n"
       "  wrote 7 relations to out/Relazioni.txt (replacing 7 relations written by "
       "imdb-import)\n"},
      {"the generated sample",
       [](const fs::path& work) {
         ASSERT_EQ(RunTool(GENERATE_SAMPLE_PATH,
                           {"--actors", "50", "--films", "20", "--lists-dir", "out", "--relations",
                            "out/Relazioni.txt"},
                           work)
                       .exit_code,
                   0);
       },
       {},
       0,
       "  wrote 4 actors to out/Attori.txt (replacing 50 actors of the generated sample)\n"},
      {"a user's lists",
       users_lists,
       {},
       1,
       "imdb-import: error: imdb-import did not write out/Attori.txt (2 lines), "
       "out/Relazioni.txt (1 line), which would be replaced; --force replaces them (copy them "
       "elsewhere first to keep them). Nothing was written\n"},
      {"an imported list changed since",
       [](const fs::path& work) {
         ASSERT_EQ(
             RunTool(IMDB_IMPORT_EXE, {"--imdb-dir", kFixtures, "--out", "out"}, work).exit_code,
             0);
         std::ofstream(work / "out/FilmFiltrati.txt", std::ios::app) << "99\tMy own film\n";
       },
       {},
       1,
       "imdb-import: error: imdb-import did not write out/FilmFiltrati.txt (6 lines), "},
      {"a user's lists, with --force",
       users_lists,
       {"--force"},
       0,
       "  wrote 4 actors to out/Attori.txt (replacing 2 actors that imdb-import did not write, "
       "with --force)\n  wrote 5 films to out/FilmFiltrati.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    c.before(work.path());
    const auto before = Snapshot(work.path() / "out");
    std::vector<std::string> args = {"--imdb-dir", kFixtures, "--out", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunTool(IMDB_IMPORT_EXE, args, work.path());
    EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    if (c.exit_code == 0) {
      ExpectDefaultLists(work.path() / "out");
    } else {
      EXPECT_EQ(Snapshot(work.path() / "out"), before);
    }
  }
}

}  // namespace
