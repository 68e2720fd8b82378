// Tests of OutputFile, called in-process: a set of files replaces its targets all or none, a
// failure halfway through the renames puts the previous files back, and failures carry their
// errno value.
#include "output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "tool_test_support.h"

namespace {

using tool_test::Snapshot;
using tool_test::TempDir;
using tool_test::WriteFile;
namespace fs = std::filesystem;

TEST(OutputFile, PlacesAllOrNoneAndPutsThePreviousFilesBack) {
  for (const bool fail_last : {false, true}) {
    SCOPED_TRACE(fail_last ? "the last rename fails" : "every rename succeeds");
    TempDir work;
    const fs::path dir = work.path() / "lists";
    WriteFile(dir / "a.txt", "old a\n");
    WriteFile(dir / "c.txt", "old c\n");
    const auto before = Snapshot(dir);

    tools::OutputFile a(dir / "a.txt"), b(dir / "b.txt"), c(dir / "c.txt");
    tools::OutputFile* const files[] = {&a, &b, &c};
    for (tools::OutputFile* file : files) {
      file->Write("new " + file->Target().stem().string() + "\n");
      file->Close();
    }
    if (fail_last) {
      // The checks before the renames pass; the rename of c then fails (its new file is gone,
      // as when a cleaner removes it), after a and b have been replaced.
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".c.txt.tmp-")) fs::remove(entry);
      }
      EXPECT_THROW(tools::OutputFile::PlaceTogether(files), std::runtime_error);
      EXPECT_EQ(Snapshot(dir), before);
    } else {
      tools::OutputFile::PlaceTogether(files);
      EXPECT_EQ(Snapshot(dir),
                (std::map<std::string, std::string>{
                    {"a.txt", "new a\n"}, {"b.txt", "new b\n"}, {"c.txt", "new c\n"}}));
    }
  }
}

// Each failure carries the errno value behind it, for callers that word their own message; with
// MissingDirectory::kFail a missing directory is one of them, and it is not created.
TEST(OutputFile, FailuresCarryTheirErrorAndAMissingDirectoryIsLeftMissing) {
  TempDir work;
  WriteFile(work.path() / "plain", "a file\n");
  fs::create_directories(work.path() / "dir" / "taken");
  const std::pair<fs::path, int> cases[] = {
      {work.path() / "missing" / "x.txt", ENOENT},
      {work.path() / "plain" / "x.txt", ENOTDIR},
      {work.path() / "dir" / "taken", EISDIR},  // found by the check before the rename
  };
  for (const auto& [target, expected] : cases) {
    SCOPED_TRACE(target.string());
    try {
      tools::OutputFile file(target, tools::OutputFile::MissingDirectory::kFail);
      file.Write("new\n");
      file.Close();
      file.RenameIntoPlace();
      ADD_FAILURE() << "no error";
    } catch (const tools::OutputFileError& failure) {
      EXPECT_EQ(failure.Error(), expected) << failure.what();
    }
  }
  EXPECT_FALSE(fs::exists(work.path() / "missing"));
  EXPECT_EQ(Snapshot(work.path() / "dir"),
            (std::map<std::string, std::string>{{"taken", "<dir>"}}));
}

}  // namespace
