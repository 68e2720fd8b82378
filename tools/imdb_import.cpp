// imdb-import: converts the public IMDb dataset files (title.basics, title.principals,
// name.basics and, for a vote threshold, title.ratings; each gzip or plain TSV) into the actor
// list, film list and relation list that actor-centrality reads.
//
// Three streaming passes keep memory proportional to what is kept, never to the input size:
//   1. title.basics (after title.ratings when --min-votes is given): the kept films and titles;
//   2. title.principals: the cast entries of kept films with a kept category;
//   3. name.basics: the names of the people those entries need.
// Kept sets are id-sorted vectors searched by binary search. Outputs go to temporary files beside
// their targets and replace the three lists together, all or none, only once all three are
// complete, so a failed run leaves the previous lists untouched; an import that keeps nothing
// writes nothing. The renames happen under a lock on the lists' directories, so two imports into
// the same place never leave lists of both, and are recorded in a journal beside the actor list
// until the last is done, so that the next import (or --recover) puts back the previous lists of
// an import killed between two renames. Beside each list a note says which tool wrote it: lists
// that neither this tool nor the sample generator wrote are replaced only with --force.
//
// Choices the lists rely on: a film line reads "Title (year)", or just "Title" when the start year
// is null; a film is written only when at least one of its actors is, so the three lists agree; a
// cast entry whose person is missing from name.basics is dropped; a null name or title is
// replaced by its identifier ("nm0000001"); relations follow `ordering` within a film, films
// ascend by id, and repeated entries stay as they are.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "directory_lock.h"
#include "imdb_tsv.h"
#include "line_reader.h"
#include "output_file.h"
#include "paths.h"
#include "progress_bar.h"
#include "replacement_journal.h"
#include "written_note.h"

namespace {

using Path = std::filesystem::path;
using tools::InputError;

constexpr std::string_view kUsage = R"(Usage: imdb-import [options]
Converts the IMDb dataset files into the three lists actor-centrality reads.

Input files (gzip or plain TSV, told apart by their content):
  --imdb-dir DIR      directory with name.basics.tsv.gz, title.basics.tsv.gz,
                      title.principals.tsv.gz and, for --min-votes,
                      title.ratings.tsv.gz (the names without .gz are tried too)
                      [default: .]
  --names FILE        name.basics file, instead of the one in --imdb-dir
  --titles FILE       title.basics file
  --principals FILE   title.principals file
  --ratings FILE      title.ratings file
Output:
  --run-dir DIR       the program's working directory [default: run]: writes
                      DIR/../data/data_actor_graph/Attori.txt and
                      .../FilmFiltrati.txt and DIR/data/Relazioni.txt, and
                      creates DIR/visualization/ for the results
  --out DIR           writes Attori.txt, FilmFiltrati.txt and Relazioni.txt into
                      DIR instead (not with --run-dir)
  --no-wait           stop with an error, instead of waiting, while another
                      import is replacing lists in the same directories
  --force             replace lists that neither imdb-import nor
                      generate-sample wrote (without it the import refuses them)
  --recover           only put back the previous lists of an import stopped
                      while it replaced them (--run-dir, --out); reads no input
Selection:
  --types LIST        comma-separated title types to keep [default: movie]
  --min-year YEAR     keep titles starting in YEAR or later (titles without a
                      year are dropped)
  --max-year YEAR     keep titles starting in YEAR or earlier (likewise)
  --min-votes N       keep titles with at least N votes in title.ratings
  --with-self         keep people credited as 'self' as well as 'actor' and
                      'actress'
Adult titles are always dropped. A film is written only if one of its actors is.
Two imports into the same directories replace the lists one after the other,
never mixed; an import stopped while it replaced them is undone by the next one
(or by --recover).
A value may follow its option after a space or after '=' (--run-dir=run).
)";

struct Options {
  Path imdb_dir = ".";
  std::optional<Path> names, titles, principals, ratings;
  Path run_dir = "run";
  bool run_dir_given = false;
  std::optional<Path> out_dir;
  bool no_wait = false;
  bool force = false;
  bool recover = false;
  std::vector<std::string> types = {"movie"};
  std::optional<std::int32_t> min_year, max_year, min_votes;
  bool with_self = false;
};

using tools::UsageError;

// The comma-separated items of --types; an empty one ("movie,,short") is a usage error.
std::vector<std::string> SplitTypes(std::string_view text) {
  std::vector<std::string> items;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    if (comma == at) {
      throw UsageError("--types has an empty item in " + std::string(text) +
                       " (title types are separated by single commas)");
    }
    items.emplace_back(text.substr(at, comma - at));
    at = comma + 1;
  }
  return items;
}

constexpr tools::CommandOption kOptions[] = {
    {"imdb-dir", true}, {"names", true},    {"titles", true},    {"principals", true},
    {"ratings", true},  {"run-dir", true},  {"out", true},       {"types", true},
    {"min-year", true}, {"max-year", true}, {"min-votes", true}, {"with-self", false},
    {"no-wait", false}, {"force", false},   {"recover", false}};

// Returns nullopt when --help was given (the usage has been printed).
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  const std::pair<std::string_view, Path*> paths[] = {{"imdb-dir", &options.imdb_dir},
                                                      {"run-dir", &options.run_dir}};
  const std::pair<std::string_view, std::optional<Path>*> files[] = {
      {"names", &options.names},
      {"titles", &options.titles},
      {"principals", &options.principals},
      {"ratings", &options.ratings},
      {"out", &options.out_dir}};
  const std::pair<std::string_view, std::optional<std::int32_t>*> numbers[] = {
      {"min-year", &options.min_year},
      {"max-year", &options.max_year},
      {"min-votes", &options.min_votes}};
  auto find = [](const auto& table, std::string_view name) {
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [&](const auto& entry) { return entry.first == name; });
    return it == std::end(table) ? nullptr : it->second;
  };
  const bool parsed = tools::ParseCommandLine(
      argc, argv, kUsage, kOptions, [&](std::string_view name, std::string_view value) {
        if (name == "with-self") {
          options.with_self = true;
        } else if (name == "no-wait") {
          options.no_wait = true;
        } else if (name == "force") {
          options.force = true;
        } else if (name == "recover") {
          options.recover = true;
        } else if (Path* path = find(paths, name)) {
          *path = value;
          options.run_dir_given |= name == "run-dir";
        } else if (std::optional<Path>* file = find(files, name)) {
          *file = value;
        } else if (std::optional<std::int32_t>* number = find(numbers, name)) {
          *number = imdb::ParseInt32(value);
          if (!*number) {
            throw UsageError("--" + std::string(name) + " needs a whole number from 0 to " +
                             std::to_string(INT32_MAX) + ", not " + std::string(value));
          }
        } else {
          options.types = SplitTypes(value);
        }
      });
  if (!parsed) return std::nullopt;
  if (options.out_dir && options.run_dir_given) {
    throw UsageError(
        "--out and --run-dir cannot be used together (--out DIR writes all three "
        "lists into DIR, --run-dir DIR where the program run in DIR reads them)");
  }
  return options;
}

// The explicit file if given, else DIR/NAME.tsv.gz, else DIR/NAME.tsv when only that exists.
Path InputPath(const std::optional<Path>& explicit_path, const Path& dir, const char* name) {
  if (explicit_path) return *explicit_path;
  const Path gz = dir / (std::string(name) + ".tsv.gz");
  const Path plain = dir / (std::string(name) + ".tsv");
  std::error_code error;
  return !std::filesystem::exists(gz, error) && std::filesystem::exists(plain, error) ? plain : gz;
}

// The first line of each IMDb file, column by column.
constexpr std::array<std::string_view, 9> kTitlesHeader = {
    "tconst",    "titleType", "primaryTitle",   "originalTitle", "isAdult",
    "startYear", "endYear",   "runtimeMinutes", "genres"};
constexpr std::array<std::string_view, 6> kPrincipalsHeader = {
    "tconst", "ordering", "nconst", "category", "job", "characters"};
constexpr std::array<std::string_view, 6> kNamesHeader = {
    "nconst", "primaryName", "birthYear", "deathYear", "primaryProfession", "knownForTitles"};
constexpr std::array<std::string_view, 3> kRatingsHeader = {"tconst", "averageRating", "numVotes"};

// Reads the header line of `reader` and checks it is `header`, so that a file given in the wrong
// place is refused at once instead of yielding nothing but malformed lines.
void ExpectHeader(tools::LineReader& reader, std::span<const std::string_view> header,
                  std::string_view kind) {
  std::string_view line;
  std::array<std::string_view, 16> found{};
  if (reader.Next(line) && imdb::SplitFields(line, found) == header.size() &&
      std::equal(header.begin(), header.end(), found.begin())) {
    return;
  }
  std::string expected;
  for (const auto column : header) expected += (expected.empty() ? "" : " ") + std::string(column);
  const std::string file = tools::ShownPath(reader.FilePath());
  // Two ways a right file fails the check, told apart so that the message says what to change.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string problems;
  if (line.starts_with(kByteOrderMark)) {
    problems =
        "it starts with a UTF-8 byte order mark (the bytes EF BB BF), which IMDb's files "
        "do not have";
  }
  if (line.ends_with('\r')) {
    problems += std::string(problems.empty() ? "its" : "; and its") +
                " lines end in CR LF (Windows line ends), where IMDb's files end them in LF";
  }
  if (!problems.empty()) {
    throw InputError(file + ": " + problems +
                     ". Convert it back (for example with dos2unix, "
                     "which removes both) and run the import again");
  }
  throw InputError(file + ": not a " + std::string(kind) +
                   " file (its first line is not the header " + expected + ")");
}

struct FileStats {
  std::string name;
  std::uint64_t read = 0;     // data lines, without the header
  std::uint64_t kept = 0;     // lines that contributed to the output
  std::uint64_t skipped = 0;  // malformed lines
  std::uint64_t file_bytes = 0;
  double seconds = 0;
};

// One pass over the data lines of an IMDb file (its header already checked): yields them split
// into exactly `columns` fields; other lines are reported with their line number and skipped.
class Pass {
 public:
  Pass(tools::LineReader& reader, std::size_t columns, FileStats& stats)
      : reader_(reader),
        columns_(columns),
        stats_(stats),
        progress_(stats.name, reader.FileSize()),
        start_(std::chrono::steady_clock::now()) {}

  bool Next(std::span<std::string_view> fields) {
    std::string_view line;
    while (reader_.Next(line)) {
      ++stats_.read;
      progress_.Update(reader_.FileBytesRead());
      const std::size_t count = imdb::SplitFields(line, fields);
      if (count == columns_) return true;
      Malformed("expected " + std::to_string(columns_) + " fields, found " + std::to_string(count));
    }
    progress_.Finish();
    stats_.file_bytes = reader_.FileBytesRead();
    stats_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return false;
  }

  void Malformed(const std::string& why) {
    ++stats_.skipped;
    if (stats_.skipped > kReportedMalformed) return;
    progress_.Finish();
    const std::string file = tools::ShownPath(reader_.FilePath());
    std::cerr << file << ":" << reader_.LineNumber() << ": malformed line (" << why
              << "), skipped\n";
    if (stats_.skipped == kReportedMalformed) {
      std::cerr << file << ": further malformed lines are only counted\n";
    }
  }

  void Kept() { ++stats_.kept; }

 private:
  static constexpr std::uint64_t kReportedMalformed = 50;

  tools::LineReader& reader_;
  std::size_t columns_;
  FileStats& stats_;
  tools::ProgressBar progress_;
  std::chrono::steady_clock::time_point start_;
};

// Records keyed by a 32-bit id with their text kept in one arena, sorted by id for lookups.
class TextById {
 public:
  void Add(std::int32_t id, std::string_view text) {
    records_.push_back({id, static_cast<std::uint32_t>(text.size()), arena_.size()});
    arena_ += text;
  }

  // A repeated id keeps the text it was first added with.
  void SortById() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const Record& a, const Record& b) { return a.id < b.id; });
    records_.erase(std::unique(records_.begin(), records_.end(),
                               [](const Record& a, const Record& b) { return a.id == b.id; }),
                   records_.end());
  }

  bool Contains(std::int32_t id) const {
    const auto it = std::lower_bound(records_.begin(), records_.end(), id,
                                     [](const Record& r, std::int32_t key) { return r.id < key; });
    return it != records_.end() && it->id == id;
  }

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

bool SortedContains(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

void SortUnique(std::vector<std::int32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::string_view TextOrIdentifier(std::string_view text, std::string_view identifier) {
  return text == imdb::kNull ? identifier : text;
}

// Titles with at least `min_votes` votes, sorted.
std::vector<std::int32_t> ReadVotedTitles(tools::LineReader& reader, std::int32_t min_votes,
                                          FileStats& stats) {
  Pass pass(reader, kRatingsHeader.size(), stats);
  std::vector<std::int32_t> voted;
  std::array<std::string_view, kRatingsHeader.size()> f;
  while (pass.Next(f)) {
    const auto title = imdb::ParseId(f[0], "tt");
    const auto votes = imdb::ParseInt32(f[2]);
    if (!title || !votes) {
      pass.Malformed(!title ? "bad title id" : "bad number of votes");
      continue;
    }
    if (*votes < min_votes) continue;
    voted.push_back(*title);
    pass.Kept();
  }
  SortUnique(voted);
  return voted;
}

// Kept films with their list text, "Title (year)" or "Title".
TextById ReadFilms(tools::LineReader& reader, const Options& options,
                   const std::optional<std::vector<std::int32_t>>& voted, FileStats& stats) {
  Pass pass(reader, kTitlesHeader.size(), stats);
  TextById films;
  std::string text;
  std::array<std::string_view, kTitlesHeader.size()> f;
  while (pass.Next(f)) {
    const auto id = imdb::ParseId(f[0], "tt");
    const bool year_known = f[5] != imdb::kNull;
    const auto year = year_known ? imdb::ParseInt32(f[5]) : std::optional<std::int32_t>(0);
    if (!id || (f[4] != "0" && f[4] != "1") || !year) {
      pass.Malformed(!id ? "bad title id" : !year ? "bad start year" : "isAdult is not 0 or 1");
      continue;
    }
    if (f[4] == "1") continue;
    if (std::find(options.types.begin(), options.types.end(), f[1]) == options.types.end())
      continue;
    if ((options.min_year || options.max_year) && !year_known) continue;
    if ((options.min_year && *year < *options.min_year) ||
        (options.max_year && *year > *options.max_year)) {
      continue;
    }
    if (voted && !SortedContains(*voted, *id)) continue;
    text = TextOrIdentifier(f[2], f[0]);
    if (year_known) text.append(" (").append(f[5]).append(")");
    films.Add(*id, text);
    pass.Kept();
  }
  films.SortById();
  return films;
}

struct Relation {
  std::int32_t film;
  std::int32_t ordering;
  std::int32_t actor;
};

// Cast entries of kept films whose category is kept, in the order of the file.
std::vector<Relation> ReadRelations(tools::LineReader& reader, const TextById& films,
                                    bool with_self, FileStats& stats) {
  Pass pass(reader, kPrincipalsHeader.size(), stats);
  std::vector<Relation> relations;
  std::optional<std::int32_t> last_film;
  bool last_film_kept = false;
  std::array<std::string_view, kPrincipalsHeader.size()> f;
  while (pass.Next(f)) {
    const auto film = imdb::ParseId(f[0], "tt");
    const auto ordering = imdb::ParseInt32(f[1]);
    const auto person = imdb::ParseId(f[2], "nm");
    if (!film || !ordering || !person) {
      pass.Malformed(!film ? "bad title id" : !ordering ? "bad ordering" : "bad person id");
      continue;
    }
    const bool acting = f[3] == "actor" || f[3] == "actress" || (with_self && f[3] == "self");
    if (!acting) continue;
    // The file lists each title's entries together: look a title up once, not once per entry.
    if (*film != last_film) {
      last_film = *film;
      last_film_kept = films.Contains(*film);
    }
    if (!last_film_kept) continue;
    relations.push_back({*film, *ordering, *person});
    pass.Kept();
  }
  return relations;
}

// Names of the people in `needed` (sorted), as found in name.basics.
TextById ReadNames(tools::LineReader& reader, const std::vector<std::int32_t>& needed,
                   FileStats& stats) {
  Pass pass(reader, kNamesHeader.size(), stats);
  TextById names;
  std::array<std::string_view, kNamesHeader.size()> f;
  while (pass.Next(f)) {
    const auto id = imdb::ParseId(f[0], "nm");
    if (!id) {
      pass.Malformed("bad person id");
      continue;
    }
    if (!SortedContains(needed, *id)) continue;
    names.Add(*id, TextOrIdentifier(f[1], f[0]));
    pass.Kept();
  }
  names.SortById();
  return names;
}

struct OutputPaths {
  Path actors, films, relations;
  std::optional<Path> results;  // the program's result directory, for a run directory
};

OutputPaths OutputPathsOf(const Options& options) {
  if (options.out_dir) {
    return {*options.out_dir / "Attori.txt", *options.out_dir / "FilmFiltrati.txt",
            *options.out_dir / "Relazioni.txt", std::nullopt};
  }
  const Path lists = options.run_dir / ".." / "data" / "data_actor_graph";
  return {lists / "Attori.txt", lists / "FilmFiltrati.txt",
          options.run_dir / "data" / "Relazioni.txt", options.run_dir / "visualization"};
}

// Why the import kept nothing, for the message that refuses to write empty lists.
std::string NothingKept(const Options& options, std::size_t films, std::size_t cast_entries) {
  if (films == 0) {
    std::string types;
    for (const std::string& type : options.types) types += (types.empty() ? "" : ",") + type;
    return "no title of title.basics matches the selection (--types " + types +
           (options.min_year ? ", --min-year " + std::to_string(*options.min_year) : "") +
           (options.max_year ? ", --max-year " + std::to_string(*options.max_year) : "") +
           (options.min_votes ? ", --min-votes " + std::to_string(*options.min_votes) : "") + ")";
  }
  if (cast_entries == 0) {
    return std::to_string(films) + " titles match the selection, but title.principals has no " +
           (options.with_self ? "actor, actress or self" : "actor or actress") +
           " entry for any of them";
  }
  return "none of the " + std::to_string(cast_entries) +
         " cast entries of the kept titles names a person found in name.basics";
}

void PrintSummary(const std::vector<FileStats>& stats, std::size_t unnamed,
                  std::size_t films_without_actor) {
  std::fprintf(stderr, "imdb-import summary:\n");
  for (const FileStats& s : stats) {
    std::fprintf(stderr,
                 "  %-17s %11llu lines read %11llu kept %8llu skipped as malformed  (%.1f MB in "
                 "%.2f s)\n",
                 s.name.c_str(), static_cast<unsigned long long>(s.read),
                 static_cast<unsigned long long>(s.kept),
                 static_cast<unsigned long long>(s.skipped),
                 static_cast<double>(s.file_bytes) / 1e6, s.seconds);
  }
  std::fprintf(stderr,
               "  dropped: %zu cast entries whose person is not in name.basics, %zu films "
               "without any kept actor\n",
               unnamed, films_without_actor);
}

constexpr char kLockName[] = ".imdb-import.lock";

void SayWaiting(const Path& lock_file) {
  std::cerr << "imdb-import: waiting for another import into "
            << tools::ShownPath(lock_file.parent_path()) << " to finish (it holds "
            << tools::ShownPath(lock_file) << ")\n";
}

// The lock of every directory in which `targets` lie (of those that exist, with `existing_only`),
// so that another import into any of them waits (or, with --no-wait, stops) until this one is
// done: two imports never leave lists of both.
std::deque<tools::DirectoryLock> LockDirectories(std::span<const Path> targets, bool no_wait,
                                                 bool existing_only) {
  struct Dir {
    Path real, given;
  };
  std::vector<Dir> dirs;
  for (const Path& target : targets) {
    const Path given = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    if (existing_only && !std::filesystem::is_directory(given, error)) continue;
    const Path real = std::filesystem::canonical(given, error);
    dirs.push_back({error ? std::filesystem::absolute(given).lexically_normal() : real, given});
  }
  // Every import locks in the same order, so that two never wait for each other.
  std::sort(dirs.begin(), dirs.end(), [](const Dir& a, const Dir& b) { return a.real < b.real; });
  dirs.erase(std::unique(dirs.begin(), dirs.end(),
                         [](const Dir& a, const Dir& b) { return a.real == b.real; }),
             dirs.end());
  std::deque<tools::DirectoryLock> locks;
  for (const Dir& dir : dirs) {
    try {
      locks.emplace_back(
          dir.given, kLockName,
          no_wait ? tools::DirectoryLock::Wait::kNo : tools::DirectoryLock::Wait::kYes, SayWaiting);
    } catch (const tools::LockBusy& busy) {
      throw std::runtime_error(
          "another import is replacing the lists in " + tools::ShownPath(dir.given) +
          " (it holds " + busy.what() +
          "); nothing was replaced. Without --no-wait, the import waits for it");
    }
  }
  return locks;
}

using Targets = std::array<Path, 3>;  // the actor, film and relation lists

constexpr const char* kListNouns[] = {"actors", "films", "relations"};

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// Under the locks: puts back the previous lists of an import killed between its renames, and
// removes the hidden files that killed imports left beside the lists. Returns whether it did
// either, having said what on standard error.
bool Recover(const Targets& targets) {
  const Path journal = tools::ImportJournal(targets[0]);
  const std::optional<tools::RollBack> undone = tools::RollBackReplacement(journal);
  if (undone) {
    std::vector<std::string> back, removed;
    for (const tools::RolledBack& list : *undone) {
      // The notes go with their lists, unnamed.
      if (std::none_of(targets.begin(), targets.end(), [&](const Path& target) {
            return target.filename() == list.target.filename();
          })) {
        continue;
      }
      (list.had_previous ? back : removed).push_back(tools::ShownPath(list.target));
    }
    std::cerr << "imdb-import: an import into " << tools::ShownPath(journal.parent_path())
              << " was stopped while it replaced the lists; undone:"
              << (back.empty() ? "" : " the previous " + Joined(back, ", ") + " put back")
              << (back.empty() || removed.empty() ? "" : ";")
              << (removed.empty() ? "" : " " + Joined(removed, ", ") + " removed (new then)")
              << "\n";
  }
  std::vector<std::string> leftovers;
  auto remove_beside = [&](const Path& path) {
    for (const Path& removed : tools::RemoveLeftovers(path)) {
      leftovers.push_back(tools::ShownPath(removed));
    }
  };
  for (const Path& target : targets) {
    remove_beside(target);
    remove_beside(tools::NotePath(target));
  }
  remove_beside(journal);
  if (!leftovers.empty()) {
    std::cerr << "imdb-import: removed what stopped imports left: " << Joined(leftovers, ", ")
              << "\n";
  }
  return undone || !leftovers.empty();
}

// The lines that hold at least one byte: a list's records.
std::uint64_t CountLines(const Path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::uint64_t lines = 0;
  bool in_line = false;
  char buffer[1 << 16];
  for (std::size_t size; (size = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    for (std::size_t i = 0; i < size; ++i) {
      if (buffer[i] == '\n') {
        lines += in_line;
        in_line = false;
      } else {
        in_line = true;
      }
    }
  }
  std::fclose(file);
  return lines + in_line;
}

// What stands where a list goes, before the import replaces it.
struct Previous {
  bool exists = false;
  std::uint64_t lines = 0;
  std::optional<std::string> writer;  // the tool whose note matches it
};

bool Replaceable(const Previous& previous) {
  return !previous.exists || previous.writer == "imdb-import" ||
         previous.writer == "generate-sample";
}

// Under the locks: makes the lists whole again (Recover) and tells what stands at each target.
// Refuses, unless --force, lists that neither this tool nor the sample generator wrote.
std::array<Previous, 3> Survey(const Targets& targets, bool force) {
  Recover(targets);
  std::array<Previous, 3> previous;
  std::vector<std::string> foreign;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(targets[i], error)) continue;
    previous[i] = {true, CountLines(targets[i]), tools::WrittenBy(targets[i])};
    if (!Replaceable(previous[i])) {
      foreign.push_back(tools::ShownPath(targets[i]) + " (" + std::to_string(previous[i].lines) +
                        (previous[i].lines == 1 ? " line)" : " lines)"));
    }
  }
  if (!foreign.empty() && !force) {
    throw std::runtime_error(
        "imdb-import did not write " + Joined(foreign, ", ") +
        ", which would be replaced; --force replaces them (copy them elsewhere first to keep "
        "them). Nothing was written");
  }
  return previous;
}

// For the summary: what a list replaced.
std::string ReplacedText(const Previous& previous, const char* noun) {
  if (!previous.exists) return "";
  const std::string count = std::to_string(previous.lines) + " " + noun;
  if (previous.writer == "imdb-import") return " (replacing " + count + " written by imdb-import)";
  if (previous.writer == "generate-sample") {
    return " (replacing " + count + " of the generated sample)";
  }
  return " (replacing " + count + " that imdb-import did not write, with --force)";
}

// `text` as one shell word.
std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_./+-=:@,") == std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How to run the program on what was written, for the end of the summary. The program reads its
// lists at fixed paths relative to its working directory RUN: RUN/../data/data_actor_graph/ and
// RUN/data/.
std::string HowToRank(const Options& options) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Built beside the tools' folder: build/tools/imdb-import, build/actor-centrality.
  const Path program =
      fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "actor-centrality";
  const bool found = !error && fs::exists(program, error);
  if (options.out_dir) {
    const std::string out = ShellWord(tools::ShownPath(*options.out_dir));
    std::string text =
        "  to rank them, put them where the program reads them, relative to its working "
        "directory RUN (imdb-import --run-dir RUN writes them there directly):\n";
    text += "    mkdir -p RUN/../data/data_actor_graph RUN/data RUN/visualization\n";
    text += "    mv " + out + "/Attori.txt " + out +
            "/FilmFiltrati.txt RUN/../data/data_actor_graph/\n";
    text += "    mv " + out + "/Relazioni.txt RUN/data/\n";
    text += "    cd RUN && " + ShellWord(found ? program.string() : "actor-centrality") +
            "   (or, in the repository: make run RUN_DIR=RUN)\n";
    return text;
  }
  std::string run = "actor-centrality";
  if (found) {
    // Relative to the run directory as the system resolves "..", or absolute when shorter.
    const Path real = fs::canonical(program, error);
    std::string relative = fs::proximate(real, fs::canonical(options.run_dir, error)).string();
    if (relative.find('/') == std::string::npos) relative = "./" + relative;
    run = ShellWord(!error && relative.size() < real.string().size() ? relative : real.string());
  }
  return "  to rank them: cd " + ShellWord(tools::ShownPath(options.run_dir)) + " && " + run +
         "   (or, in the repository: make run RUN_DIR=" +
         ShellWord(fs::absolute(options.run_dir).lexically_normal().string()) + ")\n";
}

int Run(const Options& options) {
  const OutputPaths paths = OutputPathsOf(options);
  const Targets targets = {paths.actors, paths.films, paths.relations};
  if (options.recover) {
    const auto locks = LockDirectories(targets, options.no_wait, true);
    if (!Recover(targets)) {
      std::cerr << "imdb-import: nothing to recover: no import into "
                << tools::ShownPath(tools::ImportJournal(paths.actors).parent_path())
                << " was stopped while it replaced the lists\n";
    }
    return 0;
  }
  if (options.min_year && options.max_year && *options.min_year > *options.max_year) {
    throw std::runtime_error("--min-year " + std::to_string(*options.min_year) +
                             " is after --max-year " + std::to_string(*options.max_year) +
                             ", so no title can be kept; nothing was written");
  }
  // Open every input and check its header first, so that a missing or wrong file is reported
  // before minutes of reading.
  const Path titles_path = InputPath(options.titles, options.imdb_dir, "title.basics");
  const Path principals_path = InputPath(options.principals, options.imdb_dir, "title.principals");
  const Path names_path = InputPath(options.names, options.imdb_dir, "name.basics");
  tools::LineReader titles_reader(titles_path);
  tools::LineReader principals_reader(principals_path);
  tools::LineReader names_reader(names_path);
  std::optional<tools::LineReader> ratings_reader;
  if (options.min_votes) {
    ratings_reader.emplace(InputPath(options.ratings, options.imdb_dir, "title.ratings"));
    ExpectHeader(*ratings_reader, kRatingsHeader, "title.ratings");
  }
  ExpectHeader(titles_reader, kTitlesHeader, "title.basics");
  ExpectHeader(principals_reader, kPrincipalsHeader, "title.principals");
  ExpectHeader(names_reader, kNamesHeader, "name.basics");
  // Before minutes of reading: the lists in place may be replaced (the survey is made again
  // before the renames, since another import may replace them meanwhile).
  {
    const auto locks = LockDirectories(targets, options.no_wait, true);
    Survey(targets, options.force);
  }

  std::vector<FileStats> stats;
  stats.reserve(4);
  std::optional<std::vector<std::int32_t>> voted;
  if (ratings_reader) {
    voted = ReadVotedTitles(*ratings_reader, *options.min_votes,
                            stats.emplace_back(FileStats{"title.ratings"}));
  }
  const TextById films =
      ReadFilms(titles_reader, options, voted, stats.emplace_back(FileStats{"title.basics"}));
  std::vector<Relation> relations =
      ReadRelations(principals_reader, films, options.with_self,
                    stats.emplace_back(FileStats{"title.principals"}));

  std::vector<std::int32_t> needed;
  needed.reserve(relations.size());
  for (const Relation& r : relations) needed.push_back(r.actor);
  SortUnique(needed);
  const TextById names =
      ReadNames(names_reader, needed, stats.emplace_back(FileStats{"name.basics"}));

  const std::size_t before = relations.size();
  std::erase_if(relations, [&](const Relation& r) { return !names.Contains(r.actor); });
  const std::size_t unnamed = before - relations.size();
  std::stable_sort(relations.begin(), relations.end(), [](const Relation& a, const Relation& b) {
    return a.film != b.film ? a.film < b.film : a.ordering < b.ordering;
  });
  std::vector<std::int32_t> cast_films;
  for (const Relation& r : relations) {
    if (cast_films.empty() || cast_films.back() != r.film) cast_films.push_back(r.film);
  }

  PrintSummary(stats, unnamed, films.Size() - cast_films.size());
  if (relations.empty()) {
    throw std::runtime_error("nothing to import: " + NothingKept(options, films.Size(), before) +
                             ". The previous lists were left as they were");
  }

  // The program writes its results there and never creates it itself.
  if (paths.results) tools::MakeDirectories(*paths.results);
  tools::OutputFile actors_out(paths.actors), films_out(paths.films),
      relations_out(paths.relations);
  for (std::size_t i = 0; i < names.Size(); ++i) {
    actors_out.WriteInt(names.Id(i));
    actors_out.Write("\t");
    actors_out.Write(names.Text(i));
    actors_out.Write("\n");
  }
  for (std::size_t i = 0; i < films.Size(); ++i) {
    if (!SortedContains(cast_films, films.Id(i))) continue;
    films_out.WriteInt(films.Id(i));
    films_out.Write("\t");
    films_out.Write(films.Text(i));
    films_out.Write("\n");
  }
  for (const Relation& r : relations) {
    relations_out.WriteInt(r.film);
    relations_out.Write("\t");
    relations_out.WriteInt(r.actor);
    relations_out.Write("\n");
  }
  tools::OutputFile* const lists[] = {&actors_out, &films_out, &relations_out};
  for (tools::OutputFile* list : lists) list->Close();
  std::array<Previous, 3> previous;
  {
    // Each list with its note, recorded in the journal until the last rename is done.
    const auto locks = LockDirectories(targets, options.no_wait, false);
    previous = Survey(targets, options.force);
    tools::PlaceWithNotes(lists, "imdb-import", tools::ImportJournal(paths.actors));
  }

  const std::size_t written[] = {names.Size(), cast_films.size(), relations.size()};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::cerr << "  wrote " << written[i] << " " << kListNouns[i] << " to "
              << tools::ShownPath(targets[i]) << ReplacedText(previous[i], kListNouns[i]) << "\n";
  }
  std::cerr << HowToRank(options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::optional<Options> options = ParseOptions(argc, argv);
    return options ? Run(*options) : 0;
  } catch (const UsageError& e) {
    return tools::ReportUsageError("imdb-import", e.what());
  } catch (const std::exception& e) {
    std::cerr << "imdb-import: error: " << e.what() << "\n";
    return 1;
  }
}
