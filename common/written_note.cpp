// A note is one line: WRITER INODE SIZE SECONDS NANOSECONDS (the modification time).
#include "written_note.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <vector>

#include "paths.h"

namespace tools {

namespace {

// WrittenBy compares this text as a whole, so a change in the order or format of the fields makes
// every note already on disk stop matching.
std::string Identity(const struct stat& file) {
  return std::to_string(file.st_ino) + " " + std::to_string(file.st_size) + " " +
         std::to_string(file.st_mtim.tv_sec) + " " + std::to_string(file.st_mtim.tv_nsec);
}

// The note of `list` by `writer`, closed, to be placed with it.
std::unique_ptr<OutputFile> NoteOf(const OutputFile& list, std::string_view writer) {
  struct stat file {};
  // The list must be closed by now: bytes flushed later would change the size and time recorded
  // here. The temporary file is examined because the target still holds the previous file, if any.
  if (stat(list.Temporary().c_str(), &file) != 0) {
    const int error = errno;
    throw OutputFileError("cannot read " + ShownPath(list.Temporary()) + ": " + ErrorText(error),
                          error);
  }
  auto note = std::make_unique<OutputFile>(NotePath(list.Target()));
  note->Write(std::string(writer) + " " + Identity(file) + "\n");
  note->Close();
  return note;
}

}  // namespace

std::filesystem::path NotePath(const std::filesystem::path& list) {
  return list.parent_path() / ("." + list.filename().string() + ".written");
}

void PlaceWithNotes(std::span<OutputFile* const> lists, std::string_view writer,
                    const std::filesystem::path& journal) {
  // Owns the notes while `files` holds plain pointers to them, so it must live until PlaceTogether
  // returns.
  std::vector<std::unique_ptr<OutputFile>> notes;
  std::vector<OutputFile*> files(lists.begin(), lists.end());
  for (const OutputFile* list : lists) {
    notes.push_back(NoteOf(*list, writer));
    files.push_back(notes.back().get());
  }
  OutputFile::PlaceTogether(files, journal);
}

std::optional<std::string> WrittenBy(const std::filesystem::path& list) {
  struct stat file {};
  // lstat does not follow links, so a symbolic link put in the list's place counts as not written
  // by a tool.
  if (lstat(list.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
  std::ifstream in(NotePath(list));
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The writer ends at the first space, so a writer's name containing one would never match.
  const std::size_t space = line.find(' ');
  if (space == std::string::npos || line.substr(space + 1) != Identity(file)) return std::nullopt;
  return line.substr(0, space);
}

}  // namespace tools
