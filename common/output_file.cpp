// Temporary-file-then-rename output; rename(2) within one directory replaces the target at once.
//
// PlaceTogether keeps each previous target as a hard link under a hidden name (or, where the
// file system has no hard links, moves it there), so that during the renames every target is
// always either the old or the new file, and an interrupted set can be put back as it was.
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "paths.h"
#include "replacement_journal.h"

namespace tools {

// The name stays in the target's own directory, so a later rename or link never crosses file
// systems, and the pid keeps two running processes from sharing a name. For "out/a.txt", kind
// "tmp" and pid 42 it gives "out/.a.txt.tmp-42".
std::filesystem::path HiddenBeside(const std::filesystem::path& target, const char* kind,
                                   pid_t pid) {
  return target.parent_path() /
         ("." + target.filename().string() + "." + kind + "-" + std::to_string(pid));
}

namespace {

// A bare file name has an empty parent path, which access and stat would reject, so it becomes
// ".".
std::string DirectoryOf(const std::filesystem::path& target) {
  return target.parent_path().empty() ? "." : target.parent_path().string();
}

struct Problem {
  int error = 0;  // the errno value rename(2) would fail with; 0 when nothing stands in the way
  std::string text;
};

// Why `target` cannot be replaced.
Problem ReplaceProblem(const std::filesystem::path& target) {
  // lstat judges a symbolic link as itself, because rename replaces the link and not what it
  // points to; a link to a directory therefore passes the next test.
  struct stat old_file {};
  const bool exists = lstat(target.c_str(), &old_file) == 0;
  if (exists && S_ISDIR(old_file.st_mode)) return {EISDIR, "it is a directory"};
  const std::string dir = DirectoryOf(target);
  // Replacing a file changes the directory's entries, so the permission that counts is the
  // directory's, not the file's.
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    return {error, error == EROFS ? ShownPath(dir) + " is on a read-only file system"
                                  : "no permission to change the directory " + ShownPath(dir)};
  }
  struct stat parent {};
  if (exists && stat(dir.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0 &&
      geteuid() != 0 && old_file.st_uid != geteuid() && parent.st_uid != geteuid()) {
    return {EPERM, "it belongs to another user, and " + ShownPath(dir) +
                       " is a shared (sticky) directory where only a file's owner may replace it"};
  }
  return {};
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target, MissingDirectory missing)
    : target_(std::move(target)) {
  temporary_ = HiddenBeside(target_, "tmp", getpid());
  if (missing == MissingDirectory::kCreate) MakeDirectories(target_.parent_path());
  file_ = std::fopen(temporary_.c_str(), "wb");
  // When this throws, the destructor does not run, but no temporary file was opened either.
  if (file_ == nullptr) {
    const int error = errno;
    Fail(error, "cannot create a file in " + ShownPath(DirectoryOf(target_)));
  }
}

// Unless the file was placed, its temporary is deleted, so an exception between construction and
// placing leaves the target as it was.
OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!placed_) std::remove(temporary_.c_str());
}

void OutputFile::Write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    const int error = errno;
    Fail(error, "cannot write " + ShownPath(target_));
  }
}

void OutputFile::WriteInt(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room. It writes no terminator, hence the explicit length.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  Write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void OutputFile::Close() {
  // Buffered data may reach the disk only here, so a full disk can show up first in this status.
  // The pointer is cleared before Fail because the stream is gone even after a failed fclose, and
  // the destructor must not close it again.
  const int status = std::fclose(file_);
  file_ = nullptr;
  if (status != 0) {
    const int error = errno;
    Fail(error, "cannot write " + ShownPath(target_));
  }
}

void OutputFile::RenameIntoPlace() {
  OutputFile* self = this;
  PlaceTogether(std::span<OutputFile* const>(&self, 1));
}

void OutputFile::PlaceTogether(std::span<OutputFile* const> files,
                               const std::filesystem::path& journal) {
  std::error_code ignored;
  if (!journal.empty() && std::filesystem::exists(journal, ignored)) {
    throw OutputFileError("cannot replace " + ShownPath(files.front()->target_) + ": " +
                              ShownPath(journal) +
                              " records a replacement that was interrupted and must be rolled "
                              "back first; no file was replaced",
                          EEXIST);
  }
  // All targets are checked before any is touched, so a foreseeable refusal needs no undoing.
  for (const OutputFile* file : files) {
    if (const Problem problem = ReplaceProblem(file->target_); problem.error != 0) {
      throw OutputFileError("cannot replace " + ShownPath(file->target_) + ": " + problem.text +
                                "; no file was replaced",
                            problem.error);
    }
  }

  // One entry per file, at the same index as in `files`. The flags record how far that file got,
  // which is what put_back decides by.
  struct Kept {
    std::filesystem::path backup;
    bool had_old = false;
    bool moved = false;  // the old file was moved to `backup` instead of linked
    bool replaced = false;
  };
  std::vector<Kept> kept(files.size());
  // May run at any stage: an entry not reached yet has all flags false and its target is left
  // alone.
  auto put_back = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::filesystem::path& target = files[i]->target_;
      if (kept[i].had_old && (kept[i].replaced || kept[i].moved)) {
        std::rename(kept[i].backup.c_str(), target.c_str());
      } else if (!kept[i].had_old && kept[i].replaced) {
        std::remove(target.c_str());
      } else if (kept[i].had_old) {
        // The target is still the old file and the backup a second link to it. Renaming one onto
        // the other would do nothing and leave both names, so the backup is removed instead.
        std::remove(kept[i].backup.c_str());
      }
      files[i]->placed_ = false;  // the temporary file, if still there, goes with its owner
    }
    // Every target is as it was: nothing is left to roll back.
    if (!journal.empty()) std::remove(journal.c_str());
  };

  for (std::size_t i = 0; i < files.size(); ++i) {
    OutputFile& file = *files[i];
    Kept& keep = kept[i];
    keep.backup = HiddenBeside(file.target_, "old", getpid());
    // link fails if the name already exists, so a leftover backup has to go first.
    std::remove(keep.backup.c_str());
    struct stat old_file {};
    keep.had_old = lstat(file.target_.c_str(), &old_file) == 0;
    if (!keep.had_old) continue;
    if (link(file.target_.c_str(), keep.backup.c_str()) == 0) continue;
    if (std::rename(file.target_.c_str(), keep.backup.c_str()) == 0) {
      keep.moved = true;
      continue;
    }
    // Saved first, since the calls in put_back can overwrite errno.
    const int error = errno;
    keep.had_old = false;  // nothing of it was touched
    put_back();
    throw OutputFileError("cannot keep the previous " + ShownPath(file.target_) + ": " +
                              ErrorText(error) + "; no file was replaced",
                          error);
  }
  // Written once every backup exists and before the first rename, so the journal never describes
  // backups still to be made. had_old tells a target to restore from one to delete.
  if (!journal.empty()) {
    std::vector<JournalEntry> entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
      entries.push_back({files[i]->target_, kept[i].had_old});
    }
    try {
      WriteJournal(journal, entries, getpid());
    } catch (const OutputFileError& failure) {
      put_back();
      throw OutputFileError(std::string(failure.what()) + "; no file was replaced",
                            failure.Error());
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    OutputFile& file = *files[i];
    // If the second of three renames fails, put_back restores the first target and merely drops
    // the backups of the other two.
    if (std::rename(file.temporary_.c_str(), file.target_.c_str()) != 0) {
      const int error = errno;
      put_back();
      throw OutputFileError("cannot replace " + ShownPath(file.target_) + ": " + ErrorText(error) +
                                "; the previous files were put back",
                            error);
    }
    // `replaced` guides put_back within this call; `placed_` outlives it and tells the destructor
    // that the temporary name is gone.
    kept[i].replaced = true;
    file.placed_ = true;
  }
  // The set is whole: from here on a roll-back would undo a finished replacement.
  if (!journal.empty() && std::remove(journal.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    put_back();
    throw OutputFileError("cannot remove " + ShownPath(journal) + ": " + ErrorText(error) +
                              "; the previous files were put back",
                          error);
  }
  // Backups go only after the journal, because a roll-back from the journal would need them.
  for (const Kept& keep : kept) {
    if (keep.had_old) std::remove(keep.backup.c_str());
  }
}

void OutputFile::Fail(int error, const std::string& what) const {
  throw OutputFileError(what + ": " + ErrorText(error), error);
}

}  // namespace tools
