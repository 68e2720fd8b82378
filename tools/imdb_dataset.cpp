// The three passes over the IMDb files, each a Pass over the data lines of one file (its header
// checked first), with the selection applied line by line.
#include "imdb_dataset.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>

#include "command_line.h"
#include "imdb_tsv.h"
#include "line_reader.h"
#include "paths.h"
#include "progress_bar.h"

namespace imdb {

namespace {

using Path = std::filesystem::path;
using tools::InputError;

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
  // Sixteen slots leave room beyond the widest header here, the nine columns of title.basics.
  std::array<std::string_view, 16> found{};
  // The size test comes before std::equal, so the names are compared only once the line has as
  // many fields as the header. Success also consumes the header line, which is why a Pass made
  // later on the same reader starts at the first data line.
  if (reader.Next(line) && SplitFields(line, found) == header.size() &&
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
    // Both problems can hold at once; the text then joins them into one sentence, "it starts with
    // ...; and its lines end in CR LF ...".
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

// One pass over the data lines of an IMDb file (its header already checked): yields them split
// into exactly `columns` fields; other lines are handed to the settings' `malformed` and skipped.
class Pass {
 public:
  // The pass keeps references to the reader, the stats and the settings, so all three must outlive
  // it. Its clock starts here, so the seconds reported later include the work the caller does
  // between lines.
  Pass(tools::LineReader& reader, std::size_t columns, FileStats& stats,
       const ReadSettings& settings)
      : reader_(reader),
        columns_(columns),
        stats_(stats),
        settings_(settings),
        start_(std::chrono::steady_clock::now()) {
    if (settings.progress) progress_.emplace(stats.name, reader.FileSize());
  }

  // The fields are views rather than copies, so callers store ids, numbers or copied text and not
  // the views themselves. Callers must loop until this returns false, because the byte count and
  // the time are recorded only at the end of the input.
  bool Next(std::span<std::string_view> fields) {
    std::string_view line;
    while (reader_.Next(line)) {
      // Counted before the line is checked, so the total of lines read includes the malformed
      // ones.
      ++stats_.read;
      if (progress_) progress_->Update(reader_.FileBytesRead());
      const std::size_t count = SplitFields(line, fields);
      if (count == columns_) return true;
      Malformed("expected " + std::to_string(columns_) + " fields, found " + std::to_string(count));
    }
    if (progress_) progress_->Finish();
    stats_.file_bytes = reader_.FileBytesRead();
    stats_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return false;
  }

  // Used by Next for a wrong field count and by the readers for a bad value in a line Next has
  // already yielded; a reader must then move on to the next line itself. The line is counted even
  // when no callback is set.
  void Malformed(const std::string& why) {
    ++stats_.skipped;
    if (!settings_.malformed) return;
    // The progress bar is finished before the callback runs, since the callback may print to the
    // same terminal.
    if (progress_) progress_->Finish();
    settings_.malformed(reader_.FilePath(), reader_.LineNumber(), why, stats_.skipped);
  }

  // Readers call this once a line's data is stored. A well-formed line that the selection rejects
  // counts as read, but neither as kept nor as skipped.
  void Kept() { ++stats_.kept; }

 private:
  tools::LineReader& reader_;
  std::size_t columns_;
  FileStats& stats_;
  const ReadSettings& settings_;
  std::optional<tools::ProgressBar> progress_;
  std::chrono::steady_clock::time_point start_;
};

// `ids` must be in ascending order, as SortUnique leaves it; an empty list contains nothing.
bool SortedContains(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

void SortUnique(std::vector<std::int32_t>& ids) {
  // std::unique removes only adjacent duplicates, so the sort has to come first: 5, 3, 5 becomes
  // 3, 5, 5 and then 3, 5.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::string_view TextOrIdentifier(std::string_view text, std::string_view identifier) {
  return text == kNull ? identifier : text;
}

// Titles with at least `min_votes` votes, sorted.
std::vector<std::int32_t> ReadVotedTitles(Pass pass, std::int32_t min_votes) {
  std::vector<std::int32_t> voted;
  std::array<std::string_view, kRatingsHeader.size()> f;
  while (pass.Next(f)) {
    const auto title = ParseId(f[0], "tt");
    const auto votes = ParseInt32(f[2]);
    if (!title || !votes) {
      pass.Malformed(!title ? "bad title id" : "bad number of votes");
      continue;
    }
    // The threshold is inclusive: with a minimum of 100, a title with 100 votes stays and one with
    // 99 goes.
    if (*votes < min_votes) continue;
    voted.push_back(*title);
    pass.Kept();
  }
  SortUnique(voted);
  return voted;
}

// Kept films with their list text, "Title (year)" or "Title".
TextById ReadFilms(Pass pass, const Selection& selection,
                   const std::optional<std::vector<std::int32_t>>& voted) {
  TextById films;
  std::string text;
  std::array<std::string_view, kTitlesHeader.size()> f;
  while (pass.Next(f)) {
    const auto id = ParseId(f[0], "tt");
    const bool year_known = f[5] != kNull;
    // A null year becomes the placeholder 0, so that an empty optional means only a year that
    // failed to parse. The placeholder is never compared with the range, because titles without a
    // year are dropped before that test.
    const auto year = year_known ? ParseInt32(f[5]) : std::optional<std::int32_t>(0);
    // Validity is tested before the selection, so a malformed line is reported even if its title
    // would not have been kept.
    if (!id || (f[4] != "0" && f[4] != "1") || !year) {
      pass.Malformed(!id ? "bad title id" : !year ? "bad start year" : "isAdult is not 0 or 1");
      continue;
    }
    if (f[4] == "1") continue;
    if (std::find(selection.types.begin(), selection.types.end(), f[1]) == selection.types.end())
      continue;
    if ((selection.min_year || selection.max_year) && !year_known) continue;
    // Both ends are inclusive: a range of 1990 to 1999 keeps titles from 1990 and from 1999.
    if ((selection.min_year && *year < *selection.min_year) ||
        (selection.max_year && *year > *selection.max_year)) {
      continue;
    }
    // An absent `voted` means no threshold was asked for, while a present but empty one rejects
    // every title.
    if (voted && !SortedContains(*voted, *id)) continue;
    text = TextOrIdentifier(f[2], f[0]);
    if (year_known) text.append(" (").append(f[5]).append(")");
    films.Add(*id, text);
    pass.Kept();
  }
  // ReadRelations looks films up by binary search, so they must be sorted before they are
  // returned.
  films.SortById();
  return films;
}

// Cast entries of kept films whose category is kept, in the order of the file.
std::vector<Relation> ReadRelations(Pass pass, const TextById& films, bool with_self) {
  std::vector<Relation> relations;
  // Empty at first, so the first acting entry always triggers a lookup. Entries for films 7, 7, 9
  // cost two lookups; a film that came back later would only be looked up again, with the same
  // result.
  std::optional<std::int32_t> last_film;
  bool last_film_kept = false;
  std::array<std::string_view, kPrincipalsHeader.size()> f;
  while (pass.Next(f)) {
    const auto film = ParseId(f[0], "tt");
    const auto ordering = ParseInt32(f[1]);
    const auto person = ParseId(f[2], "nm");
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
TextById ReadNames(Pass pass, const std::vector<std::int32_t>& needed) {
  TextById names;
  std::array<std::string_view, kNamesHeader.size()> f;
  while (pass.Next(f)) {
    const auto id = ParseId(f[0], "nm");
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

}  // namespace

bool HandleSelectionOption(Selection& selection, std::string_view name, std::string_view value) {
  if (name == "with-self") {
    selection.with_self = true;
  } else if (name == "types") {
    // A given list replaces the default "movie", and a repeated --types replaces the earlier one.
    selection.types.clear();
    // The bound is <= so that an empty last item is seen: in "movie," the comma is at 5, `at`
    // becomes 6, the size, and the next round finds an empty item and throws. For "movie", `at`
    // also becomes 6, past the size of 5, and the loop ends.
    for (std::size_t at = 0; at <= value.size();) {
      const std::size_t comma = std::min(value.find(',', at), value.size());
      if (comma == at) {
        throw tools::UsageError("--types has an empty item in " + std::string(value) +
                                " (title types are separated by single commas)");
      }
      selection.types.emplace_back(value.substr(at, comma - at));
      at = comma + 1;
    }
  } else if (name == "min-year" || name == "max-year" || name == "min-votes") {
    std::optional<std::int32_t>& number = name == "min-year"   ? selection.min_year
                                          : name == "max-year" ? selection.max_year
                                                               : selection.min_votes;
    number = ParseInt32(value);
    if (!number) {
      throw tools::UsageError("--" + std::string(name) + " needs a whole number from 0 to " +
                              std::to_string(INT32_MAX) + ", not " + std::string(value));
    }
  } else {
    return false;
  }
  return true;
}

Path InputPath(const std::optional<Path>& explicit_path, const Path& dir, const char* name) {
  // An explicit path is returned without checking that it exists; opening it is what reports a
  // missing file.
  if (explicit_path) return *explicit_path;
  const Path gz = dir / (std::string(name) + ".tsv.gz");
  const Path plain = dir / (std::string(name) + ".tsv");
  std::error_code error;
  // When neither file exists the .gz path is returned, so a later failure to open names that one.
  // The error_code overloads make a failed check count as absent instead of throwing.
  return !std::filesystem::exists(gz, error) && std::filesystem::exists(plain, error) ? plain : gz;
}

void TextById::Add(std::int32_t id, std::string_view text) {
  // The offset is the arena's size before the text is appended, so the record must be made first:
  // "Alien" and then "Heat" get offsets 0 and 5. Offsets stay valid when the arena reallocates, as
  // pointers would not.
  records_.push_back({id, static_cast<std::uint32_t>(text.size()), arena_.size()});
  arena_ += text;
}

void TextById::SortById() {
  // Stability keeps equal ids in the order they were added, and std::unique keeps the first of
  // each run. Only records move or go; the text of a dropped record stays in the arena.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const Record& a, const Record& b) { return a.id < b.id; });
  records_.erase(std::unique(records_.begin(), records_.end(),
                             [](const Record& a, const Record& b) { return a.id == b.id; }),
                 records_.end());
}

// Valid only after SortById has run with no Add since. The lower bound may land on a larger id,
// hence the equality test.
bool TextById::Contains(std::int32_t id) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), id,
                                   [](const Record& r, std::int32_t key) { return r.id < key; });
  return it != records_.end() && it->id == id;
}

// These are defaulted here, where LineReader is a complete type; the header only declares it, and
// std::unique_ptr needs the full type to delete it.
OpenedFiles::OpenedFiles() = default;
OpenedFiles::~OpenedFiles() = default;
OpenedFiles::OpenedFiles(OpenedFiles&&) noexcept = default;

OpenedFiles OpenDataset(const InputPaths& paths, const Selection& selection) {
  OpenedFiles files;
  files.titles = std::make_unique<tools::LineReader>(paths.titles);
  files.principals = std::make_unique<tools::LineReader>(paths.principals);
  files.names = std::make_unique<tools::LineReader>(paths.names);
  if (selection.min_votes) {
    if (!paths.ratings) throw InputError("a vote threshold needs the title.ratings file");
    files.ratings = std::make_unique<tools::LineReader>(*paths.ratings);
    ExpectHeader(*files.ratings, kRatingsHeader, "title.ratings");
  }
  ExpectHeader(*files.titles, kTitlesHeader, "title.basics");
  ExpectHeader(*files.principals, kPrincipalsHeader, "title.principals");
  ExpectHeader(*files.names, kNamesHeader, "name.basics");
  return files;
}

Dataset ReadDataset(OpenedFiles& files, const Selection& selection, const ReadSettings& settings) {
  Dataset data;
  // At most four files are read, so the elements never move while a Pass holds a reference to one.
  data.stats.reserve(4);
  auto pass = [&](tools::LineReader& reader, std::size_t columns, const char* name) {
    return Pass(reader, columns, data.stats.emplace_back(FileStats{name}), settings);
  };
  std::optional<std::vector<std::int32_t>> voted;
  if (files.ratings && selection.min_votes) {
    voted = ReadVotedTitles(pass(*files.ratings, kRatingsHeader.size(), "title.ratings"),
                            *selection.min_votes);
  }
  // The order of the passes is fixed by their data: films need the voted titles, relations need
  // the films, and names need the people of the relations.
  data.films =
      ReadFilms(pass(*files.titles, kTitlesHeader.size(), "title.basics"), selection, voted);
  data.relations =
      ReadRelations(pass(*files.principals, kPrincipalsHeader.size(), "title.principals"),
                    data.films, selection.with_self);

  std::vector<std::int32_t> needed;
  needed.reserve(data.relations.size());
  for (const Relation& r : data.relations) needed.push_back(r.actor);
  // A person usually has many entries; one sorted copy of each id is what ReadNames searches.
  SortUnique(needed);
  data.names = ReadNames(pass(*files.names, kNamesHeader.size(), "name.basics"), needed);

  // Taken before the unnamed entries are erased, so that the difference afterwards gives their
  // number.
  data.cast_entries = data.relations.size();
  std::erase_if(data.relations, [&](const Relation& r) { return !data.names.Contains(r.actor); });
  data.unnamed = data.cast_entries - data.relations.size();
  // Entries equal in film and ordering keep their file order. As (film, ordering), the entries
  // (5,2), (3,7), (3,1) become (3,1), (3,7), (5,2).
  std::stable_sort(data.relations.begin(), data.relations.end(),
                   [](const Relation& a, const Relation& b) {
                     return a.film != b.film ? a.film < b.film : a.ordering < b.ordering;
                   });
  // Relations are now grouped by film, so comparing with the last id added is enough to avoid
  // duplicates: 3, 3, 5 gives 3, 5. The ascending result is what the import's binary search relies
  // on.
  for (const Relation& r : data.relations) {
    if (data.cast_films.empty() || data.cast_films.back() != r.film)
      data.cast_films.push_back(r.film);
  }
  return data;
}

std::string NothingKept(const Selection& selection, std::size_t films, std::uint64_t cast_entries) {
  // The cases follow the order of the passes, so the first stage that came out empty is the one
  // named.
  if (films == 0) {
    std::string types;
    for (const std::string& type : selection.types) types += (types.empty() ? "" : ",") + type;
    return "no title of title.basics matches the selection (--types " + types +
           (selection.min_year ? ", --min-year " + std::to_string(*selection.min_year) : "") +
           (selection.max_year ? ", --max-year " + std::to_string(*selection.max_year) : "") +
           (selection.min_votes ? ", --min-votes " + std::to_string(*selection.min_votes) : "") +
           ")";
  }
  if (cast_entries == 0) {
    return std::to_string(films) + " titles match the selection, but title.principals has no " +
           (selection.with_self ? "actor, actress or self" : "actor or actress") +
           " entry for any of them";
  }
  // Reached when films and cast entries were both found, which leaves missing names as the reason,
  // provided the caller asks only when no relation was kept.
  return "none of the " + std::to_string(cast_entries) +
         " cast entries of the kept titles names a person found in name.basics";
}

}  // namespace imdb
