// The note a tool keeps beside each list it writes (".NAME.written"): which tool wrote it, and the
// identity of the file it placed (inode, size and modification time, which neither a rename nor a
// read changes). A list whose note no longer matches it was put there, or changed, by somebody
// else, so a tool can refuse to replace lists that it did not write.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output_file.h"

namespace tools {

// Where the note of `list` lies.
std::filesystem::path NotePath(const std::filesystem::path& list);

// Places `lists` (written and closed) with OutputFile::PlaceTogether, each with its note by
// `writer`, all together, so that a list and its note always belong together.
void PlaceWithNotes(std::span<OutputFile* const> lists, std::string_view writer,
                    const std::filesystem::path& journal = {});

// The tool that wrote the file at `list` as it stands now; nullopt when there is no note or it
// does not match the file.
std::optional<std::string> WrittenBy(const std::filesystem::path& list);

}  // namespace tools
