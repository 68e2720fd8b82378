// The replacement journal: a few text lines, written whole under a temporary name and renamed into
// place, so that a journal on disk is always complete.
//
//   replacing PID
//   previous TARGET    (a target whose previous file is kept as .NAME.old-PID)
//   none TARGET        (a target that had no file before)
//
// TARGET is relative to the journal's directory, with '\' written "\\" and a line feed "\n".
// Rolling back renames each kept previous file onto its target (the new file, if already there,
// goes) and removes each target that had none; the hidden temporary files of the interrupted
// process go too.
#include "replacement_journal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "output_file.h"
#include "paths.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "replacing ";
constexpr std::string_view kPrevious = "previous ";
constexpr std::string_view kNone = "none ";

fs::path DirectoryOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// `target` as seen from `dir`: through the directories as they really are, so that ".." in the
// result climbs where the system climbs.
fs::path RelativeTo(const fs::path& target, const fs::path& dir) {
  std::error_code error;
  const fs::path relative = fs::relative(DirectoryOf(target), dir, error);
  if (error || relative.empty()) return fs::absolute(target, error).lexically_normal();
  return (relative / target.filename()).lexically_normal();
}

[[noreturn]] void Unreadable(const fs::path& journal, const std::string& why) {
  throw OutputFileError(
      "cannot roll back the replacement recorded in " + ShownPath(journal) + ": " + why, EINVAL);
}

}  // namespace

void WriteJournal(const fs::path& journal, std::span<const JournalEntry> entries, pid_t pid) {
  std::string text(kHeader);
  text += std::to_string(pid) + "\n";
  for (const JournalEntry& entry : entries) {
    text += entry.had_previous ? kPrevious : kNone;
    text += Escaped(RelativeTo(entry.target, DirectoryOf(journal)).string()) + "\n";
  }
  OutputFile file(journal, OutputFile::MissingDirectory::kFail);
  file.Write(text);
  file.Close();
  file.RenameIntoPlace();
}

std::optional<RollBack> RollBackReplacement(const fs::path& journal) {
  std::error_code missing;
  if (!fs::exists(fs::symlink_status(journal, missing))) return std::nullopt;
  std::ifstream in(journal, std::ios::binary);
  if (!in) {
    const int error = errno != 0 ? errno : EIO;
    throw OutputFileError("cannot read " + ShownPath(journal) + ": " + ErrorText(error), error);
  }
  std::string line;
  pid_t pid = 0;
  if (!std::getline(in, line) || !line.starts_with(kHeader) ||
      (pid = static_cast<pid_t>(std::atol(line.c_str() + kHeader.size()))) <= 0) {
    Unreadable(journal, "its first line is not \"replacing PID\"");
  }
  struct Entry {
    fs::path target;
    bool had_previous;
  };
  std::vector<Entry> entries;
  while (std::getline(in, line)) {
    const bool previous = line.starts_with(kPrevious);
    if (!previous && !line.starts_with(kNone)) Unreadable(journal, "a line is not understood");
    const std::string_view name =
        std::string_view(line).substr(previous ? kPrevious.size() : kNone.size());
    entries.push_back({DirectoryOf(journal) / Unescaped(name), previous});
  }
  RollBack done;
  for (const Entry& entry : entries) {
    const fs::path kept = HiddenBeside(entry.target, "old", pid);
    if (entry.had_previous) {
      // ENOENT: put back by an earlier roll-back. A target that was never replaced is a link to
      // its kept file, and a rename between two links to one file changes nothing: the kept name
      // is removed then.
      if (std::rename(kept.c_str(), entry.target.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        throw OutputFileError("cannot put back the previous " + ShownPath(entry.target) + " from " +
                                  ShownPath(kept) + ": " + ErrorText(error),
                              error);
      }
      std::remove(kept.c_str());
    } else if (std::remove(entry.target.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      throw OutputFileError("cannot remove " + ShownPath(entry.target) + ": " + ErrorText(error),
                            error);
    }
    std::remove(HiddenBeside(entry.target, "tmp", pid).c_str());
    done.push_back({entry.target, entry.had_previous});
  }
  if (std::remove(journal.c_str()) != 0) {
    const int error = errno;
    throw OutputFileError("cannot remove " + ShownPath(journal) + ": " + ErrorText(error), error);
  }
  return done;
}

std::vector<fs::path> RemoveLeftovers(const fs::path& target) {
  std::vector<fs::path> removed;
  const std::string prefix = "." + target.filename().string() + ".";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(DirectoryOf(target), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (!rest.starts_with("tmp-") && !rest.starts_with("old-")) continue;
    const std::string_view digits = rest.substr(4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        digits.size() > 9) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(std::string(digits)));
    // A process that still runs may be writing its file; kill(pid, 0) tells without a signal.
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (std::remove(entry.path().c_str()) == 0) removed.push_back(entry.path());
  }
  return removed;
}

}  // namespace tools
