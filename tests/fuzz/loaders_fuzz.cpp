// Fuzz target for the loaders: the input is cut at its first two 0x1E bytes into an actor list, a
// film list and a relation list; after loading, the tables' invariants must hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "list_loading.h"
#include "listing.h"
#include "loaders.h"

using namespace actor_centrality;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

template <class Table>
void RequireSortedUniqueIds(const Table& table) {
  const auto ids = table.Ids();
  Require(std::adjacent_find(ids.begin(), ids.end(), [](int32_t a, int32_t b) { return a >= b; }) ==
          ids.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut1 = std::min(input.find('\x1e'), input.size());
  const size_t cut2 = std::min(input.find('\x1e', cut1 + 1), input.size());
  const std::string_view actor_list = input.substr(0, cut1);
  const std::string_view film_list =
      cut1 < input.size() ? input.substr(cut1 + 1, cut2 - cut1 - 1) : "";
  const std::string_view relation_list = cut2 < input.size() ? input.substr(cut2 + 1) : "";

  std::string printed;
  Console out(&printed);
  ActorTable actors;
  FilmTable films;
  int32_t max_actor_id = -1;
  MemorySource actor_source(actor_list), film_source(film_list), relation_source(relation_list);
  BadLineMessages actor_lines(out, kActorsSuffix);
  BadLineMessages film_lines(out, kFilmsSuffix);
  BadLineMessages relation_lines(out, kRelationsSuffix);
  LoadList(actor_source, actors, &max_actor_id, actor_lines);
  LoadList(film_source, films, nullptr, film_lines);
  LinkRelations(relation_source, actors, films, relation_lines);

  RequireSortedUniqueIds(actors);
  RequireSortedUniqueIds(films);
  Require(max_actor_id == (actors.Count() == 0 ? -1 : std::max(-1, actors.Ids().back())));

  // Every listed id is a key of the other table, the dense lists match the id lists, and each
  // pair stands as often on the actor's side as on the film's.
  std::map<std::pair<int32_t, int32_t>, int64_t> balance;
  for (DenseIndex a = 0; a < actors.Count(); ++a) {
    const auto ids = actors.ListAt(a);
    const auto dense = actors.DenseListAt(a);
    Require(ids.size() == dense.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      Require(films.IndexOf(ids[i]) == dense[i]);
      ++balance[{actors.IdAt(a), ids[i]}];
    }
  }
  for (DenseIndex f = 0; f < films.Count(); ++f) {
    const auto ids = films.ListAt(f);
    const auto dense = films.DenseListAt(f);
    Require(ids.size() == dense.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      Require(actors.IndexOf(ids[i]) == dense[i]);
      --balance[{ids[i], films.IdAt(f)}];
    }
  }
  for (const auto& [pair, count] : balance) Require(count == 0);

  PrintGraphTo(actors, films, 3, out);
  return 0;
}
