// Reading the IMDb dataset files (title.basics, title.principals, name.basics and, for a vote
// threshold, title.ratings; each gzip or plain TSV) into the films, cast entries and names a
// selection keeps: what imdb-import writes as the three lists and actor-rank ranks directly.
//
// Three streaming passes keep memory proportional to what is kept, never to the input size:
//   1. title.basics (after title.ratings when a vote threshold is given): the kept films;
//   2. title.principals: the cast entries of kept films with a kept category;
//   3. name.basics: the names of the people those entries need.
// Kept sets are id-sorted vectors searched by binary search. A film's text reads "Title (year)",
// or just "Title" when the start year is null; a null name or title is replaced by its identifier
// ("nm0000001"); a cast entry whose person is missing from name.basics is dropped. A malformed
// line (wrong number of fields, a bad id or number) is handed to the caller and skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace tools {
class LineReader;
}

namespace imdb {

// Which titles and cast entries are kept. Adult titles are always dropped.
struct Selection {
  std::vector<std::string> types = {"movie"};
  // Start-year range; titles without a start year are dropped when either is given.
  std::optional<std::int32_t> min_year, max_year;
  std::optional<std::int32_t> min_votes;  // at least this many votes in title.ratings
  bool with_self = false;                 // 'self' counts as acting, besides actor and actress
};

// The command-line options of a selection, shared by the commands that read IMDb's files:
// --types LIST, --min-year YEAR, --max-year YEAR, --min-votes N and --with-self.
inline constexpr tools::CommandOption kSelectionOptions[] = {{"types", true},
                                                             {"min-year", true},
                                                             {"max-year", true},
                                                             {"min-votes", true},
                                                             {"with-self", false}};

// Applies one option of kSelectionOptions to `selection`; false for any other option. Throws
// tools::UsageError for a bad value: an empty item in --types ("movie,,short"), a number that is
// not a whole number from 0 to 2147483647.
bool HandleSelectionOption(Selection& selection, std::string_view name, std::string_view value);

struct InputPaths {
  std::filesystem::path titles, principals, names;
  std::optional<std::filesystem::path> ratings;  // read only for a vote threshold
};

// The explicit file if given, else DIR/NAME.tsv.gz, else DIR/NAME.tsv when only that exists.
std::filesystem::path InputPath(const std::optional<std::filesystem::path>& explicit_path,
                                const std::filesystem::path& dir, const char* name);

struct FileStats {
  std::string name;
  std::uint64_t read = 0;     // data lines, without the header
  std::uint64_t kept = 0;     // lines that contributed to the output
  std::uint64_t skipped = 0;  // malformed lines
  std::uint64_t file_bytes = 0;
  double seconds = 0;
};

// Records keyed by a 32-bit id with their text kept in one arena, sorted by id for lookups.
class TextById {
 public:
  void Add(std::int32_t id, std::string_view text);
  // A repeated id keeps the text it was first added with.
  void SortById();
  bool Contains(std::int32_t id) const;
  std::size_t Size() const { return records_.size(); }
  std::int32_t Id(std::size_t index) const { return records_[index].id; }
  std::string_view Text(std::size_t index) const {
    return std::string_view(arena_).substr(records_[index].offset, records_[index].length);
  }

 private:
  struct Record {
    std::int32_t id;
    std::uint32_t length;
    std::size_t offset;
  };
  std::vector<Record> records_;
  std::string arena_;
};

struct Relation {
  std::int32_t film;
  std::int32_t ordering;
  std::int32_t actor;
};

struct Dataset {
  TextById films;  // the kept titles, by id (some may have no kept actor)
  TextById names;  // the people of the kept cast entries, by id
  // The kept cast entries whose person is named, by film and then `ordering`, repeated
  // entries included.
  std::vector<Relation> relations;
  std::vector<std::int32_t> cast_films;  // the films with at least one relation, ascending
  std::uint64_t cast_entries = 0;        // kept cast entries, named or not
  std::uint64_t unnamed = 0;             // of them, those whose person is not in name.basics
  std::vector<FileStats> stats;          // per file read, in reading order
};

struct ReadSettings {
  // Called for each malformed line, which is then skipped: the file, its line number, what is
  // wrong, and how many malformed lines that file has had so far (this one included).
  std::function<void(const std::filesystem::path& file, std::uint64_t line, std::string_view why,
                     std::uint64_t count)>
      malformed;
  bool progress = true;  // a progress bar per file while standard error is a terminal
};

// The input files, opened and their headers checked.
struct OpenedFiles {
  OpenedFiles();
  ~OpenedFiles();
  OpenedFiles(OpenedFiles&&) noexcept;
  std::unique_ptr<tools::LineReader> titles, principals, names, ratings;  // ratings: for votes
};

// Opens every input the selection needs and checks its header, so that a missing or wrong file is
// reported before minutes of reading. Throws tools::InputError for a file that cannot be read or
// is not the expected one (naming it and saying why).
OpenedFiles OpenDataset(const InputPaths& paths, const Selection& selection);

// The three passes over the opened files. Throws tools::InputError when a file cannot be read.
Dataset ReadDataset(OpenedFiles& files, const Selection& selection, const ReadSettings& settings);

// Why a read kept no relation, in a phrase: no title matched, no cast entry, or no named person.
std::string NothingKept(const Selection& selection, std::size_t films, std::uint64_t cast_entries);

}  // namespace imdb
