// flock(2) on a lock file that is removed on release. Removal is safe because a process that
// obtains the lock checks that the file it locked is still the one at the path: one removed by
// the previous holder while this process waited for it is dropped, and the path opened anew.
#include "directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "paths.h"

namespace tools {

namespace {

[[noreturn]] void Fail(int fd, const std::string& what) {
  const int error = errno;
  if (fd >= 0) close(fd);
  throw std::runtime_error(what + ": " + ErrorText(error));
}

}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& dir, const std::string& name, Wait wait,
                             void (*on_wait)(const std::filesystem::path& lock_file))
    : path_(dir / name) {
  bool told = false;
  for (;;) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) Fail(fd_, "cannot create the lock file " + ShownPath(path_));
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) Fail(fd_, "cannot lock " + ShownPath(path_));
      if (wait == Wait::kNo) {
        close(fd_);
        throw LockBusy(ShownPath(path_));
      }
      if (!told && on_wait != nullptr) on_wait(path_);
      told = true;
      int status = 0;
      do {
        status = flock(fd_, LOCK_EX);
      } while (status != 0 && errno == EINTR);
      if (status != 0) Fail(fd_, "cannot lock " + ShownPath(path_));
    }
    struct stat locked {
    }, named{};
    if (fstat(fd_, &locked) == 0 && stat(path_.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      return;
    }
    close(fd_);  // the previous holder removed this file: lock the one at the path now
  }
}

DirectoryLock::~DirectoryLock() {
  unlink(path_.c_str());
  close(fd_);
}

}  // namespace tools
