// Path display and directory creation with plain-words failures.
#include "paths.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tools {

namespace fs = std::filesystem;

std::string ShownPath(const fs::path& path) {
  const fs::path tidy = path.lexically_normal();
  // An already tidy path returns as it was given, without touching the file system.
  if (tidy == path) return path.string();
  // "a/../b" and "b" differ when "a" is a symbolic link; compare the directories they name.
  std::error_code error;
  const fs::path parent = path.parent_path().empty() ? "." : path.parent_path();
  const fs::path tidy_parent = tidy.parent_path().empty() ? "." : tidy.parent_path();
  // Example: with "a" a link to /x/y, the parent of "a/../b" is /x while the tidy parent is ".",
  // so /x/b is shown. If either parent is missing there is nothing to compare, and the tidied form
  // is used.
  if (fs::exists(parent, error) && fs::exists(tidy_parent, error) &&
      !fs::equivalent(parent, tidy_parent, error) && !error) {
    return fs::weakly_canonical(path, error).string();
  }
  std::string shown = tidy.string();
  // "run/" reads "run"; the size check keeps the root "/" from becoming empty.
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown.empty() ? "." : shown;
}

std::string ShellWord(const std::string& word) {
  const bool literal = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-+./:=@%,") == std::string::npos;
  if (literal) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  // The cast matters because tolower is undefined for negative char values.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

void MakeDirectories(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code error;
  if (fs::is_directory(dir, error)) return;
  fs::create_directories(dir, error);
  if (!error) return;
  // Find the nearest part of the path that exists: it is what stands in the way.
  std::string reason = ErrorText(error.value());
  for (fs::path part = dir; !part.empty(); part = part.parent_path()) {
    // A separate code, so that these probes leave the creation error in `error` for the tests
    // below.
    std::error_code ignored;
    const fs::file_status status = fs::status(part, ignored);
    if (!fs::exists(status)) {
      // The root is its own parent, so without this break the loop would not end. A relative path
      // ends at the empty path instead.
      if (part == part.parent_path()) break;
      continue;
    }
    if (!fs::is_directory(status)) {
      reason = ShownPath(part) + " is a file, not a directory";
    } else if (error.value() == EROFS) {
      reason = ShownPath(part) + " is on a read-only file system";
    } else if (error.value() == EACCES || access(part.c_str(), W_OK) != 0) {
      reason = "no permission to create anything in " + ShownPath(part);
    }
    break;
  }
  throw std::runtime_error("cannot create the directory " + ShownPath(dir) + ": " + reason);
}

}  // namespace tools
