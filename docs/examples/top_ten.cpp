// The ten most central actors of three lists, by closeness and by harmonic centrality.
#include <cstdio>

#include "actor_centrality.h"

int main(int argc, char** argv) {
  // The program's own name counts as one argument, beside the three paths.
  if (argc != 4) {
    std::fprintf(stderr, "usage: top-ten ACTORS FILMS RELATIONS\n");
    return 2;
  }
  namespace ac = actor_centrality;
  const ac::Loaded loaded = ac::Graph::FromFiles(argv[1], argv[2], argv[3]);
  // Load errors are reported but do not stop the run: the ranking goes ahead on the graph that was
  // loaded.
  for (const ac::LoadError& error : loaded.errors) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
  }
  ac::RankOptions options;
  options.k = 10;
  const ac::RankResult result = ac::Rank(loaded.graph, options);
  // Seventeen significant digits are enough to read back exactly the same double.
  for (const ac::RankedActor& actor : result.closeness->entries) {
    std::printf("%d\t%s\t%.17g\treaches %llu\n", actor.id, actor.name.c_str(), actor.score,
                static_cast<unsigned long long>(actor.reach));
  }
  for (const ac::RankedActor& actor : result.harmonic->entries) {
    std::printf("%d\t%s\t%.17g\n", actor.id, actor.name.c_str(), actor.score);
  }
  return 0;
}
