// The option table, the values' checks, and the rules on which options go together.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

#include "command_line.h"

namespace actor_rank {

using tools::UsageError;

// Handed to tools::ParseCommandLine with the option table. It is plain text tied to nothing in the
// code, so a new option needs a line here, an entry in the table and a branch in the handler of
// ParseArguments; a changed default or accepted value has to be changed here as well.
const std::string_view kUsage = R"(Usage: actor-rank [options] --lists DIR
       actor-rank [options] --actors FILE --films FILE --relations FILE
       actor-rank [options] --imdb DIR
Ranks the actors of a film graph by closeness and harmonic centrality (two
actors are adjacent when they play in the same film) and writes the best k of
each, with exact scores.

The graph (tab-separated lists, gzip or plain, told apart by their content):
  --actors FILE       the actor list: id, tab, name ('-': standard input)
  --films FILE        the film list: id, tab, title
  --relations FILE    the relation list: film id, tab, actor id
  --lists DIR         the three lists in DIR under their usual names:
                      Attori.txt, FilmFiltrati.txt and Relazioni.txt (or .gz)
  --imdb DIR          IMDb's name.basics, title.basics and title.principals in
                      DIR (.tsv.gz or .tsv), read as imdb-import reads them;
                      with --min-votes, title.ratings too. Kept, as there:
    --types LIST        comma-separated title types [default: movie]
    --min-year YEAR     titles starting in YEAR or later
    --max-year YEAR     titles starting in YEAR or earlier
    --min-votes N       titles with at least N votes in title.ratings
    --with-self         people credited as 'self' count as actors
The ranking:
  --top K             how many of each ranking to write, or 'all' [default: 100]
  --ties              also write the actors beyond the k-th tied with its score
  --among FILE        rank only the actors whose ids FILE lists, one a line (the
                      first field of a tab-separated line); scores are still
                      over the whole graph
  --measure M         closeness, harmonic or both [default: both]
  --threads N         worker threads [default: one per processor]
  --memory SIZE       memory the scans may take, e.g. 512M or 4G [default: what
                      fits]
The output:
  --format F          table, tsv, csv or json [default: from the --output file's
                      extension, else a table on a terminal and tsv otherwise]
  --output FILE       write to FILE, whole or not at all [default: standard
                      output]
  --quiet             no progress bar (drawn only when standard error is a
                      terminal)
  --help, --version

Each row: measure, rank, id, name, score (the exact value), reach (the actors
reached, itself included), average_distance (to the actors reached) and
tied_with_kth (whether the score equals the k-th score). Equal scores are
ordered by id, lower first.
Exit status: 0 done, 1 the data could not be read (file, line and what is
wrong are named), 2 a usage error, 130 interrupted.
)";

namespace {

// The flag says whether the option takes a value: "top" does, "ties" does not. The selection
// options of --imdb are appended from the importer's own table in ParseArguments, and --help is
// left to the parser, which reports it through its return value.
constexpr tools::CommandOption kOwnOptions[] = {
    {"actors", true}, {"films", true},  {"relations", true}, {"lists", true},   {"imdb", true},
    {"top", true},    {"ties", false},  {"among", true},     {"measure", true}, {"threads", true},
    {"memory", true}, {"format", true}, {"output", true},    {"quiet", false},  {"version", false}};

// Digits only, to the end of the text: "12x" leaves `end` short, while an empty text, a sign or a
// number beyond 64 bits gives an error or an unread rest. 0 is accepted, so callers that need at
// least 1 check for it themselves.
std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Which kind of source an option belongs to, for the check that only one kind is given.
std::optional<GraphSource::Kind> SourceKindOf(std::string_view name) {
  if (name == "actors" || name == "films" || name == "relations") return GraphSource::Kind::kFiles;
  if (name == "lists") return GraphSource::Kind::kLists;
  if (name == "imdb") return GraphSource::Kind::kImdb;
  return std::nullopt;
}

// Runs once all options are read, so their order on the command line does not matter. `given`
// holds only names for which SourceKindOf has an answer, which is what allows it to be
// dereferenced here without a check.
void CheckSource(const GraphSource& source, const std::vector<std::string_view>& given,
                 bool selection_given) {
  std::vector<GraphSource::Kind> kinds;
  for (const std::string_view name : given) kinds.push_back(*SourceKindOf(name));
  // std::unique drops only neighbouring repeats, hence the sort. --actors, --films and --relations
  // shrink to the one kind kFiles and pass, while --lists with --actors leaves two kinds and is
  // refused.
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  // Has to come before the checks that look at source.kind, which says nothing of the user's
  // choice until a source option was given.
  if (kinds.empty()) {
    throw UsageError(
        "no graph given: name its lists with --actors, --films and --relations, their folder "
        "with --lists, or IMDb's files with --imdb");
  }
  if (kinds.size() > 1) {
    throw UsageError(
        "give one graph: --actors, --films and --relations, or --lists, or --imdb, not more");
  }
  // With a single kind left, source.kind, set by the last source option, is that kind. An option
  // given with an empty value counts as missing, like one not given.
  if (source.kind == GraphSource::Kind::kFiles) {
    std::string missing;
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string&>{"actors", source.actors},
          {"films", source.films},
          {"relations", source.relations}}) {
      if (value.empty()) missing += (missing.empty() ? "--" : " and --") + std::string(name);
    }
    // With --films alone, `missing` becomes "--actors and --relations", and the " and " in it
    // selects "are"; a single missing name gets "is".
    if (!missing.empty()) {
      throw UsageError("--actors, --films and --relations go together: " + missing +
                       (missing.find(" and ") == std::string::npos ? " is" : " are") + " missing");
    }
  }
  // Refused rather than ignored, as a user who gave --min-year with --lists would otherwise take
  // an unfiltered ranking for a filtered one.
  if (selection_given && source.kind != GraphSource::Kind::kImdb) {
    throw UsageError(
        "--types, --min-year, --max-year, --min-votes and --with-self select from IMDb's files: "
        "they go with --imdb only");
  }
}

// Only one input can be standard input.
void CheckStandardInput(const Options& options) {
  // Standard input can be read through only once, so a second reader would find nothing left. With
  // --actors - and --among - the count is 2 and the command line is refused.
  int dashes = 0;
  for (const std::string* file :
       {&options.source.actors, &options.source.films, &options.source.relations}) {
    dashes += *file == "-";
  }
  // An optional without a value compares unequal to "-", so an absent --among adds 0.
  dashes += options.among == "-";
  if (dashes > 1) throw UsageError("only one input can be standard input ('-')");
}

}  // namespace

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  // The number, then an optional unit: K, M, G or T (also k), then an optional "B" or "iB".
  std::size_t digits = 0;
  // Finds where the number ends, so that from_chars sees digits and points alone and cannot take a
  // following letter as an exponent.
  while (digits < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[digits])) != 0 || text[digits] == '.')) {
    ++digits;
  }
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + digits, number);
  // Text such as "1.2.3" passes the scan above but is refused here, as from_chars stops at the
  // second point.
  if (digits == 0 || error != std::errc() || end != text.data() + digits) return std::nullopt;
  std::string_view unit = text.substr(digits);
  double scale = 1;
  if (!unit.empty()) {
    constexpr std::string_view kUnits = "KMGT";
    // The position in kUnits gives the power of 1024: K is at 0 and means 1024, G at 2 and means
    // 1024 cubed. "1.5G" is thus 1.5 * 1073741824 = 1610612736 bytes. Only the first letter may be
    // in either case; the "B" or "iB" after it is compared as it stands.
    const std::size_t power = kUnits.find(static_cast<char>(std::toupper(unit.front())));
    if (power != std::string_view::npos) {
      scale = std::pow(1024.0, static_cast<double>(power + 1));
      unit.remove_prefix(1);
      if (unit == "iB" || unit == "B") unit = {};
    } else if (unit == "B") {
      unit = {};
    }
  }
  const double bytes = std::floor(number * scale);
  // Whatever is left of the unit was not understood, as the "x" of "4Gx". "0.5" rounds down to 0
  // bytes and is refused. The upper limit lies just under 2^64 (about 1.845e19), because
  // converting a larger double to a 64-bit integer is undefined.
  if (!unit.empty() || bytes < 1 || bytes >= 1.8e19) return std::nullopt;
  return static_cast<std::uint64_t>(bytes);
}

// Works in two steps: the handler stores and checks each option by itself, then the rules on
// combinations run over the result. Bad values and bad combinations leave as UsageError, so a
// returned request of the ordinary kind has passed both.
Request ParseArguments(int argc, char** argv) {
  Request request;
  Options& options = request.options;
  GraphSource& source = options.source;
  std::vector<std::string_view> sources_given;
  bool selection_given = false;
  // One table for both sets, so that the importer's options are parsed in the same pass and can
  // stand anywhere among the others.
  std::vector<tools::CommandOption> table(std::begin(kOwnOptions), std::end(kOwnOptions));
  table.insert(table.end(), std::begin(imdb::kSelectionOptions), std::end(imdb::kSelectionOptions));

  // Called by the parser with an option's name and value. For the options stored here a repeat
  // overwrites the earlier value, so with --top 5 --top 10 the second counts.
  const auto handle = [&](std::string_view name, std::string_view value) {
    const std::string shown(value);
    if (const auto kind = SourceKindOf(name)) {
      sources_given.push_back(name);
      // Overwritten by each source option; a mix of kinds is not noticed here but by CheckSource,
      // from the names in sources_given.
      source.kind = *kind;
      (name == "actors"      ? source.actors
       : name == "films"     ? source.films
       : name == "relations" ? source.relations
                             : source.dir) = shown;
    } else if (imdb::HandleSelectionOption(source.selection, name, value)) {
      selection_given = true;
    } else if (name == "top") {
      // "all" is stored as k = 0. A literal 0 is therefore refused, or --top 0 would silently ask
      // for the whole ranking.
      const auto k = value == "all" ? std::optional<std::uint64_t>(0) : ParseCount(value);
      if (!k || (value != "all" && *k == 0)) {
        throw UsageError("--top needs a whole number from 1, or all, not " + shown);
      }
      options.k = *k;
    } else if (name == "ties") {
      options.ties = true;
    } else if (name == "among") {
      options.among = shown;
    } else if (name == "measure") {
      if (value != "closeness" && value != "harmonic" && value != "both") {
        throw UsageError("--measure needs closeness, harmonic or both, not " + shown);
      }
      // Each flag is switched off only by the other measure's name, so "both" leaves the two of
      // them on and at least one is set in every case. This relies on the check above having
      // refused other words.
      options.closeness = value != "harmonic";
      options.harmonic = value != "closeness";
    } else if (name == "threads") {
      const auto threads = ParseCount(value);
      // The upper limit also keeps the value within `unsigned` for the cast below.
      if (!threads || *threads == 0 || *threads > 4096) {
        throw UsageError("--threads needs a whole number from 1 to 4096, not " + shown);
      }
      options.threads = static_cast<unsigned>(*threads);
    } else if (name == "memory") {
      const auto bytes = ParseSize(value);
      if (!bytes) {
        throw UsageError("--memory needs a size such as 512M, 4G or a number of bytes, not " +
                         shown);
      }
      options.memory = *bytes;
    } else if (name == "format") {
      constexpr std::pair<std::string_view, Format> kFormats[] = {{"table", Format::kTable},
                                                                  {"tsv", Format::kTsv},
                                                                  {"csv", Format::kCsv},
                                                                  {"json", Format::kJson}};
      const auto it = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const auto& entry) { return entry.first == value; });
      if (it == std::end(kFormats)) {
        throw UsageError("--format needs table, tsv, csv or json, not " + shown);
      }
      options.format = it->second;
    } else if (name == "output") {
      options.output = shown;
    } else if (name == "quiet") {
      options.quiet = true;
    } else if (name == "version") {
      request.kind = Request::Kind::kVersion;
    }
  };
  // A false return stands for a request for help, which ends the parsing; the checks below are
  // passed over, as no graph need be named.
  if (!tools::ParseCommandLine(argc, argv, kUsage, table, handle)) {
    request.kind = Request::Kind::kHelp;
    return request;
  }
  // Also before the checks, so that --version works without a graph.
  if (request.kind == Request::Kind::kVersion) return request;
  CheckSource(source, sources_given, selection_given);
  CheckStandardInput(options);
  // Makes "--output -" the same as no --output. It must happen before ChosenFormat is asked, which
  // would otherwise take "-" for a file name and give tab-separated text even on a terminal.
  if (options.output == "-") options.output.reset();
  return request;
}

// An explicit --format wins, then the output file's extension, then the kind of standard output.
// The terminal is not considered once a file is named.
Format ChosenFormat(const Options& options, bool stdout_is_terminal) {
  if (options.format) return *options.format;
  if (options.output) {
    std::string extension = std::filesystem::path(*options.output).extension().string();
    // Lower case for the comparison only, so "ranks.CSV" is written as CSV. The character is taken
    // as unsigned because std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".csv") return Format::kCsv;
    if (extension == ".json") return Format::kJson;
    // Any other extension, or none, gives tab-separated text: "ranks.txt" does not become a table
    // unless --format table asks for it.
    return Format::kTsv;
  }
  return stdout_is_terminal ? Format::kTable : Format::kTsv;
}

}  // namespace actor_rank
