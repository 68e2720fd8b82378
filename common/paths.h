// Paths as the tools show them to a user, and directory creation whose failure is told in plain
// words (which path stands in the way, and why).
#pragma once

#include <filesystem>
#include <string>

namespace tools {

// `path` tidied for messages: "run/../data/x" reads "data/x". When the tidied form would name
// another file (a symbolic link on the way), the resolved absolute path is shown instead.
std::string ShownPath(const std::filesystem::path& path);

// `word` (a path) as one word for a POSIX shell command the user can paste: as it is when every
// character is one the shell takes literally, otherwise in single quotes.
std::string ShellWord(const std::string& word);

// Creates `dir` and its missing parents. Throws std::runtime_error "cannot create the directory
// DIR: REASON", the reason naming the path in the way (a file where a directory is needed, a
// directory without write permission).
void MakeDirectories(const std::filesystem::path& dir);

// strerror(error) as a phrase for a message: "permission denied", "no such file or directory".
std::string ErrorText(int error);

}  // namespace tools
