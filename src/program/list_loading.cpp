// The program's loading stages.
#include "list_loading.h"

#include <string>

#include "tables.h"

using actor_centrality::FileSource;
using actor_centrality::ListRead;

void BadLineMessages::Report(uint64_t line_number, actor_centrality::LineProblem) {
  std::string message = "Could not read the line ";
  AppendUnsigned(message, line_number);
  message += suffix_;
  message += '\n';
  out_.Write(message);
}

namespace {

// Adds what the loader's own result lacks, so a list that failed to open can be told from an empty
// one.
ListRead FromFile(ListRead read, std::string_view path, const FileSource& file) {
  read.path = path;
  read.open_error = file.OpenError();
  return read;
}

}  // namespace

std::array<ListRead, 2> DataRead(Console& out) {
  // Both lists are opened before either is read.
  FileSource actor_list{std::string(kActorListPath)};
  FileSource film_list{std::string(kFilmListPath)};
  BadLineMessages actor_lines(out, kActorsSuffix);
  BadLineMessages film_lines(out, kFilmsSuffix);
  const ListRead actors = LoadList(actor_list, A, &MAX_ACTOR_ID, actor_lines);
  // Null because no highest film id is kept; the ranking pass needs only the actors'.
  const ListRead films = LoadList(film_list, F, nullptr, film_lines);
  return {FromFile(actors, kActorListPath, actor_list), FromFile(films, kFilmListPath, film_list)};
}

ListRead BuildGraph(Console& out) {
  FileSource relation_list{std::string(kRelationListPath)};
  BadLineMessages relation_lines(out, kRelationsSuffix);
  return FromFile(LinkRelations(relation_list, A, F, relation_lines), kRelationListPath,
                  relation_list);
}

std::array<ListRead, 2> DataRead() { return DataRead(Console::Out()); }

ListRead BuildGraph() { return BuildGraph(Console::Out()); }
