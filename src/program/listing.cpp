// Graph listing. Each actor's block is built in memory and written as one piece.
#include "listing.h"

#include <algorithm>
#include <string>

namespace {

void AppendIdAndName(std::string& out, int32_t id, std::string_view name) {
  AppendInt(out, id);
  out += " (";
  out += name;
  out += ')';
}

}  // namespace

void PrintGraphTo(const ActorTable& actors, const FilmTable& films, uint64_t n, Console& out) {
  // An n beyond the table is capped at Count(), and an n of 0 writes nothing.
  const uint64_t limit = std::min<uint64_t>(n, actors.Count());
  std::string block;
  for (DenseIndex a = 0; a < limit; ++a) {
    const int32_t actor_id = actors.IdAt(a);
    block.clear();
    AppendIdAndName(block, actor_id, actors.NameAt(a));
    const auto film_ids = actors.ListAt(a);
    // The two lists run in parallel: entry i of each belongs to the same film, so the id is
    // printed while the dense index finds the name and the cast.
    const auto film_indices = actors.DenseListAt(a);
    // An actor without films gets one line, ended by the newline after the loop. With films, each
    // row already ends in a newline, so that last one leaves a blank line between blocks.
    if (!film_ids.empty()) block += ":\n";
    for (size_t i = 0; i < film_ids.size(); ++i) {
      block += "\t- ";
      AppendIdAndName(block, film_ids[i], films.NameAt(film_indices[i]));
      block += '\n';
      const auto cast_ids = films.ListAt(film_indices[i]);
      const auto cast_indices = films.DenseListAt(film_indices[i]);
      for (size_t j = 0; j < cast_ids.size(); ++j) {
        if (cast_ids[j] == actor_id) continue;
        block += "\t\t* ";
        AppendIdAndName(block, cast_ids[j], actors.NameAt(cast_indices[j]));
        block += '\n';
      }
    }
    block += '\n';
    out.Write(block);
  }
}

void PrintGraph(uint64_t n) { PrintGraphTo(A, F, n, Console::Out()); }
