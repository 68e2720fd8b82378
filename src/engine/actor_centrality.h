// The engine's public interface: exact closeness and harmonic centrality of the actors of a film
// database, the best k of each, in one pass of pruned breadth-first scans.
//
// Two actors are adjacent when they play in the same film; an actor's distances are counted in
// such steps. For an actor that reaches r actors (itself included) at distances summing to S, in
// a graph of N actors:
//   closeness = (r - 1)^2 / ((N - 1) * S), 0 when it reaches nobody (the Wasserman-Faust form,
//               which is what "closeness with wf_improved" means elsewhere);
//   harmonic  = the sum over the other actors it reaches of 1 / distance.
// Rankings are best first, equal scores ordered by actor id, lower first. Every value is exact:
// the scans that are abandoned are only those whose actor provably cannot enter the best k.
//
// Nothing here prints, reads the environment or keeps state between calls. Errors are returned
// as values.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace actor_centrality {

class Tables;  // the engine's own representation of a loaded graph

// Which of the three lists a loading problem concerns.
enum class ListKind { kActors, kFilms, kRelations };

// One problem met while loading. Lines that cannot be read are skipped; a list that cannot be
// opened reads as empty. The caller decides whether any of these is fatal.
struct LoadError {
  enum class Kind {
    kCannotOpen,     // the file did not open (line 0; `system_error` holds the errno)
    kReadFailed,     // reading stopped at this line because of a read error (errno in
                     // `system_error`); the lines before it were read
    kMalformedLine,  // the id (or, for a relation, one of the two ids) is not a 32-bit integer
    kLineTooLong,    // the line exceeds the longest line the loader holds
  };
  ListKind list;
  Kind kind;
  std::string file;   // the path, or empty for text given in memory
  uint64_t line = 0;  // 1-based, empty lines included
  int system_error = 0;
  // One line of text saying what is wrong, naming the file and line.
  std::string Message() const;
};

// What loading a list found besides its records.
struct ListSummary {
  std::string file;
  uint64_t lines = 0;           // lines read, empty ones included
  uint64_t records = 0;         // lines stored (a relation: linked)
  uint64_t malformed = 0;       // lines skipped as malformed or too long
  uint64_t lines_with_tab = 0;  // non-empty lines holding a tab
  uint64_t crlf_lines = 0;      // lines ending in a carriage return
  uint64_t unknown_ids = 0;     // relations naming an actor or film that is not listed
};

struct Loaded;

// The bipartite graph of actors and films. Cheap to copy (it shares its tables).
class Graph {
 public:
  // The three tab-separated lists: "id TAB name", "id TAB title", "film id TAB actor id".
  static Loaded FromFiles(const std::string& actors, const std::string& films,
                          const std::string& relations);
  // The same lists given as text.
  static Loaded FromText(std::string_view actors, std::string_view films,
                         std::string_view relations);

  struct Named {
    int32_t id;
    std::string name;
  };
  // From relation pairs: film_ids[i] casts actor_ids[i]. Every id met is an actor or a film;
  // `actor_names` and `film_titles` name some of them and may list actors or films that appear
  // in no pair (they are then alone). Unnamed records have an empty name.
  static Graph FromRelations(std::span<const int32_t> film_ids, std::span<const int32_t> actor_ids,
                             std::span<const Named> actor_names = {},
                             std::span<const Named> film_titles = {});

  uint64_t ActorCount() const;
  uint64_t FilmCount() const;
  uint64_t RelationCount() const;
  bool HasActor(int32_t id) const;
  // The actor's name; empty when it has none or is not in the graph.
  std::string_view ActorName(int32_t id) const;

  // For the engine's front ends.
  explicit Graph(std::shared_ptr<const Tables> tables);
  const Tables& Internal() const { return *tables_; }

 private:
  std::shared_ptr<const Tables> tables_;
};

struct Loaded {
  Graph graph;
  std::vector<LoadError> errors;  // in the order met: actors, films, relations
  ListSummary actors, films, relations;
};

// What a ranking has done so far, given to the progress callback.
struct Progress {
  uint64_t completed = 0;  // scans run to their end
  uint64_t abandoned = 0;  // scans given up: their actor cannot enter the best k
  uint64_t sources = 0;    // scans to decide in all, per measure
};

struct RankOptions {
  // How many to keep; 0 or more than the candidates means all of them.
  uint64_t k = 100;
  bool closeness = true;
  bool harmonic = true;
  // Also return every actor beyond the k-th whose score equals the k-th score.
  bool include_ties = false;
  // Worker threads; 0: one per hardware thread.
  unsigned threads = 0;
  // Bytes the scans' per-worker marks may take in all; 0: a default that fits comfortably in the
  // machine's memory. A smaller budget runs fewer scans at a time per worker.
  uint64_t memory_budget = 0;
  // Rank only these actors (ids; unknown ids are ignored); their scores are still over the whole
  // graph. Empty: every actor.
  std::vector<int32_t> among;
  // Called on a thread of the engine's, about every `progress_every` and once at the end, with
  // the counts of the closeness ranking (of harmonic when only it is ranked). Never called when
  // empty, and then costs nothing.
  std::function<void(const Progress&)> progress;
  std::chrono::milliseconds progress_every{250};
  // When set and it turns true, the ranking stops as soon as it can (within a second) and the
  // result says it was cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

// One actor of a ranking.
struct RankedActor {
  int32_t id;
  std::string name;
  double score;           // closeness or harmonic as defined above
  uint64_t reach;         // r: actors it reaches, itself included
  uint64_t distance_sum;  // S: the sum of their distances
  bool ties_kth;          // its score equals the k-th score
};

struct Ranking {
  // Best first: the best k (fewer when there are fewer candidates), then, when ties were asked
  // for, the actors beyond k tied with the k-th score, by id.
  std::vector<RankedActor> entries;
  uint64_t completed = 0;  // scans run to their end
  uint64_t abandoned = 0;  // scans given up
};

struct StageTimes {
  std::chrono::nanoseconds preparation{0};  // the scan graph and what is known before any scan
  std::chrono::nanoseconds scans{0};        // the whole pass, preparation included
};

struct RankResult {
  std::optional<Ranking> closeness;  // present when ranked
  std::optional<Ranking> harmonic;
  StageTimes times;
  unsigned threads = 0;
  unsigned lanes = 0;      // scans run at a time per worker (0: none ran in lanes)
  bool cancelled = false;  // then both rankings are absent
};

// Ranks the actors of `graph`. Thread-safe: several calls may run at once on one graph.
RankResult Rank(const Graph& graph, const RankOptions& options = {});

}  // namespace actor_centrality
