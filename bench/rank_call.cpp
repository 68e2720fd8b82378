// rank-call: the engine's interface timed alone, as a caller of the library sees it: loads the
// three lists, ranks the best k of both measures in one call, and writes each ranking (measure,
// rank, id, exact value) on standard output and the stage times on standard error, so that the
// benchmark can set it beside the programs on the same data.
//
//   rank-call [--k K] [--threads T] ACTORS FILMS RELATIONS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actor_centrality.h"

int main(int argc, char** argv) {
  namespace ac = actor_centrality;
  ac::RankOptions options;
  int first_path = 1;
  for (; first_path + 1 < argc; first_path += 2) {
    const std::string_view option = argv[first_path];
    if (option == "--k") {
      options.k = std::strtoull(argv[first_path + 1], nullptr, 10);
    } else if (option == "--threads") {
      options.threads = static_cast<unsigned>(std::strtoul(argv[first_path + 1], nullptr, 10));
    } else {
      break;
    }
  }
  if (argc - first_path != 3) {
    std::fprintf(stderr, "usage: rank-call [--k K] [--threads T] ACTORS FILMS RELATIONS\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const ac::Loaded loaded =
      ac::Graph::FromFiles(argv[first_path], argv[first_path + 1], argv[first_path + 2]);
  const auto loaded_at = std::chrono::steady_clock::now();
  const ac::RankResult result = ac::Rank(loaded.graph, options);
  const auto ranked_at = std::chrono::steady_clock::now();
  const auto seconds = [](auto duration) { return std::chrono::duration<double>(duration).count(); };
  std::fprintf(stderr,
               "load %.3f s, rank %.3f s (preparation %.3f s), %u threads, %u lanes, "
               "closeness %llu completed %llu abandoned, harmonic %llu completed %llu abandoned\n",
               seconds(loaded_at - start), seconds(ranked_at - loaded_at),
               seconds(result.times.preparation), result.threads, result.lanes,
               static_cast<unsigned long long>(result.closeness->completed),
               static_cast<unsigned long long>(result.closeness->abandoned),
               static_cast<unsigned long long>(result.harmonic->completed),
               static_cast<unsigned long long>(result.harmonic->abandoned));
  for (const auto& [name, ranking] : {std::pair{"closeness", &*result.closeness},
                                      std::pair{"harmonic", &*result.harmonic}}) {
    size_t rank = 0;
    for (const ac::RankedActor& actor : ranking->entries) {
      std::printf("%s\t%zu\t%d\t%.17g\n", name, ++rank, actor.id, actor.score);
    }
  }
  return 0;
}
