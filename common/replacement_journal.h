// The journal of a set of files replaced together (OutputFile::PlaceTogether with a journal), so
// that a replacement killed between its renames can be undone. It is written before the first
// rename and removed after the last one, and lists every target with whether it had a previous
// file, which is kept under a hidden name until the whole set is in place. A journal left behind
// therefore means that the set may be half replaced, and RollBackReplacement puts every previous
// file back (and removes the targets that had none), which makes the set whole again.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// The journal imdb-import keeps beside the actor list `actor_list` while it replaces the three
// lists; actor-report and `make run` refuse lists beside which one lies.
inline std::filesystem::path ImportJournal(const std::filesystem::path& actor_list) {
  return (actor_list.parent_path().empty() ? std::filesystem::path(".")
                                           : actor_list.parent_path()) /
         ".imdb-import.journal";
}

struct JournalEntry {
  std::filesystem::path target;
  bool had_previous = false;
};

// Writes the journal of `entries`, replaced by the process `pid`, at `journal`: under a temporary
// name first, renamed into place once complete. Targets are recorded relative to the journal's
// directory, so that a tree moved since still rolls back. Throws OutputFileError.
void WriteJournal(const std::filesystem::path& journal, std::span<const JournalEntry> entries,
                  pid_t pid);

// What a roll-back did to each target: its previous file put back (or found back already, by an
// earlier roll-back that was interrupted), or, when it had none, the new one removed.
struct RolledBack {
  std::filesystem::path target;
  bool had_previous = false;
};
using RollBack = std::vector<RolledBack>;

// Rolls back the replacement that `journal` records and removes the journal; nullopt when there
// is none. Each step can be done again, so a roll-back that is itself interrupted is finished by
// the next. Throws OutputFileError when a previous file cannot be put back (the journal stays).
std::optional<RollBack> RollBackReplacement(const std::filesystem::path& journal);

// Removes the hidden temporary and previous files that processes no longer running left beside
// `target` (".NAME.tmp-PID", ".NAME.old-PID"); returns them.
std::vector<std::filesystem::path> RemoveLeftovers(const std::filesystem::path& target);

}  // namespace tools
