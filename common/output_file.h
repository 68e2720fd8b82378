// A file written under a hidden temporary name in its target's directory and renamed onto the
// target only when complete, so readers never see a half-written file and a failed run leaves
// the previous file in place. The temporary file of a file never placed is removed.
//
// Several files that belong together are placed with PlaceTogether: all of them or none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tools {

class OutputFile {
 public:
  // Creates the target's directory if needed and opens the temporary file. Throws on failure.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view text);
  void WriteInt(std::int64_t value);
  // Flushes and closes the temporary file; throws when anything could not be written.
  void Close();
  // Renames the closed temporary file onto the target.
  void RenameIntoPlace();
  const std::filesystem::path& Target() const { return target_; }

  // Renames every closed file onto its target, all or none. Each target is checked first (not a
  // directory, in a directory this process may change); the previous files are kept under hidden
  // names until every new one is in place, and put back when any step fails. Throws
  // std::runtime_error naming the target that could not be replaced.
  static void PlaceTogether(std::span<OutputFile* const> files);

 private:
  // Throws "WHAT: reason" for the errno value `error`, passed in before anything can change it.
  [[noreturn]] void Fail(int error, const std::string& what) const;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool placed_ = false;
};

}  // namespace tools
