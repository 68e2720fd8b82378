// actor-rank's command line: GNU long options (through the shared getopt_long parser) read into
// one plain structure, every value checked before anything is read or ranked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imdb_dataset.h"

namespace actor_rank {

enum class Format { kTable, kTsv, kCsv, kJson };

// Where the graph comes from: three list files (any of them "-" for standard input), a folder
// holding the three lists under their usual names, or a folder of IMDb's dataset files.
struct GraphSource {
  enum class Kind { kFiles, kLists, kImdb };
  Kind kind = Kind::kFiles;
  std::string actors, films, relations;  // kFiles
  std::string dir;                       // kLists, kImdb
  imdb::Selection selection;             // kImdb
};

struct Options {
  GraphSource source;
  std::uint64_t k = 100;  // 0: all
  bool ties = false;
  std::optional<std::string> among;  // a file of actor ids ("-": standard input)
  bool closeness = true;
  bool harmonic = true;
  unsigned threads = 0;               // 0: one per hardware thread
  std::uint64_t memory = 0;           // bytes; 0: the engine's default
  std::optional<Format> format;       // none given: a table on a terminal, TSV otherwise
  std::optional<std::string> output;  // a file written whole or not at all; none or "-": stdout
  bool quiet = false;
};

// What the command line asks for: a ranking, or the usage or the version to be printed.
struct Request {
  enum class Kind { kRank, kHelp, kVersion };
  Kind kind = Kind::kRank;
  Options options;
};

// Throws tools::UsageError, whose what() is the one line saying what is wrong.
Request ParseArguments(int argc, char** argv);

// The format written when none is given: from the --output file's extension (.csv, .json,
// .tsv or .txt), else a table on a terminal, TSV otherwise.
Format ChosenFormat(const Options& options, bool stdout_is_terminal);

// "512M", "4G", "1.5GiB", "1000000": bytes, in powers of 1024 for K, M, G and T.
std::optional<std::uint64_t> ParseSize(std::string_view text);

extern const std::string_view kUsage;

}  // namespace actor_rank
