// A stand-in for rename(2) that the tests preload into a tool (LD_PRELOAD): once it has renamed a
// file onto a path whose last part is $RENAME_KILL_AFTER ("Attori.txt"), the process kills itself
// with SIGKILL, as `kill -9` would between two renames. Without the variable it is rename itself.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int status = real(from, to);
  const char* kill_after = std::getenv("RENAME_KILL_AFTER");
  if (status == 0 && kill_after != nullptr) {
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : to, kill_after) == 0) raise(SIGKILL);
  }
  return status;
}
