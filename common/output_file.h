// A file written under a hidden temporary name in its target's directory and renamed onto the
// target only when complete, so readers never see a half-written file and a failed run leaves
// the previous file in place. The temporary file of a file never placed is removed.
//
// Several files that belong together are placed with PlaceTogether: all of them or none.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools {

// Why an output file could not be written or placed: what() is the whole message ("cannot write
// F: no space left on device"), Error() the errno value behind it.
class OutputFileError : public std::runtime_error {
 public:
  OutputFileError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
  int Error() const { return error_; }

 private:
  int error_;
};

class OutputFile {
 public:
  // Whether a missing directory of the target is created or makes the constructor fail.
  enum class MissingDirectory { kCreate, kFail };

  // Opens the temporary file, creating the target's directory first when told to. Throws on
  // failure (OutputFileError, or std::runtime_error when the directory cannot be created).
  explicit OutputFile(std::filesystem::path target,
                      MissingDirectory missing = MissingDirectory::kCreate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view text);
  void WriteInt(std::int64_t value);
  // Flushes and closes the temporary file; throws OutputFileError when anything could not be
  // written.
  void Close();
  // Renames the closed temporary file onto the target.
  void RenameIntoPlace();
  const std::filesystem::path& Target() const { return target_; }
  // Where the file is written until it is placed.
  const std::filesystem::path& Temporary() const { return temporary_; }

  // Renames every closed file onto its target, all or none. Each target is checked first (not a
  // directory, in a directory this process may change); the previous files are kept under hidden
  // names until every new one is in place, and put back when any step fails. Throws
  // OutputFileError naming the target that could not be replaced.
  //
  // With a `journal` path, the set is recorded there (replacement_journal.h) from before the
  // first rename until after the last, so that a process killed between two renames leaves what
  // RollBackReplacement needs to put the previous files back.
  static void PlaceTogether(std::span<OutputFile* const> files,
                            const std::filesystem::path& journal = {});

 private:
  // Throws "WHAT: reason" for the errno value `error`, passed in before anything can change it.
  [[noreturn]] void Fail(int error, const std::string& what) const;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool placed_ = false;
};

// The hidden name beside `target` of its temporary ("tmp") or kept previous ("old") file while
// the process `pid` replaces it: ".NAME.KIND-PID".
std::filesystem::path HiddenBeside(const std::filesystem::path& target, const char* kind,
                                   pid_t pid);

}  // namespace tools
