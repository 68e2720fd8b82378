// Tests of imdb-import, run as a process on the small IMDb-format files in fixtures/imdb/: the
// three lists byte for byte, gzip input told by content, the selection options, the default
// output layout, and failures that must leave the previous lists untouched.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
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
  EXPECT_EQ(ListDir(work.path() / "out"),
            (std::vector<std::string>{"Attori.txt", "FilmFiltrati.txt", "Relazioni.txt"}));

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
  // The program writes its results into visualization/ and never creates it: run there, it
  // finds its lists and writes both result files, one line per actor.
  EXPECT_EQ(RunTool(PROGRAM_PATH, {}, run_dir).exit_code, 0);
  for (const char* name : {"top_actors_c.txt", "top_actors_h.txt"}) {
    const std::string lines = ReadFile(run_dir / "visualization" / name);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << name << ":\n" << lines;
  }
  EXPECT_NE(result.errors.find("wrote 4 actors to " + (lists / "Attori.txt").string()),
            std::string::npos)
      << result.errors;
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

    // A relative --out, so that the messages are the same in every temporary directory.
    std::vector<std::string> args = {"--imdb-dir", in, "--out", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunTool(IMDB_IMPORT_EXE, args, work.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_EQ(Snapshot(out), before);
  }
}

}  // namespace
