// The program's result files when they cannot be written: the previous files stay whole, byte for
// byte, each failure is one line on standard error, and the exit status stays 0. Run as a process,
// once against a file size limit (anyone can set it) and once on a full file system (a tiny
// tmpfs, root only).
#include <gtest/gtest.h>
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

TEST(ResultFiles, AFullFileSystemKeepsThePreviousFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir work;
  WriteInputs(work.path());
  const fs::path visualization = work.path() / "run/visualization";
  const tool_test::TinyFileSystem tiny(visualization, "size=16k");
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WritePreviousResults(visualization);
  // Fill what is left; the filler is part of the snapshot, so it must stay as it is too.
  std::FILE* filler = std::fopen((visualization / "filler").c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  const std::string block(4096, 'x');
  int blocks = 0;
  while (blocks < 64 && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
         std::fflush(filler) == 0) {
    ++blocks;
  }
  std::fclose(filler);
  ASSERT_LT(blocks, 64) << "the tmpfs did not fill up";
  const auto before = Contents(visualization);
  const RunResult run = RunProgram(work.path() / "run", "exec \"$0\"");
  ExpectPreviousResultsKept(run, "No space left on device", before, visualization);
}

}  // namespace
