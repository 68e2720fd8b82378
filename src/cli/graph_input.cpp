// Plain list files go to the engine by path, so that they are read as the program reads them;
// gzip files and standard input are read (and inflated) into memory by the tools' line reader
// first. The engine's loading errors and summaries then decide whether the lists can be ranked.
#include "graph_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>

#include "line_reader.h"
#include "paths.h"

namespace actor_rank {

namespace ac = actor_centrality;

// The base class is initialized before the members, so lines.front() is copied for what() before
// `lines` is moved into lines_. what() therefore gives the first line alone, and a caller that
// wants the rest reads Lines(). An empty vector is accepted and leaves what() empty.
DataError::DataError(std::vector<std::string> lines, int system_error)
    : std::runtime_error(lines.empty() ? std::string() : lines.front()),
      lines_(std::move(lines)),
      system_error_(system_error) {}

namespace {

// A path rather than a descriptor, as OpenError and the line reader are both handed paths.
// Messages keep naming "standard input" through Shown.
constexpr const char* kStandardInput = "/dev/stdin";

std::string Shown(const std::string& path) {
  return path == "-" ? std::string("standard input") : tools::ShownPath(path);
}

// The errno value of opening `path` for reading, 0 when it opens.
int OpenError(const std::filesystem::path& path) {
  // errno is read straight after the failed call, before anything can overwrite it. A directory
  // opens read-only too, so 0 does not promise that reading will work.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// The errno value travels with the error, so SystemError() tells this failure from wrong content,
// which leaves it 0.
[[noreturn]] void CannotRead(const std::string& shown, int error) {
  throw DataError({"cannot read " + shown + ": " + tools::ErrorText(error)}, error);
}

// Whether the engine cannot read `path` itself: standard input, a pipe or device, or gzip.
bool NeedsInflating(const std::string& path) {
  // Answered before stat, which would look for a file actually named "-".
  if (path == "-") return true;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;  // the engine reports it
  // What a pipe or device gives up for a look at its first bytes cannot be read again, so it is
  // sent to the line reader unexamined. A directory gives false and is left to the engine.
  if (!S_ISREG(info.st_mode)) return !S_ISDIR(info.st_mode);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char magic[2] = {0, 0};
  const ssize_t got = read(fd, magic, sizeof magic);
  close(fd);
  // Gzip data starts with the bytes 1f 8b. A file of fewer than two bytes, or one whose read
  // fails, counts as plain.
  return got == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

// The whole text of `path`, inflated when it is gzip; lines keep their line feeds.
std::string ReadText(const std::string& path) {
  const std::filesystem::path file = path == "-" ? kStandardInput : path;
  // Tried before the reader is made because the InputError caught below is passed on as text
  // alone, while here the errno value is still at hand.
  if (const int error = OpenError(file); error != 0) CannotRead(Shown(path), error);
  std::string text;
  try {
    tools::LineReader reader(file);
    std::string_view line;
    while (reader.Next(line)) {
      text += line;
      // Put back because the result is parsed as a whole list, where lines must stay apart. A last
      // line that had no line feed gains one.
      text += '\n';
    }
  } catch (const tools::InputError& e) {
    throw DataError({e.what()});
  }
  return text;
}

// Up to kShownProblems of `problems`, then how many more there are.
void AppendProblems(std::vector<std::string>& lines, const std::vector<std::string>& problems,
                    const std::string& shown, std::string_view what) {
  // With 13 problems the first 10 are copied and one line says "3 more"; with exactly 10 no such
  // line is added, and with none `lines` is left as it was.
  for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i) {
    lines.push_back(problems[i]);
  }
  if (problems.size() > kShownProblems) {
    lines.push_back(shown + ": " + std::to_string(problems.size() - kShownProblems) + " more " +
                    std::string(what));
  }
}

// A whole decimal number with an optional sign and nothing else, in the 32-bit signed range.
std::optional<std::int32_t> WholeInt32(std::string_view text) {
  // std::from_chars takes a minus sign but no plus sign, so "+12" has to lose its sign to be read
  // as 12.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12a" is caught by `end` falling
  // short of the text's end, and "3000000000" by the out-of-range error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ListFiles ListsIn(const std::filesystem::path& dir) {
  // Chosen for each list by itself, so a folder may mix plain and gzip files. The plain file wins
  // when both exist, and its path is also returned when neither does, so the later error names the
  // usual file. The error_code overloads keep exists() from throwing.
  auto in_dir = [&](const char* name) {
    const std::filesystem::path plain = dir / name;
    const std::filesystem::path gz = dir / (std::string(name) + ".gz");
    std::error_code error;
    return (!std::filesystem::exists(plain, error) && std::filesystem::exists(gz, error) ? gz
                                                                                         : plain)
        .string();
  };
  return {in_dir("Attori.txt"), in_dir("FilmFiltrati.txt"), in_dir("Relazioni.txt")};
}

ac::Graph LoadLists(const ListFiles& files) {
  const std::array<const std::string*, 3> paths = {&files.actors, &files.films, &files.relations};
  bool in_memory = false;
  // One list that needs inflating sends all three through memory, as the engine is called either
  // with three texts or with three paths.
  for (const std::string* path : paths) in_memory = in_memory || NeedsInflating(*path);
  ac::Loaded loaded = in_memory ? ac::Graph::FromText(ReadText(files.actors), ReadText(files.films),
                                                      ReadText(files.relations))
                                : ac::Graph::FromFiles(files.actors, files.films, files.relations);

  const std::array<const ac::ListSummary*, 3> summaries = {&loaded.actors, &loaded.films,
                                                           &loaded.relations};
  // `summaries`, `shown` and `malformed` share one order: actors, films, relations. The engine's
  // error.list is used below as an index into it, so the order cannot change in one place alone.
  const std::array<std::string, 3> shown = {Shown(files.actors), Shown(files.films),
                                            Shown(files.relations)};
  std::array<std::vector<std::string>, 3> malformed;
  // Taken by value because the file name is replaced by the shown one before Message() builds its
  // text; a list read from memory would otherwise not be named as the user gave it.
  for (ac::LoadError error : loaded.errors) {
    const auto list = static_cast<std::size_t>(error.list);
    error.file = shown[list];
    // A file that could not be opened or read ends the load at once with its errno value, and
    // malformed lines gathered so far are dropped. Wrong content is collected instead, so that all
    // three lists are reported together.
    if (error.kind == ac::LoadError::Kind::kCannotOpen ||
        error.kind == ac::LoadError::Kind::kReadFailed) {
      throw DataError({error.Message()}, error.system_error);
    }
    malformed[list].push_back(error.Message());
  }

  std::vector<std::string> lines;
  bool hint = false;
  for (std::size_t list = 0; list < 3; ++list) {
    const ac::ListSummary& summary = *summaries[list];
    const bool relations = list == 2;
    // The base of the counts in the messages. A relation naming an unlisted film or actor is
    // counted apart from the records, so it is added here. With 10 records, 2 malformed lines and
    // 3 unknown ids, `filled` is 15; if 12 lines have a tab, the message says that 3 of 15 have
    // none.
    const uint64_t filled =
        summary.records + summary.malformed + (relations ? summary.unknown_ids : 0);
    // An actor or film list fails here only when no line at all has a tab; a few lines without one
    // are let through. Relations are held to more, in the next branch. A list with nothing in it
    // passes, as `filled` is 0.
    if (summary.lines_with_tab == 0 && filled > 0) {
      lines.push_back(shown[list] + ": none of its " + std::to_string(filled) +
                      " lines has a tab between the id and the rest");
      hint = true;
    } else if (relations && summary.lines_with_tab < filled) {
      // A relation without a tab would link the film and the actor of the same id.
      lines.push_back(shown[list] + ": " + std::to_string(filled - summary.lines_with_tab) +
                      " of its " + std::to_string(filled) +
                      " lines have no tab (each line is a film id, a tab and an actor id)");
      hint = true;
    }
    hint = hint || !malformed[list].empty();
    AppendProblems(lines, malformed[list], shown[list], "lines that cannot be read");
  }
  // Looked at only when nothing else is wrong, since a malformed list would explain the unmatched
  // ids by itself. One relation that matches is enough to pass, and so is an empty relation list,
  // which has no unknown ids.
  if (lines.empty() && loaded.relations.records == 0 && loaded.relations.unknown_ids > 0) {
    lines.push_back(shown[2] + ": none of its " + std::to_string(loaded.relations.unknown_ids) +
                    " relations names a listed film and a listed actor (each line is a film id, "
                    "a tab and an actor id)");
  }
  if (!lines.empty()) {
    // Added last, after the problem lines of all three lists, and once however many of them call
    // for it.
    if (hint) lines.push_back("hint: " + std::string(kListHint));
    throw DataError(std::move(lines));
  }
  // std::move is needed because a member of a local variable is not moved from implicitly on
  // return; without it the graph would be copied.
  return std::move(loaded.graph);
}

ac::Graph LoadImdb(const std::filesystem::path& dir, const imdb::Selection& selection,
                   bool progress, const std::function<void(const std::string&)>& skipped) {
  const imdb::InputPaths paths{.titles = imdb::InputPath(std::nullopt, dir, "title.basics"),
                               .principals = imdb::InputPath(std::nullopt, dir, "title.principals"),
                               .names = imdb::InputPath(std::nullopt, dir, "name.basics"),
                               .ratings = imdb::InputPath(std::nullopt, dir, "title.ratings")};
  // Opened once up front, so that a missing file is reported with its errno value and before any
  // of the long files is read. Ratings are looked at only for a vote threshold, as a folder
  // without them is fine otherwise.
  for (const std::filesystem::path* path : {&paths.titles, &paths.principals, &paths.names}) {
    if (const int error = OpenError(*path); error != 0) {
      CannotRead(tools::ShownPath(*path), error);
    }
  }
  if (selection.min_votes) {
    if (const int error = OpenError(*paths.ratings); error != 0) {
      CannotRead(tools::ShownPath(*paths.ratings), error);
    }
  }
  imdb::ReadSettings settings;
  settings.progress = progress;
  if (skipped) {
    // Without a `skipped` callback this stays unset. `count` is compared with the limit so that
    // the 11th and later malformed lines of a file are not told one by one; the loop after the
    // read sums them up.
    settings.malformed = [&](const std::filesystem::path& file, std::uint64_t line,
                             std::string_view why, std::uint64_t count) {
      if (count > kShownProblems) return;
      skipped(tools::ShownPath(file) + ":" + std::to_string(line) + ": malformed line (" +
              std::string(why) + "), skipped");
    };
  }
  // Declared outside the try block because the statistics, relations and names are used after it.
  imdb::Dataset data;
  try {
    imdb::OpenedFiles files = imdb::OpenDataset(paths, selection);
    data = imdb::ReadDataset(files, selection, settings);
  } catch (const tools::InputError& e) {
    throw DataError({e.what()});
  }
  if (skipped) {
    for (const imdb::FileStats& stats : data.stats) {
      // A file with 14 skipped lines has had 10 told already, so its closing line says 4 more;
      // with 10 or fewer there is nothing to add.
      if (stats.skipped <= kShownProblems) continue;
      skipped(stats.name + ": " + std::to_string(stats.skipped - kShownProblems) +
              " more malformed lines skipped");
    }
  }
  if (data.relations.empty()) {
    throw DataError({"nothing to rank in " + tools::ShownPath(dir) + ": " +
                     imdb::NothingKept(selection, data.films.Size(), data.cast_entries)});
  }

  // Parallel arrays: the film and the actor at the same index make one relation, so both must be
  // filled in step.
  std::vector<std::int32_t> film_ids, actor_ids;
  film_ids.reserve(data.relations.size());
  actor_ids.reserve(data.relations.size());
  for (const imdb::Relation& relation : data.relations) {
    film_ids.push_back(relation.film);
    actor_ids.push_back(relation.actor);
  }
  std::vector<ac::Graph::Named> names;
  names.reserve(data.names.Size());
  for (std::size_t i = 0; i < data.names.Size(); ++i) {
    names.push_back({data.names.Id(i), std::string(data.names.Text(i))});
  }
  return ac::Graph::FromRelations(film_ids, actor_ids, names);
}

std::vector<std::int32_t> ReadActorIds(const std::string& path, const ac::Graph& graph) {
  const std::string shown = Shown(path);
  const std::filesystem::path file = path == "-" ? kStandardInput : path;
  if (const int error = OpenError(file); error != 0) CannotRead(shown, error);
  std::vector<std::int32_t> ids;
  std::vector<std::string> not_ids, unknown;
  try {
    tools::LineReader reader(file);
    std::string_view line;
    while (reader.Next(line)) {
      // Lets a list with Windows line ends through: the carriage return would otherwise make the
      // id unreadable, and a blank line would not count as empty.
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.empty()) continue;
      // Without a tab find() gives npos and the whole line is the field, so both "12" and "12,
      // tab, name" give 12. A line starting with a tab has an empty field and is reported as not
      // an id.
      const std::string_view field = line.substr(0, line.find('\t'));
      const std::string where = shown + ":" + std::to_string(reader.LineNumber()) + ": ";
      const std::optional<std::int32_t> id = WholeInt32(field);
      if (!id) {
        // Cut to 40 bytes so that a wrong file with very long lines does not flood the message.
        not_ids.push_back(where + "not an actor id: " + std::string(field.substr(0, 40)));
      } else if (!graph.HasActor(*id)) {
        unknown.push_back(where + "actor " + std::to_string(*id) + " is not in the actor list");
      } else {
        // Ids are kept in file order, and one listed twice is passed on twice.
        ids.push_back(*id);
      }
    }
  } catch (const tools::InputError& e) {
    throw DataError({e.what()});
  }
  std::vector<std::string> lines;
  AppendProblems(lines, not_ids, shown, "lines that are not actor ids");
  AppendProblems(lines, unknown, shown, "ids that are not in the actor list");
  if (!not_ids.empty()) lines.push_back("hint: the list holds one actor id a line");
  // Thrown only after the whole file is read, so that one run shows both kinds of problem. No
  // partial list is returned: a single bad line fails the call.
  if (!lines.empty()) throw DataError(std::move(lines));
  return ids;
}

}  // namespace actor_rank
