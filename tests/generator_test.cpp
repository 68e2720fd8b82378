// Tests of the sample-data generator, run as a separate program: equal arguments give equal bytes
// (pinned by a hash, so every compiler must produce the same files), the default sample has the
// shape of a real film database, and bad arguments or unwritable paths give the documented exit
// codes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t Fnv1a64(const std::vector<std::string>& parts) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const auto& part : parts) {
    for (const unsigned char byte : part) hash = (hash ^ byte) * 0x100000001B3ULL;
  }
  return hash;
}

// One line of a list: the id before the first tab and the text after it.
struct Record {
  std::int64_t id;
  std::string text;
};

// Splits a list into records, failing the test on any line that is not "decimal id, tab, text"
// with the id in 0..2^31-1.
std::vector<Record> ParseList(const std::string& content, std::string_view what) {
  std::vector<Record> records;
  EXPECT_TRUE(content.empty() || content.back() == '\n') << what << " does not end with a newline";
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    const std::string id = line.substr(0, tab);
    const bool well_formed = tab != std::string::npos && !id.empty() && id.size() <= 10 &&
                             id.find_first_not_of("0123456789") == std::string::npos &&
                             std::stoll(id) <= 2147483647;
    EXPECT_TRUE(well_formed) << what << " line " << records.size() + 1 << ": " << line;
    if (!well_formed) break;
    records.push_back({std::stoll(id), line.substr(tab + 1)});
  }
  return records;
}

struct Sample {
  std::string actors;
  std::string films;
  std::string relations;
  std::string summary;  // what the generator printed on standard error
};

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("generator_test_" + std::string(test->test_suite_name()) +
                                        "_" + test->name() + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the generator with `arguments` and returns its exit code; standard error goes to
  // dir_/stderr.txt.
  int Run(const std::string& arguments) const {
    const std::string command = "'" + std::string(GENERATE_SAMPLE_PATH) + "' " + arguments +
                                " 2>'" + (dir_ / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Generates into dir_/name with the given size options and reads the three files back.
  Sample Generate(const std::string& name, const std::string& options) const {
    const fs::path lists = dir_ / name / "lists";
    const fs::path relations = dir_ / name / "run" / "data" / "Relazioni.txt";
    EXPECT_EQ(Run(options + " --lists-dir '" + lists.string() + "' --relations '" +
                  relations.string() + "'"),
              0)
        << ReadFile(dir_ / "stderr.txt");
    return {ReadFile(lists / "Attori.txt"), ReadFile(lists / "FilmFiltrati.txt"),
            ReadFile(relations), ReadFile(dir_ / "stderr.txt")};
  }

  fs::path dir_;
};

TEST_F(GeneratorTest, EqualArgumentsGiveEqualBytesAndTheSeedChangesThem) {
  const Sample first = Generate("first", "--actors 3000 --films 1200 --seed 7");
  const Sample second = Generate("second", "--actors=3000 --films=1200 --seed=7");
  const Sample other_seed = Generate("other", "--actors 3000 --films 1200 --seed 8");
  ASSERT_FALSE(first.relations.empty());
  EXPECT_EQ(first.actors, second.actors);
  EXPECT_EQ(first.films, second.films);
  EXPECT_EQ(first.relations, second.relations);
  EXPECT_NE(first.actors, other_seed.actors);
  EXPECT_NE(first.relations, other_seed.relations);
}

// The generator promises the same bytes on every compiler and platform. The hash was computed
// with g++ 12 and checked with clang++ 14; it changes only when the generator's output is changed
// on purpose, and then the new value must again agree between compilers.
TEST_F(GeneratorTest, SmallDefaultSeedSampleMatchesItsKnownHash) {
  const Sample sample = Generate("small", "--actors 300 --films 120");
  EXPECT_EQ(Fnv1a64({sample.actors, sample.films, sample.relations}), 0x98F7CD680468D4A2ULL);
}

// --ids colliding keeps the graph and the text and only renames the ids: the i-th smallest id of
// each list becomes the i-th smallest k * m^-1 mod 2^32 in 0..2^31-1 (m = 0x9E3779B1), so every
// id times m is small.
TEST_F(GeneratorTest, CollidingIdsRenameTheSameGraph) {
  const Sample sparse = Generate("sparse", "--actors 3000 --films 900");
  const Sample colliding = Generate("colliding", "--actors 3000 --films 900 --ids colliding");
  // Each list's ids replaced by their rank among that list's ids.
  const auto ranked = [](const Sample& sample) {
    std::map<std::int64_t, std::size_t> actor_rank, film_rank;
    std::vector<std::string> lines;
    for (const Record& r : ParseList(sample.actors, "actors")) actor_rank[r.id] = 0;
    for (const Record& r : ParseList(sample.films, "films")) film_rank[r.id] = 0;
    for (auto* ranks : {&actor_rank, &film_rank}) {
      std::size_t next = 0;
      for (auto& [id, rank] : *ranks) rank = next++;
    }
    for (const Record& r : ParseList(sample.actors, "actors"))
      lines.push_back("a" + std::to_string(actor_rank[r.id]) + " " + r.text);
    for (const Record& r : ParseList(sample.films, "films"))
      lines.push_back("f" + std::to_string(film_rank[r.id]) + " " + r.text);
    for (const Record& r : ParseList(sample.relations, "relations"))
      lines.push_back("r" + std::to_string(film_rank[r.id]) + " " +
                      std::to_string(actor_rank[std::stoll(r.text)]));
    return std::make_pair(lines, actor_rank);
  };
  const auto [sparse_lines, sparse_actors] = ranked(sparse);
  const auto [colliding_lines, colliding_actors] = ranked(colliding);
  EXPECT_TRUE(sparse_lines == colliding_lines) << "not the same graph and text";
  ASSERT_EQ(colliding_actors.size(), 3000u);
  for (const auto& [id, rank] : colliding_actors) {
    EXPECT_LT(static_cast<std::uint32_t>(id) * 0x9E3779B1u, 3u * 3000u) << id;
  }
}

// The default sample, checked for what the program and its benchmarks rely on.
class DefaultSampleTest : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    const Sample sample = Generate("default", "");
    summary_ = sample.summary;
    actors_ = ParseList(sample.actors, "actor list");
    films_ = ParseList(sample.films, "film list");
    for (const Record& record : ParseList(sample.relations, "relation list")) {
      relations_.push_back({record.id, std::stoll(record.text)});
    }
  }

  std::vector<Record> actors_;
  std::vector<Record> films_;
  std::vector<std::pair<std::int64_t, std::int64_t>> relations_;  // film id, actor id
  std::string summary_;
};

TEST_F(DefaultSampleTest, ListsHaveUniqueSparseIdsSpreadEvenlyOverResidues) {
  ASSERT_EQ(actors_.size(), 20000u);
  ASSERT_EQ(films_.size(), 9000u);
  EXPECT_GE(relations_.size(), 90000u);
  EXPECT_LE(relations_.size(), 150000u);
  EXPECT_EQ(summary_, "generate-sample: 20000 actors, 9000 films, " +
                          std::to_string(relations_.size()) + " relations\n");

  std::vector<std::int64_t> actor_ids;
  for (const Record& actor : actors_) actor_ids.push_back(actor.id);
  EXPECT_FALSE(std::is_sorted(actor_ids.begin(), actor_ids.end()));
  std::sort(actor_ids.begin(), actor_ids.end());
  EXPECT_EQ(std::adjacent_find(actor_ids.begin(), actor_ids.end()), actor_ids.end());
  EXPECT_GT(actor_ids.back() - actor_ids.front(), 10 * std::int64_t{20000}) << "ids are dense";

  EXPECT_TRUE(std::is_sorted(films_.begin(), films_.end(), [](const Record& a, const Record& b) {
    return a.id <= b.id;
  })) << "film ids are not strictly ascending";

  // A program that spreads actors over workers by id residue must see balanced shares.
  std::vector<int> residues(12, 0);
  for (const auto id : actor_ids) ++residues[id % 12];
  for (int r = 0; r < 12; ++r) {
    EXPECT_NEAR(residues[r], 20000 / 12, 20000 / 12 / 10) << "residue " << r;
  }
}

TEST_F(DefaultSampleTest, NamesAndTitlesLookReal) {
  const bool any_non_ascii = std::any_of(actors_.begin(), actors_.end(), [](const Record& actor) {
    return std::any_of(actor.text.begin(), actor.text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  });
  EXPECT_TRUE(any_non_ascii);
  std::set<std::string> names;
  for (const Record& actor : actors_) {
    EXPECT_FALSE(actor.text.empty());
    names.insert(actor.text);
  }
  EXPECT_GT(names.size(), actors_.size() * 98 / 100) << "too many namesakes";

  for (const Record& film : films_) {
    const std::string& title = film.text;
    ASSERT_GE(title.size(), 8u) << title;
    const std::string year = title.substr(title.size() - 5, 4);
    EXPECT_EQ(title.substr(title.size() - 7, 2), " (") << title;
    EXPECT_EQ(title.back(), ')') << title;
    EXPECT_GE(year, "1910") << title;
    EXPECT_LE(year, "2025") << title;
  }
}

// Relations name listed actors and films, come grouped by film, and form the graph of a real
// database: one giant component, small separate clusters, isolated actors, actors without films,
// heavy-tailed cast sizes and films per actor, and a few repeated credits.
TEST_F(DefaultSampleTest, RelationsFormARealisticFilmGraph) {
  std::map<std::int64_t, std::size_t> actor_index;
  for (const Record& actor : actors_) actor_index.emplace(actor.id, actor_index.size());
  std::set<std::int64_t> film_ids;
  for (const Record& film : films_) film_ids.insert(film.id);

  std::vector<std::size_t> parent(actors_.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&parent](std::size_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  std::vector<int> films_per_actor(actors_.size(), 0);
  std::vector<std::size_t> cast_sizes;
  std::set<std::int64_t> finished_films;
  std::set<std::pair<std::int64_t, std::int64_t>> credits;
  std::size_t repeated_credits = 0;
  std::size_t first_of_cast = 0;
  for (std::size_t i = 0; i < relations_.size(); ++i) {
    const auto [film, actor] = relations_[i];
    ASSERT_TRUE(film_ids.count(film)) << "unknown film " << film;
    ASSERT_TRUE(actor_index.count(actor)) << "unknown actor " << actor;
    const std::size_t a = actor_index[actor];
    if (i == 0 || relations_[i - 1].first != film) {
      ASSERT_TRUE(finished_films.insert(film).second) << "film " << film << " is not grouped";
      if (i > 0) cast_sizes.push_back(i - first_of_cast);
      first_of_cast = i;
    }
    if (!credits.insert({film, actor}).second) {
      ++repeated_credits;
    } else {
      ++films_per_actor[a];
    }
    parent[find(a)] = find(actor_index[relations_[first_of_cast].second]);
  }
  cast_sizes.push_back(relations_.size() - first_of_cast);

  EXPECT_GT(repeated_credits, 0u);
  EXPECT_LT(repeated_credits, relations_.size() / 100);

  std::sort(cast_sizes.begin(), cast_sizes.end());
  EXPECT_EQ(cast_sizes.front(), 1u);
  const auto ordinary = std::count_if(cast_sizes.begin(), cast_sizes.end(),
                                      [](std::size_t size) { return size >= 3 && size <= 15; });
  EXPECT_GT(static_cast<std::size_t>(ordinary), cast_sizes.size() * 7 / 10);
  EXPECT_GE(cast_sizes.back(), 100u);

  const auto without_films = std::count(films_per_actor.begin(), films_per_actor.end(), 0);
  EXPECT_GE(without_films, 100);
  EXPECT_LE(without_films, 2000);
  EXPECT_GE(*std::max_element(films_per_actor.begin(), films_per_actor.end()), 50)
      << "no busy actors: films per actor are not heavy-tailed";

  std::map<std::size_t, std::size_t> component_size;  // root -> actors with films
  for (std::size_t a = 0; a < actors_.size(); ++a) {
    if (films_per_actor[a] > 0) ++component_size[find(a)];
  }
  std::vector<std::size_t> sizes;
  for (const auto& [root, size] : component_size) sizes.push_back(size);
  std::sort(sizes.rbegin(), sizes.rend());
  const std::size_t with_films = actors_.size() - static_cast<std::size_t>(without_films);
  EXPECT_GT(sizes[0], with_films * 9 / 10) << "no giant component";
  EXPECT_GE(std::count_if(sizes.begin() + 1, sizes.end(), [](auto s) { return s >= 2; }), 5)
      << "too few separate clusters";
  EXPECT_GE(std::count(sizes.begin(), sizes.end(), 1u), 5) << "too few isolated actors";
}

TEST_F(GeneratorTest, BadArgumentsExitWithTwoAndOneLineError) {
  const std::string outputs = " --lists-dir '" + (dir_ / "l").string() + "' --relations '" +
                              (dir_ / "r.txt").string() + "'";
  const std::vector<std::string> cases = {
      "--actors 0" + outputs,
      "--actors 100000001" + outputs,
      "--films 12x" + outputs,
      "--films -3" + outputs,
      "--seed" + outputs.substr(0, outputs.find(" --relations")),  // "--lists-dir" as seed
      "--colour blue" + outputs,
      "--relations '" + (dir_ / "r.txt").string() + "'",
      "--lists-dir '" + (dir_ / "l").string() + "'",
      "--actors",
      "stray" + outputs,
  };
  for (const std::string& arguments : cases) {
    EXPECT_EQ(Run(arguments), 2) << arguments;
    const std::string errors = ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    EXPECT_TRUE(errors.starts_with("generate-sample: ")) << errors;
    EXPECT_NE(errors.find("Try 'generate-sample --help'"), std::string::npos) << errors;
  }
  EXPECT_FALSE(fs::exists(dir_ / "r.txt"));
}

// A sample replaces a user's lists only when told to: without --force, any existing list stops the
// generator (exit 1, naming them) before anything is written.
TEST_F(GeneratorTest, ExistingListsAreReplacedOnlyWithForce) {
  const Sample seed_8 = Generate("fresh", "--actors 300 --films 120 --seed 8");
  const fs::path lists = dir_ / "mine" / "lists";
  const fs::path relations = dir_ / "mine" / "Relazioni.txt";
  const std::string outputs =
      " --lists-dir '" + lists.string() + "' --relations '" + relations.string() + "'";
  auto read_all = [&] {
    return std::vector<std::string>{ReadFile(lists / "Attori.txt"),
                                    ReadFile(lists / "FilmFiltrati.txt"), ReadFile(relations)};
  };
  fs::create_directories(lists);
  std::ofstream(relations) << "my relations\n";
  EXPECT_EQ(Run("--actors 300 --films 120 --seed 8" + outputs), 1);
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"),
            "generate-sample: " + relations.string() +
                " already exists; --force replaces it with the sample\n");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"", "", "my relations\n"}));
  EXPECT_FALSE(fs::exists(lists / "Attori.txt"));

  std::ofstream(lists / "Attori.txt") << "my actors\n";
  std::ofstream(lists / "FilmFiltrati.txt") << "my films\n";
  EXPECT_EQ(Run("--actors 300 --films 120 --seed 8" + outputs), 1);
  EXPECT_NE(ReadFile(dir_ / "stderr.txt")
                .find("FilmFiltrati.txt, " + relations.string() +
                      " already exist; --force replaces them"),
            std::string::npos)
      << ReadFile(dir_ / "stderr.txt");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"my actors\n", "my films\n", "my relations\n"}));

  EXPECT_EQ(Run("--actors 300 --films 120 --seed 8 --force" + outputs), 0);
  EXPECT_EQ(read_all(), (std::vector<std::string>{seed_8.actors, seed_8.films, seed_8.relations}));
}

TEST_F(GeneratorTest, UnwritablePathsExitWithOne) {
  std::ofstream(dir_ / "plain-file") << "x";
  const std::string lists = (dir_ / "lists").string();
  const std::vector<std::string> cases = {
      "--lists-dir '" + (dir_ / "plain-file" / "lists").string() + "' --relations '" +
          (dir_ / "r.txt").string() + "'",
      "--lists-dir '" + lists + "' --relations '" + dir_.string() + "'",
  };
  for (const std::string& arguments : cases) {
    EXPECT_EQ(Run("--actors 50 --films 20 " + arguments), 1) << arguments;
    EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("generate-sample: cannot"), std::string::npos)
        << arguments;
  }
}

}  // namespace
