// Helpers for tests: tables loaded from in-memory list texts, and captured console output.
#pragma once

#include <string>
#include <string_view>

#include "console.h"
#include "core.h"
#include "loaders.h"

struct LoadedTables {
  ActorTable actors;
  FilmTable films;
  int32_t max_actor_id = -1;
  std::string output;  // everything the loaders printed
};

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
