// Helpers for tests: tables loaded from in-memory list texts, and captured console output.
#pragma once

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "core.h"
#include "list_loading.h"
#include "loaders.h"
#include "tables.h"

using namespace actor_centrality;

// The loaders with their bad lines reported on a console, as the program reports them.
template <class Record>
ListRead LoadList(ByteSource& source, IdTable<Record>& table, std::string_view suffix,
                  int32_t* max_id, Console& out, size_t longest_line = kLongestLine) {
  BadLineMessages bad_lines(out, suffix);
  return actor_centrality::LoadList(source, table, max_id, bad_lines, longest_line);
}
inline ListRead LinkRelations(ByteSource& source, ActorTable& actors, FilmTable& films,
                              Console& out, size_t longest_line = kLongestLine) {
  BadLineMessages bad_lines(out, kRelationsSuffix);
  return actor_centrality::LinkRelations(source, actors, films, bad_lines, longest_line);
}

struct LoadedTables {
  ActorTable actors;
  FilmTable films;
  int32_t max_actor_id = -1;
  std::string output;  // everything the loaders printed
};

// A value as the program prints it (printf's "%g").
inline std::string General(double value) {
  std::string text;
  AppendGeneral(text, value);
  return text;
}

// Loads the three lists from text the way the program loads its files.
inline void LoadTables(LoadedTables& tables, std::string_view actor_list,
                       std::string_view film_list, std::string_view relation_list) {
  Console console(&tables.output);
  MemorySource actor_source(actor_list);
  MemorySource film_source(film_list);
  MemorySource relation_source(relation_list);
  LoadList(actor_source, tables.actors, kActorsSuffix, &tables.max_actor_id, console);
  LoadList(film_source, tables.films, kFilmsSuffix, nullptr, console);
  LinkRelations(relation_source, tables.actors, tables.films, console);
}

// Graph text for the comparison with the reference: sparse ids, a few negative ids, isolated
// actors, actors without films, repeated pairs, casts from 1 to 30.
struct GraphText {
  std::string actors, films, relations;
};

inline GraphText RandomGraph(uint32_t seed, int actor_count, int film_count) {
  std::mt19937 random(seed);
  GraphText g;
  std::vector<int32_t> ids;
  for (int i = 0; i < actor_count; ++i) {
    const int32_t id = i < 3 ? -1 - i : i * 3 + static_cast<int32_t>(random() % 3);
    ids.push_back(id);
    g.actors += std::to_string(id) + "\ta" + std::to_string(id) + "\n";
  }
  for (int f = 0; f < film_count; ++f) {
    g.films += std::to_string(f * 2) + "\tfilm " + std::to_string(f) + "\n";
    // One draw per statement: the operands of an operator are drawn in an order that depends on
    // the compiler, and every build must test the same graphs.
    const auto draw = random();
    const bool large_cast = random() % 4 == 0;
    const int cast = 1 + static_cast<int>(draw % (large_cast ? 30 : 5));
    for (int c = 0; c < cast; ++c) {
      // Most casts drawn from a core, so that the graph has one large component.
      const int who = random() % 5 == 0 ? static_cast<int>(random() % actor_count)
                                        : static_cast<int>(random() % (actor_count * 2 / 3));
      g.relations += std::to_string(f * 2) + "\t" + std::to_string(ids[who]) + "\n";
      if (random() % 50 == 0)
        g.relations += std::to_string(f * 2) + "\t" + std::to_string(ids[who]) + "\n";
    }
  }
  return g;
}

// The id of the actor on 0-based line `line` of an actor list.
inline int32_t IdOnLine(const std::string& actors, size_t line) {
  std::istringstream lines(actors);
  std::string text;
  for (size_t i = 0; i <= line; ++i) std::getline(lines, text);
  return static_cast<int32_t>(std::stol(text));
}

// Appends to `g` a chain of `length` new actors, with ids from `first_id`, each sharing a film of
// two with the next, and films with ids from `first_film`; the chain's first actor also shares
// a film with actor `attach_id` when one is given. Long chains make scans long and their
// distances far apart.
inline void AppendChain(GraphText& g, int32_t first_id, int length, int32_t first_film,
                        const int32_t* attach_id = nullptr) {
  int32_t film = first_film;
  const auto link = [&](int32_t a, int32_t b) {
    g.films += std::to_string(film) + "\tchain film " + std::to_string(film) + "\n";
    g.relations += std::to_string(film) + "\t" + std::to_string(a) + "\n";
    g.relations += std::to_string(film) + "\t" + std::to_string(b) + "\n";
    ++film;
  };
  for (int i = 0; i < length; ++i) {
    const int32_t id = first_id + i;
    g.actors += std::to_string(id) + "\tc" + std::to_string(id) + "\n";
    if (i > 0) link(id - 1, id);
  }
  if (attach_id != nullptr) link(*attach_id, first_id);
}
