// Helpers for the tests that run a tool as a separate process: a temporary directory removed at
// the end of the test, whole-file reads and writes, directory snapshots, a command runner
// capturing stderr, and a tmpfs mounted for a test (root only).
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tool_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tool-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The names in `dir`, hidden ones included, with the contents of its files ("<dir>" for a
// directory): equal snapshots mean that nothing in `dir` changed.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    entries[entry.path().filename()] = entry.is_directory() ? "<dir>" : ReadFile(entry.path());
  }
  return entries;
}

struct RunResult {
  int exit_code = -1;
  std::string errors;  // what the tool wrote to standard error
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `program` with `args` in the directory `scratch`, standard error captured and standard
// output discarded, or captured into `output` when given.
inline RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch, std::string* output = nullptr) {
  const std::filesystem::path errors = scratch / "stderr.txt";
  const std::filesystem::path out = scratch / "stdout.txt";
  std::string command = "cd " + ShellQuote(scratch.string()) + " && " + ShellQuote(program);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " >" + (output != nullptr ? ShellQuote(out.string()) : std::string("/dev/null")) +
             " 2>" + ShellQuote(errors.string()) + " </dev/null";
  const int status = std::system(command.c_str());
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = ReadFile(errors);
  std::filesystem::remove(errors);
  if (output != nullptr) {
    *output = ReadFile(out);
    std::filesystem::remove(out);
  }
  return result;
}

// A tmpfs mounted over `dir` (created if needed) for the object's lifetime, with mount(8)'s
// `options` ("size=16k"); mounted() is false where that is not allowed (not root).
class TinyFileSystem {
 public:
  TinyFileSystem(const std::filesystem::path& dir, const std::string& options) : dir_(dir) {
    std::filesystem::create_directories(dir);
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TinyFileSystem() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  // Makes the file system read-only from now on.
  bool MakeReadOnly() const {
    return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

}  // namespace tool_test
