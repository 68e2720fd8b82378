// Micro-benchmarks of the two hot paths, so that a change to either can be judged in seconds:
//   - loading: LoadList (actors, films) and LinkRelations on in-memory copies of a generated
//     sample, reported as bytes of input per second on one thread;
//   - ranking: RankActors on a generated graph, reported as scan queue entries removed per second
//     and per worker thread (unpruned, so every scan removes its source's whole component), and as
//     sources ranked per second with the program's k = 100 and its pruning.
// The samples come from the project's generator, run once per process into a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "core.h"
#include "list_loading.h"
#include "loaders.h"
#include "rankings.h"

using namespace actor_centrality;

namespace {

struct SampleText {
  std::string actors;
  std::string films;
  std::string relations;
  uint64_t Bytes() const { return actors.size() + films.size() + relations.size(); }
};

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The generator's output for `actors` actors and 0.3 films per actor, read into memory; `ids` is
// the generator's id kind ("sparse" or "colliding").
SampleText Generate(uint32_t actors, const std::string& ids) {
  char pattern[] = "/tmp/centrality-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  const std::filesystem::path dir(pattern);
  const std::string command =
      std::string(GENERATE_SAMPLE_PATH) + " --actors " + std::to_string(actors) + " --films " +
      std::to_string(actors * 3 / 10) + " --ids " + ids + " --lists-dir " + dir.string() +
      " --relations " + (dir / "Relazioni.txt").string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("generate-sample failed");
  SampleText text{ReadWhole(dir / "Attori.txt"), ReadWhole(dir / "FilmFiltrati.txt"),
                  ReadWhole(dir / "Relazioni.txt")};
  std::filesystem::remove_all(dir);
  return text;
}

const SampleText& SampleOf(uint32_t actors, const std::string& ids = "sparse") {
  static std::map<std::pair<uint32_t, std::string>, SampleText> cache;
  const auto key = std::make_pair(actors, ids);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, Generate(actors, ids)).first;
  return it->second;
}

struct Tables {
  ActorTable actors;
  FilmTable films;
  int32_t max_actor_id = -1;
};

void Load(const SampleText& text, Tables& tables, Console& console) {
  MemorySource actor_source(text.actors);
  MemorySource film_source(text.films);
  MemorySource relation_source(text.relations);
  BadLineMessages actor_lines(console, kActorsSuffix);
  BadLineMessages film_lines(console, kFilmsSuffix);
  BadLineMessages relation_lines(console, kRelationsSuffix);
  LoadList(actor_source, tables.actors, &tables.max_actor_id, actor_lines);
  LoadList(film_source, tables.films, nullptr, film_lines);
  LinkRelations(relation_source, tables.actors, tables.films, relation_lines);
}

void LoadRepeatedly(benchmark::State& state, const SampleText& text) {
  std::string messages;
  for (auto _ : state) {
    Tables tables;
    Console console(&messages);
    Load(text, tables, console);
    benchmark::DoNotOptimize(tables.actors.Count());
    messages.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.Bytes()));
  state.counters["input_MB"] = static_cast<double>(text.Bytes()) / 1e6;
}

void BM_Load(benchmark::State& state) {
  LoadRepeatedly(state, SampleOf(static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_Load)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same graph with ids crafted to collide in a multiplicative hash: loading must not slow
// down when the input picks its ids against the linking index.
void BM_LoadCollidingIds(benchmark::State& state) {
  LoadRepeatedly(state, SampleOf(static_cast<uint32_t>(state.range(0)), "colliding"));
}
BENCHMARK(BM_LoadCollidingIds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

const Tables& LoadedSample(uint32_t actors) {
  static std::map<uint32_t, Tables> cache;
  auto it = cache.find(actors);
  if (it == cache.end()) {
    it = cache.try_emplace(actors).first;
    std::string messages;
    Console console(&messages);
    Load(SampleOf(actors), it->second, console);
  }
  return it->second;
}

// Sum over the ranked sources (ids >= 0) of the size of their connected component: what the
// scans of an unpruned ranking remove in all. Union-find over the films' casts.
uint64_t UnprunedEntries(const Tables& tables) {
  const uint64_t count = tables.actors.Count();
  std::vector<DenseIndex> parent(count);
  std::iota(parent.begin(), parent.end(), DenseIndex{0});
  const auto root = [&](DenseIndex v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  const auto casts = tables.films.DenseLists();
  for (uint64_t f = 0; f + 1 < casts.offsets.size(); ++f) {
    for (uint64_t i = casts.offsets[f] + 1; i < casts.offsets[f + 1]; ++i) {
      parent[root(casts.targets[i])] = root(casts.targets[casts.offsets[f]]);
    }
  }
  std::vector<uint64_t> size(count, 0);
  for (DenseIndex v = 0; v < count; ++v) ++size[root(v)];
  uint64_t total = 0;
  for (DenseIndex v = 0; v < count; ++v) {
    if (tables.actors.IdAt(v) >= 0) total += size[root(v)];
  }
  return total;
}

uint64_t RankedSources(const Tables& tables) {
  uint64_t sources = 0;
  for (const int32_t id : tables.actors.Ids()) sources += id >= 0 ? 1 : 0;
  return sources;
}

// One whole ranking per iteration; progress lines are captured, the result file is discarded.
void RankOnce(const Tables& tables, Measure measure, uint64_t k) {
  std::string lines;
  Console out(&lines);
  Console errors(&lines);
  const RankingList list = RankActors(measure, tables.actors, tables.films, tables.max_actor_id, k,
                                      RankingSinks{out, errors, "/dev/null"});
  benchmark::DoNotOptimize(list.data());
}

// k = |A|: the list never fills, so nothing is pruned and every scan runs to its end.
void BM_ScanUnpruned(benchmark::State& state, Measure measure) {
  const Tables& tables = LoadedSample(static_cast<uint32_t>(state.range(0)));
  const uint64_t entries = UnprunedEntries(tables);
  for (auto _ : state) RankOnce(tables, measure, tables.actors.Count());
  const double removed = static_cast<double>(entries) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(removed));
  state.counters["removed_per_s_per_thread"] =
      benchmark::Counter(removed / WORKER_COUNT, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ScanUnpruned, closeness, Measure::kCloseness)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanUnpruned, harmonic, Measure::kHarmonic)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The program's own setting: k = 100 with pruning. Items are sources ranked.
void BM_RankTop100(benchmark::State& state, Measure measure) {
  const Tables& tables = LoadedSample(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) RankOnce(tables, measure, TOP_K);
  state.SetItemsProcessed(static_cast<int64_t>(RankedSources(tables) * state.iterations()));
}
BENCHMARK_CAPTURE(BM_RankTop100, closeness, Measure::kCloseness)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RankTop100, harmonic, Measure::kHarmonic)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
