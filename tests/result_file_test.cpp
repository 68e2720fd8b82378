// The program's result files when they cannot be written: the previous files stay whole, byte for
// byte, both of them even when one new file could be written, each failure is one line on
// standard error, and the exit status stays 0. Run as a process, against a file size limit
// (anyone can set it) and on a tiny tmpfs (root only), full or with room for one file.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tool_test_support.h"

namespace {

using tool_test::RunResult;
using tool_test::Snapshot;
using tool_test::TempDir;
using tool_test::WriteFile;
namespace fs = std::filesystem;

// 120 actors of one film: each result file holds 100 lines, over 6,000 bytes (more than the page
// that a previous file of a few bytes takes on a tmpfs).
void WriteInputs(const fs::path& root) {
  std::string actors, relations;
  for (int id = 0; id < 120; ++id) {
    actors += std::to_string(id) +
              "\tAn actor whose name takes up a good part of the line, number " +
              std::to_string(id) + "\n";
    relations += "1\t" + std::to_string(id) + "\n";
  }
  WriteFile(root / "data/data_actor_graph/Attori.txt", actors);
  WriteFile(root / "data/data_actor_graph/FilmFiltrati.txt", "1\tThe film\n");
  WriteFile(root / "run/data/Relazioni.txt", relations);
}

// The previous results, whole lines that a truncated rewrite would not leave as they are.
void WritePreviousResults(const fs::path& visualization) {
  WriteFile(visualization / "top_actors_c.txt", "7\tPrevious closeness\t0.5\n");
  WriteFile(visualization / "top_actors_h.txt", "7\tPrevious harmonic\t3.25\n");
}

// Runs the program in `run_dir` through `sh -c SCRIPT`, the program's path being "$0".
RunResult RunProgram(const fs::path& run_dir, const std::string& script) {
  return tool_test::RunTool("sh", {"-c", script, PROGRAM_PATH}, run_dir);
}

// Snapshot(dir), but for the size alone of the file that fills a file system.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  auto contents = Snapshot(dir);
  if (const auto filler = contents.find("filler"); filler != contents.end()) {
    filler->second = std::to_string(filler->second.size()) + " bytes";
  }
  return contents;
}

void ExpectPreviousResultsKept(const RunResult& run, const std::string& reason,
                               const std::map<std::string, std::string>& before,
                               const fs::path& visualization) {
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "Could not write visualization/top_actors_c.txt: " + reason +
                            "\n"
                            "Could not write visualization/top_actors_h.txt: " +
                            reason + "\n");
  // Both files byte for byte as they were, and no temporary file left beside them.
  EXPECT_EQ(Contents(visualization), before);
}

TEST(ResultFiles, AFileSizeLimitKeepsThePreviousFiles) {
  TempDir work;
  WriteInputs(work.path());
  const fs::path visualization = work.path() / "run/visualization";
  WritePreviousResults(visualization);
  const auto before = Contents(visualization);
  // 512 bytes at most per file; SIGXFSZ ignored, so that a write past it fails with EFBIG.
  const RunResult run = RunProgram(work.path() / "run", "trap '' XFSZ; ulimit -f 1 && exec \"$0\"");
  ExpectPreviousResultsKept(run, "File too large", before, visualization);
}

// Fills the file system of `dir` with a file named "filler" until `left` blocks are free.
void FillUpTo(const fs::path& dir, unsigned long left) {
  struct statvfs space {};
  ASSERT_EQ(statvfs(dir.c_str(), &space), 0);
  ASSERT_GE(space.f_bavail, left);
  std::FILE* filler = std::fopen((dir / "filler").c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  const std::string block(space.f_bsize, 'x');
  for (unsigned long i = left; i < space.f_bavail; ++i) {
    ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), filler), block.size());
  }
  ASSERT_EQ(std::fclose(filler), 0);
  ASSERT_EQ(statvfs(dir.c_str(), &space), 0);
  ASSERT_EQ(space.f_bavail, left);
}

TEST(ResultFiles, AFullFileSystemKeepsThePreviousFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir work;
  WriteInputs(work.path());
  const fs::path visualization = work.path() / "run/visualization";
  const tool_test::TinyFileSystem tiny(visualization, "size=16k");
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WritePreviousResults(visualization);
  // Fill what is left; the filler is part of the snapshot, so it must stay as it is too.
  FillUpTo(visualization, 0);
  const auto before = Contents(visualization);
  const RunResult run = RunProgram(work.path() / "run", "exec \"$0\"");
  ExpectPreviousResultsKept(run, "No space left on device", before, visualization);
}

// With room for the new closeness file alone, the harmonic file cannot be written, and the
// closeness file, written, is not put in place either: never one new file beside an old one.
TEST(ResultFiles, RoomForOneFileKeepsBothPreviousFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir work;
  WriteInputs(work.path());
  const fs::path visualization = work.path() / "run/visualization";
  {
    // Each new file takes two blocks of 4 KiB, as a run with room for both shows.
    fs::create_directories(visualization);
    ASSERT_EQ(RunProgram(work.path() / "run", "exec \"$0\"").exit_code, 0);
    for (const char* name : {"top_actors_c.txt", "top_actors_h.txt"}) {
      EXPECT_GT(fs::file_size(visualization / name), 4096u) << name;
      EXPECT_LE(fs::file_size(visualization / name), 8192u) << name;
    }
    fs::remove_all(visualization);
  }
  const tool_test::TinyFileSystem tiny(visualization, "size=64k");
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WritePreviousResults(visualization);
  FillUpTo(visualization, 2);
  const auto before = Contents(visualization);
  const RunResult run = RunProgram(work.path() / "run", "exec \"$0\"");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "Could not write visualization/top_actors_h.txt: No space left on device\n"
            "Did not replace visualization/top_actors_c.txt either: the result files are "
            "replaced together or not at all\n");
  EXPECT_EQ(Contents(visualization), before);
}

}  // namespace
