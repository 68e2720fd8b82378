// An exclusive lock on a directory's contents between cooperating processes: flock(2) on a hidden
// lock file in the directory, held from construction to destruction. The file is removed when the
// lock is released, so none is left beside the files it guards.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tools {

// Another process holds the lock and the caller asked not to wait.
class LockBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DirectoryLock {
 public:
  enum class Wait { kYes, kNo };

  // Locks `dir` (which must exist) through the file `dir`/`name`. While another process holds it,
  // either waits, having called `on_wait` once, or throws LockBusy. Throws std::runtime_error when
  // the lock file cannot be created.
  DirectoryLock(const std::filesystem::path& dir, const std::string& name, Wait wait,
                void (*on_wait)(const std::filesystem::path& lock_file));
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace tools
