// Writes a deterministic, realistic film database in the program's three input formats: the
// actor list (id, tab, name), the film list (id, tab, "Title (year)") and the relation list
// (film id, tab, actor id, grouped by film in cast order).
//
// The graph is built in the way real film databases grow. Every actor is put in one group:
// actors with no film at all, isolated actors (only ever alone in single-actor films), members of
// small closed clusters (a few films whose casts only meet each other) and the main population.
// Main films get heavy-tailed cast sizes (most 3-15, a few hundred at the top); their casts are
// filled by preferential attachment mixed with uniform choice: a role goes to a newcomer, to a
// uniformly chosen actor or to an actor chosen with probability proportional to the roles they
// already have. That gives the heavy-tailed number of films per actor and the short paths of real
// data.
//
// Output is byte-identical on every compiler and platform: the random engine is xoshiro256**
// seeded by splitmix64, every sample is drawn with integer arithmetic only, and no container whose
// iteration order depends on the library is used.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "hash_mix.h"
#include "output_file.h"
#include "paths.h"
#include "written_note.h"

// The name tables below are UTF-8 and are written out byte for byte.
static_assert(sizeof("é") == 3 && "é"[0] == '\xC3' && "é"[1] == '\xA9',
              "narrow string literals must be UTF-8 (e.g. -finput-charset/-fexec-charset)");

namespace {

constexpr std::uint64_t kDefaultSeed = 0x5EEDF11D0C0FFEE5ULL;
constexpr std::uint32_t kDefaultActors = 20000;
constexpr std::uint32_t kDefaultFilms = 9000;
constexpr std::uint32_t kMaxCount = 100'000'000;
constexpr std::uint64_t kRolesPerActor = 5;
constexpr std::uint32_t kMaxCast = 800;
constexpr std::int64_t kMaxId = std::numeric_limits<std::int32_t>::max();

// ---------------------------------------------------------------------------------------------
// Random numbers

std::uint64_t SplitMix64(std::uint64_t& state) { return actor_centrality::Mix64(state += 0x9E3779B97F4A7C15ULL); }

// xoshiro256** with uniform integers by rejection, so every platform draws the same sequence.
class Random {
 public:
  explicit Random(std::uint64_t seed) {
    for (auto& word : state_) word = SplitMix64(seed);
  }

  std::uint64_t Next() {
    const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = RotateLeft(state_[3], 45);
    return result;
  }

  // Uniform in [0, bound), bound > 0; rejects the top partial block to stay unbiased.
  std::uint64_t Below(std::uint64_t bound) {
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
      const std::uint64_t r = Next();
      if (r >= threshold) return r % bound;
    }
  }

  std::uint32_t Below32(std::uint32_t bound) { return static_cast<std::uint32_t>(Below(bound)); }

  // Uniform in [low, high].
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + Below32(high - low + 1);
  }

  // True with probability numerator / denominator.
  bool Chance(std::uint64_t numerator, std::uint64_t denominator) {
    return Below(denominator) < numerator;
  }

  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }

  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(i)]);
  }

 private:
  static std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> state_{};
};

// ---------------------------------------------------------------------------------------------
// Ids: increasing random gaps, so ids are sparse, unsorted-looking in their low digits and spread
// evenly over every small modulus. The mean gap shrinks when the count would overflow 31 bits.

std::vector<std::int32_t> SparseIds(Random& random, std::uint32_t count, std::uint32_t mean_gap) {
  const std::int64_t first = 1 + random.Below32(1000);
  const std::int64_t room = (kMaxId - first) / (2 * static_cast<std::int64_t>(count));
  const auto mean = static_cast<std::uint32_t>(std::clamp<std::int64_t>(room, 1, mean_gap));
  std::vector<std::int32_t> ids(count);
  std::int64_t id = first;
  for (auto& slot : ids) {
    slot = static_cast<std::int32_t>(id);
    id += random.Between(1, 2 * mean - 1);
  }
  return ids;
}

// Ids that a multiplicative hash with the common 32-bit multiplier m = 0x9E3779B1 sends to a few
// neighbouring slots: k * m^-1 mod 2^32 for k = 1, 2, ..., as the id times m is then k itself. The
// first `count` of them within 0..2^31-1, ascending: a worst case for a hash index whose cost the
// input could steer.
std::vector<std::int32_t> CollidingIds(std::uint32_t count) {
  constexpr std::uint32_t kMultiplier = 0x9E3779B1u;
  std::uint32_t inverse = kMultiplier;  // Newton's iteration: each step doubles the bits right
  for (int step = 0; step < 4; ++step) inverse *= 2u - kMultiplier * inverse;
  std::vector<std::int32_t> ids;
  ids.reserve(count);
  for (std::uint32_t k = 1; ids.size() < count; ++k) {
    const std::uint32_t id = k * inverse;
    if (id <= static_cast<std::uint32_t>(kMaxId)) ids.push_back(static_cast<std::int32_t>(id));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// ---------------------------------------------------------------------------------------------
// Names and titles

constexpr std::array<std::string_view, 48> kFirstNames = {
    "Anna",    "Marco",  "Giulia",   "Luca",    "Sofia",  "James",  "Mary",    "John",
    "Emma",    "Oliver", "Olivia",   "Noah",    "Chloé",  "José",   "Zoë",     "Łukasz",
    "Björk",   "Søren",  "François", "Renée",   "Jürgen", "Ólafur", "Ágnes",   "Çağla",
    "Mikołaj", "Dóra",   "Inés",     "Thérèse", "Ivan",   "Olga",   "Pedro",   "Carmen",
    "Ahmed",   "Fatima", "Kofi",     "Amara",   "Raj",    "Priya",  "Hiroshi", "Yuki",
    "Min-jun", "Ji-woo", "Andrea",   "Paolo",   "Elena",  "Nils",   "Ingrid",  "Мария"};

constexpr std::array<std::string_view, 48> kLastNames = {
    "Rossi",     "Bianchi", "Smith",     "Johnson",   "Brown",   "Garcia",       "Müller",
    "Schmidt",   "Dubois",  "Martin",    "Ngô",       "Nguyễn",  "Kowalski",     "Wiśniewski",
    "Dvořák",    "Novák",   "Øvrebø",    "Jensen",    "Hansen",  "Sørensen",     "Gonçalves",
    "Fernández", "López",   "Pérez",     "Şahin",     "Yılmaz",  "Papadopoulos", "Ivanov",
    "Петров",    "O'Brien", "Murphy",    "Kelly",     "Tanaka",  "Suzuki",       "Kim",
    "Park",      "Singh",   "Patel",     "Okafor",    "Mensah",  "Costa",        "Ferrari",
    "Esposito",  "Romano",  "Lindqvist", "Björnsson", "Horváth", "Kovačević"};

// East Asian names are written family name first with no space.
constexpr std::array<std::string_view, 12> kCjkFamilyNames = {
    "王", "李", "张", "刘", "陈", "杨", "佐藤", "鈴木", "高橋", "田中", "김", "이"};
constexpr std::array<std::string_view, 12> kCjkGivenNames = {
    "伟", "芳", "娜", "敏", "静", "美咲", "健太", "陽菜", "翔", "민준", "서연", "丽"};

constexpr std::array<std::string_view, 32> kTitleAdjectives = {
    "Silent",   "Last",     "Red",     "Broken",  "Golden",  "Hidden", "Endless", "Wild",
    "Dark",     "Little",   "Lost",    "Crimson", "Frozen",  "Secret", "Sweet",   "Bitter",
    "Electric", "Eternal",  "Distant", "Blue",    "Burning", "Quiet",  "Savage",  "Strange",
    "Final",    "Midnight", "Hollow",  "Brave",   "Naked",   "Fatal",  "Tender",  "Déjà-vu"};

constexpr std::array<std::string_view, 40> kTitleNouns = {
    "River",  "Night",   "City",     "Heart",  "Summer",  "Road",     "Garden", "Storm",
    "Mirror", "Kingdom", "Shadow",   "Train",  "Island",  "Promise",  "Dream",  "Winter",
    "Sea",    "Harbor",  "Mountain", "Song",   "Letter",  "Stranger", "Empire", "Wolf",
    "Fire",   "Moon",    "Station",  "Circus", "Bride",   "Soldier",  "Café",   "Fiancée",
    "Straße", "Piazza",  "Amour",    "Sonata", "Witness", "Horizon",  "Angel",  "Detective"};

void AppendNumber(std::string& out, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

class TextMaker {
 public:
  explicit TextMaker(Random& random, std::uint32_t actor_count)
      : random_(random),
        suffix_range_(std::max<std::uint32_t>(1, actor_count / 7)),
        plain_name_odds_(std::max<std::uint32_t>(1, actor_count)) {}

  // A person's name; most get a numeric suffix as databases do to tell namesakes apart, so exact
  // duplicates stay rare.
  void AppendName(std::string& out) {
    if (random_.Chance(1, 10)) {
      out += random_.Pick(kCjkFamilyNames);
      out += random_.Pick(kCjkGivenNames);
    } else if (random_.Chance(1, 60)) {
      out += random_.Pick(kFirstNames);  // a stage name of one word
    } else {
      out += random_.Pick(kFirstNames);
      out += ' ';
      out += random_.Pick(kLastNames);
    }
    // About one eighth of the name combinations appear without a suffix, whatever the size.
    constexpr std::uint32_t kCombinations = kFirstNames.size() * kLastNames.size();
    if (!random_.Chance(kCombinations / 8, plain_name_odds_)) {
      out += " (";
      AppendNumber(out, 2 + random_.Below32(suffix_range_));
      out += ')';
    }
  }

  // "Title (year)", years skewed towards recent decades.
  void AppendTitle(std::string& out) {
    switch (random_.Below32(6)) {
      case 0:
        out += "The ";
        out += random_.Pick(kTitleNouns);
        break;
      case 1:
        out += random_.Pick(kTitleNouns);
        out += " of the ";
        out += random_.Pick(kTitleNouns);
        break;
      case 2:
        out += random_.Pick(kTitleNouns);
        out += ' ';
        AppendNumber(out, random_.Between(2, 5));
        break;
      case 3:
        out += "The ";
        out += random_.Pick(kTitleAdjectives);
        out += ' ';
        out += random_.Pick(kTitleNouns);
        break;
      default:
        out += random_.Pick(kTitleAdjectives);
        out += ' ';
        out += random_.Pick(kTitleNouns);
        break;
    }
    const std::uint32_t year = 1910 + std::max(random_.Below32(116), random_.Below32(116));
    out += " (";
    AppendNumber(out, year);
    out += ')';
  }

 private:
  Random& random_;
  std::uint32_t suffix_range_;
  std::uint32_t plain_name_odds_;
};

// ---------------------------------------------------------------------------------------------
// The graph

enum class FilmKind : std::uint8_t { kMain, kSolo, kCluster };

struct FilmDatabase {
  std::vector<std::int32_t> actor_ids;  // ascending
  std::vector<std::int32_t> film_ids;   // ascending
  // Film f casts cast_members[cast_start[f], cast_start[f + 1]), actor indices in cast order.
  std::vector<std::uint32_t> cast_start;
  std::vector<std::uint32_t> cast_members;
};

// Cast size of a main film before scaling to the relation budget: mostly 3-15, some 16-60, a
// Pareto tail reaching several hundred, and a few of one or two.
std::uint32_t RawCastSize(Random& random) {
  const std::uint32_t kind = random.Below32(100);
  if (kind < 2) return random.Between(1, 2);
  if (kind < 94) return 3 + random.Below32(7) + random.Below32(7);
  if (kind < 99) return random.Between(16, 60);
  return 40 * 64 / (1 + random.Below32(64));
}

// Scales the sizes so they sum to `total` (as far as 1 <= size <= cap allows), keeping the shape;
// the rounding remainder is spread one seat at a time over random films.
void FitCastSizes(Random& random, std::vector<std::uint32_t>& sizes, std::uint64_t total,
                  std::uint32_t cap) {
  if (sizes.empty()) return;
  total = std::clamp<std::uint64_t>(total, sizes.size(), std::uint64_t{cap} * sizes.size());
  std::uint64_t sum = 0;
  for (const auto size : sizes) sum += size;
  std::uint64_t scaled = 0;
  for (auto& size : sizes) {
    size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(size * total / sum, 1, cap));
    scaled += size;
  }
  while (scaled < total) {
    auto& size = sizes[random.Below(sizes.size())];
    if (size < cap) ++size, ++scaled;
  }
  while (scaled > total) {
    auto& size = sizes[random.Below(sizes.size())];
    if (size > 1) --size, --scaled;
  }
}

// Fills the main films' casts. Actors of `pool` enter in their order; each role goes to a
// newcomer at the rate that brings every newcomer in by the last role, otherwise to a uniformly
// chosen actor (half of the rest) or to one chosen in proportion to the roles they already have;
// the uniform share keeps the busiest actors in hundreds of films rather than in a tenth of all.
class CastFiller {
 public:
  CastFiller(Random& random, const std::vector<std::uint32_t>& pool, std::uint64_t roles)
      : random_(random), pool_(pool), remaining_roles_(roles), in_film_(pool.size(), 0) {
    role_holders_.reserve(roles);
  }

  void Fill(std::uint32_t film, std::uint32_t* cast, std::uint32_t size) {
    const std::uint32_t stamp = film + 1;
    for (std::uint32_t seat = 0; seat < size; ++seat, --remaining_roles_) {
      // Now and then an actor is credited twice in one film, as in real lists.
      if (seat > 0 && remaining_roles_ > RemainingNewcomers() && random_.Chance(1, 2500)) {
        cast[seat] = cast[random_.Below32(seat)];
        continue;
      }
      const std::uint32_t position = Choose(stamp);
      in_film_[position] = stamp;
      role_holders_.push_back(position);
      cast[seat] = pool_[position];
    }
  }

 private:
  std::uint64_t RemainingNewcomers() const { return pool_.size() - entered_; }

  std::uint32_t Choose(std::uint32_t stamp) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      const std::uint32_t position = Draw();
      if (in_film_[position] != stamp) return position;
    }
    // The cast already holds the likely picks: take the first free actor after a random one, or
    // a newcomer when everyone who has entered is already in the cast.
    if (entered_ > 0) {
      const std::uint32_t start = random_.Below32(entered_);
      for (std::uint32_t step = 0; step < entered_; ++step) {
        const std::uint32_t position = (start + step) % entered_;
        if (in_film_[position] != stamp) return position;
      }
    }
    return entered_++;
  }

  std::uint32_t Draw() {
    const std::uint64_t newcomers = RemainingNewcomers();
    if (newcomers > 0 && (entered_ == 0 || random_.Below(remaining_roles_) < newcomers)) {
      return entered_++;
    }
    if (random_.Chance(1, 2)) return random_.Below32(entered_);
    return random_.Pick(role_holders_);
  }

  Random& random_;
  const std::vector<std::uint32_t>& pool_;
  std::uint64_t remaining_roles_;
  std::uint32_t entered_ = 0;
  std::vector<std::uint32_t> in_film_;       // stamp of the film being cast, per pool position
  std::vector<std::uint32_t> role_holders_;  // one entry per role given: attachment by roles
};

std::vector<std::uint32_t> ShuffledIndices(Random& random, std::uint32_t count) {
  std::vector<std::uint32_t> indices(count);
  for (std::uint32_t i = 0; i < count; ++i) indices[i] = i;
  random.Shuffle(indices);
  return indices;
}

FilmDatabase BuildDatabase(Random& random, std::uint32_t actor_count, std::uint32_t film_count) {
  FilmDatabase db;
  db.actor_ids = SparseIds(random, actor_count, 500);
  db.film_ids = SparseIds(random, film_count, 300);
  const std::vector<std::uint32_t> actors = ShuffledIndices(random, actor_count);
  const std::vector<std::uint32_t> films = ShuffledIndices(random, film_count);

  // Groups are taken from the front of the shuffled lists: 3% of the actors play in nothing, then
  // isolated actors, then clusters; special films take at most a tenth of all films.
  std::vector<FilmKind> kind(film_count, FilmKind::kMain);
  std::vector<std::uint32_t> owner(film_count, 0);  // the isolated actor, or the cluster number
  std::vector<std::uint32_t> cast_size(film_count, 0);
  std::uint32_t next_actor = actor_count * 3 / 100;
  std::uint32_t next_film = 0;
  const std::uint32_t special_film_budget = film_count / 10;
  std::uint64_t special_roles = 0;

  // Isolated actors, each alone in one to three films.
  for (std::uint32_t i = 0; i < actor_count / 200; ++i) {
    const std::uint32_t own = random.Chance(3, 4) ? 1 : random.Between(2, 3);
    if (next_film + own > special_film_budget) break;
    const std::uint32_t actor = actors[next_actor++];
    for (std::uint32_t k = 0; k < own; ++k) {
      const std::uint32_t film = films[next_film++];
      kind[film] = FilmKind::kSolo;
      owner[film] = actor;
      cast_size[film] = 1;
    }
    special_roles += own;
  }

  // Clusters of 2-8 actors with 1-4 films among them; the first film casts them all, so each
  // cluster is one component apart from the rest.
  std::vector<std::uint32_t> cluster_start{next_actor};
  for (std::uint32_t cluster = 0; cluster < actor_count / 1000; ++cluster) {
    const std::uint32_t members = random.Between(2, 8);
    const std::uint32_t own = random.Between(1, 4);
    if (next_film + own > special_film_budget) break;
    for (std::uint32_t k = 0; k < own; ++k) {
      const std::uint32_t film = films[next_film++];
      kind[film] = FilmKind::kCluster;
      owner[film] = cluster;
      cast_size[film] = k == 0 ? members : random.Between(1, members);
      special_roles += cast_size[film];
    }
    next_actor += members;
    cluster_start.push_back(next_actor);
  }

  // Everyone else is the main population, entering in shuffled order.
  const std::vector<std::uint32_t> pool(actors.begin() + next_actor, actors.end());
  std::vector<std::uint32_t> main_sizes(film_count - next_film);
  for (auto& size : main_sizes) size = RawCastSize(random);
  const std::uint64_t role_budget =
      std::max<std::uint64_t>(kRolesPerActor * actor_count, film_count);
  const std::uint64_t main_roles = role_budget > special_roles ? role_budget - special_roles : 0;
  const auto main_cap =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(pool.size(), 1, kMaxCast));
  FitCastSizes(random, main_sizes, main_roles, main_cap);
  std::uint64_t main_roles_given = 0;
  for (std::uint32_t i = next_film; i < film_count; ++i) {
    cast_size[films[i]] = main_sizes[i - next_film];
    main_roles_given += main_sizes[i - next_film];
  }

  db.cast_start.assign(film_count + 1, 0);
  for (std::uint32_t f = 0; f < film_count; ++f)
    db.cast_start[f + 1] = db.cast_start[f] + cast_size[f];
  db.cast_members.resize(db.cast_start[film_count]);

  CastFiller filler(random, pool, main_roles_given);
  std::vector<std::uint32_t> cluster_cast;
  for (std::uint32_t f = 0; f < film_count; ++f) {
    std::uint32_t* cast = db.cast_members.data() + db.cast_start[f];
    switch (kind[f]) {
      case FilmKind::kMain:
        filler.Fill(f, cast, cast_size[f]);
        break;
      case FilmKind::kSolo:
        cast[0] = owner[f];
        break;
      case FilmKind::kCluster:
        cluster_cast.assign(actors.begin() + cluster_start[owner[f]],
                            actors.begin() + cluster_start[owner[f] + 1]);
        random.Shuffle(cluster_cast);
        std::copy_n(cluster_cast.begin(), cast_size[f], cast);
        break;
    }
  }
  return db;
}

// ---------------------------------------------------------------------------------------------
// Output

// Collects lines in a 1 MiB block and writes whole blocks to an all-or-nothing output file.
class BlockWriter {
 public:
  explicit BlockWriter(const std::filesystem::path& path) : file_(path) {
    text_.reserve(kBlock + 4096);
  }

  std::string& text() { return text_; }

  void EndLine() {
    text_ += '\n';
    if (text_.size() >= kBlock) Flush();
  }

  // Writes the rest and closes the file; tools::OutputFile::PlaceTogether then puts it in place.
  tools::OutputFile& Close() {
    Flush();
    file_.Close();
    return file_;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  void Flush() {
    file_.Write(text_);
    text_.clear();
  }

  tools::OutputFile file_;
  std::string text_;
};

// The actor list is in id order with local disorder: about one line in eight is swapped with one
// of the next thousand, as real lists are mostly but not fully sorted.
void WriteActors(const FilmDatabase& db, Random& random, TextMaker& text, BlockWriter& out) {
  const auto count = static_cast<std::uint32_t>(db.actor_ids.size());
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (random.Chance(1, 8))
      std::swap(order[i], order[i + random.Below32(std::min(1000u, count - i))]);
  }
  for (const auto actor : order) {
    AppendNumber(out.text(), db.actor_ids[actor]);
    out.text() += '\t';
    text.AppendName(out.text());
    out.EndLine();
  }
}

void WriteFilms(const FilmDatabase& db, TextMaker& text, BlockWriter& out) {
  for (const auto id : db.film_ids) {
    AppendNumber(out.text(), id);
    out.text() += '\t';
    text.AppendTitle(out.text());
    out.EndLine();
  }
}

void WriteRelations(const FilmDatabase& db, BlockWriter& out) {
  for (std::size_t film = 0; film < db.film_ids.size(); ++film) {
    for (std::uint32_t seat = db.cast_start[film]; seat < db.cast_start[film + 1]; ++seat) {
      AppendNumber(out.text(), db.film_ids[film]);
      out.text() += '\t';
      AppendNumber(out.text(), db.actor_ids[db.cast_members[seat]]);
      out.EndLine();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Command line

struct Options {
  std::uint32_t actors = kDefaultActors;
  std::uint32_t films = kDefaultFilms;
  std::uint64_t seed = kDefaultSeed;
  bool colliding_ids = false;
  std::filesystem::path lists_dir;
  std::filesystem::path relations;
  bool force = false;
};

constexpr std::string_view kUsage =
    "usage: generate-sample [--actors N] [--films M] [--seed S]\n"
    "                       [--ids sparse|colliding] [--force]\n"
    "                       --lists-dir DIR --relations PATH\n"
    "Writes DIR/Attori.txt, DIR/FilmFiltrati.txt and the relation list PATH: a\n"
    "deterministic film database with N actors (default 20000), M films (default\n"
    "9000) and about 5 roles per actor. N and M are 1..100000000; the same arguments\n"
    "always give the same bytes. --ids colliding gives the same graph with ids\n"
    "crafted to collide in a multiplicative hash (a worst case for hash indexes); the\n"
    "default is sparse ids in ascending order. Existing lists are replaced only with\n"
    "--force. A value may follow its option after a space or after '='\n"
    "(--actors=500).\n";

std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> ParseCount(std::string_view text) {
  const auto value = ParseUnsigned(text);
  if (!value || *value < 1 || *value > kMaxCount) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

constexpr tools::CommandOption kOptions[] = {
    {"actors", true},    {"films", true},     {"seed", true},  {"ids", true},
    {"lists-dir", true}, {"relations", true}, {"force", false}};

// Returns the options, or nullopt when --help was given. Throws tools::UsageError.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  const bool parsed = tools::ParseCommandLine(
      argc, argv, kUsage, kOptions, [&](std::string_view option, std::string_view value) {
        if (option == "actors" || option == "films") {
          const std::optional<std::uint32_t> count = ParseCount(value);
          if (!count) {
            throw tools::UsageError("--" + std::string(option) +
                                    " needs a whole number from 1 to 100000000, not " +
                                    std::string(value));
          }
          (option == "actors" ? options.actors : options.films) = *count;
        } else if (option == "seed") {
          const auto seed = ParseUnsigned(value);
          if (!seed) {
            throw tools::UsageError(
                "--seed needs a whole number from 0 to 18446744073709551615, not " +
                std::string(value));
          }
          options.seed = *seed;
        } else if (option == "force") {
          options.force = true;
        } else if (option == "ids") {
          if (value != "sparse" && value != "colliding") {
            throw tools::UsageError("--ids needs sparse or colliding, not " + std::string(value));
          }
          options.colliding_ids = value == "colliding";
        } else {
          (option == "lists-dir" ? options.lists_dir : options.relations) = value;
        }
      });
  if (!parsed) return std::nullopt;
  if (options.lists_dir.empty() || options.relations.empty()) {
    throw tools::UsageError("--lists-dir and --relations are required");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const tools::UsageError& e) {
    return tools::ReportUsageError("generate-sample", e.what());
  }
  if (!options) return 0;
  const std::filesystem::path targets[] = {options->lists_dir / "Attori.txt",
                                           options->lists_dir / "FilmFiltrati.txt",
                                           options->relations};
  if (!options->force) {
    // Never over a user's data without being told: a sample replaces it whole.
    std::string existing;
    std::size_t count = 0;
    for (const std::filesystem::path& target : targets) {
      std::error_code error;
      const auto status = std::filesystem::symlink_status(target, error);
      if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        continue;
      }
      existing += (count++ == 0 ? "" : ", ") + tools::ShownPath(target);
    }
    if (count > 0) {
      std::fprintf(stderr, "generate-sample: %s already %s; --force replaces %s with the sample\n",
                   existing.c_str(), count == 1 ? "exists" : "exist", count == 1 ? "it" : "them");
      return 1;
    }
  }
  try {
    tools::MakeDirectories(options->lists_dir);
    std::uint64_t seed_state = options->seed;
    Random graph_random(SplitMix64(seed_state));
    Random text_random(SplitMix64(seed_state));
    FilmDatabase db = BuildDatabase(graph_random, options->actors, options->films);
    if (options->colliding_ids) {
      db.actor_ids = CollidingIds(options->actors);
      db.film_ids = CollidingIds(options->films);
    }
    TextMaker text(text_random, options->actors);
    BlockWriter actors(targets[0]);
    BlockWriter films(targets[1]);
    BlockWriter relations(targets[2]);
    WriteActors(db, graph_random, text, actors);
    WriteFilms(db, text, films);
    WriteRelations(db, relations);
    // Each with its note, so that imdb-import may replace the sample without --force.
    tools::OutputFile* const lists[] = {&actors.Close(), &films.Close(), &relations.Close()};
    tools::PlaceWithNotes(lists, "generate-sample");
    std::fprintf(stderr, "generate-sample: %u actors, %u films, %zu relations\n", options->actors,
                 options->films, db.cast_members.size());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "generate-sample: %s\n", failure.what());
    return 1;
  }
  return 0;
}
