// Loading of the actor, film and relation lists: the integer and line rules, line numbers in
// messages, replacement of repeated ids, linking, bytes kept exactly, and what the loaders tell
// the program for its hints (files that do not open, CR LF line ends).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "id_index.h"
#include "test_support.h"

namespace {

using Ids = std::vector<int32_t>;

Ids ToIds(std::span<const int32_t> list) { return Ids(list.begin(), list.end()); }

// The inverse of m = 0x9E3779B1 modulo 2^32, the multiplier of a common multiplicative hash:
// multiples of it are ids that such a hash sends to a few neighbouring slots.
constexpr uint32_t kInverse = 0x0E8B2F51;

TEST(ParseId, FollowsTheIntegerRule) {
  struct Case {
    std::string_view field;
    std::optional<int32_t> id;
  };
  const Case cases[] = {
      {"12", 12},
      {"  7", 7},
      {"\t\n\v\f\r7", 7},
      {"+7", 7},
      {"007", 7},
      {"7xyz", 7},
      {"0x1F", 0},
      {"-3", -3},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"Abc", std::nullopt},
      {"+", std::nullopt},
      {"- 7", std::nullopt},
      {"+-7", std::nullopt},
      {"\r", std::nullopt},
      {std::string_view("12\0"
                        "3",
                        4),
       12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseId(c.field), c.id) << "field: [" << c.field << "]";
  }
}

TEST(SplitAtFirstTab, SplitsOnlyAtTheFirstTab) {
  EXPECT_EQ(SplitAtFirstTab("12\tAbc\tDef").first, "12");
  EXPECT_EQ(SplitAtFirstTab("12\tAbc\tDef").second, "Abc\tDef");
  EXPECT_EQ(SplitAtFirstTab("12\t").second, "");
  EXPECT_EQ(SplitAtFirstTab("12 Abc").first, "12 Abc");
  EXPECT_EQ(SplitAtFirstTab("12 Abc").second, "12 Abc");
}

// Every row of the actor-list table: the line alone as the list, and what is stored.
TEST(LoadList, ActorLinesAreStoredOrRejected) {
  struct Case {
    std::string_view line;
    std::optional<int32_t> id;  // nothing: rejected with a message for line 1
    std::string_view name;
  };
  const Case cases[] = {
      {"12\tAbc Def", 12, "Abc Def"},
      {"12\tAbc\tDef", 12, "Abc\tDef"},
      {"12\t", 12, ""},
      {"12", 12, "12"},
      {"12 Abc Def", 12, "12 Abc Def"},
      {"  7\tAbc", 7, "Abc"},
      {"+7\tAbc", 7, "Abc"},
      {"007\tAbc", 7, "Abc"},
      {"7xyz\tAbc", 7, "Abc"},
      {"0x1F\tAbc", 0, "Abc"},
      {"-3\tAbc", -3, "Abc"},
      {"2147483647\tAbc", 2147483647, "Abc"},
      {"-2147483648\tAbc", std::numeric_limits<int32_t>::min(), "Abc"},
      {"12\tAbc\r", 12, "Abc\r"},
      {"2147483648\tAbc", std::nullopt, ""},
      {"\tAbc", std::nullopt, ""},
      {"Abc\t12", std::nullopt, ""},
      {"\r", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    LoadedTables t;
    LoadTables(t, std::string(c.line) + "\n", "", "");
    if (c.id) {
      ASSERT_EQ(t.actors.Count(), 1u) << c.line;
      EXPECT_EQ(t.actors.IdAt(0), *c.id) << c.line;
      EXPECT_EQ(t.actors.NameAt(0), c.name) << c.line;
      EXPECT_EQ(t.output, "") << c.line;
      EXPECT_EQ(t.max_actor_id, std::max(-1, *c.id)) << c.line;
    } else {
      EXPECT_EQ(t.actors.Count(), 0u) << c.line;
      EXPECT_EQ(t.output, "Could not read the line 1 of Actors file\n") << c.line;
      EXPECT_EQ(t.max_actor_id, -1) << c.line;
    }
  }
}

TEST(LoadList, LineNumbersCountEveryPhysicalLineOfEachFile) {
  LoadedTables t;
  // Actor list: bad line 3, empty line 4, bad line 5, last line without a line feed.
  LoadTables(t, "1\tA\n2\tB\nx\n\n\tC\n3\tD", "\n\nbad\n5\tT\n", "");
  EXPECT_EQ(t.output,
            "Could not read the line 3 of Actors file\n"
            "Could not read the line 5 of Actors file\n"
            "Could not read the line 3 of Film file\n");
  EXPECT_EQ(ToIds(t.actors.Ids()), (Ids{1, 2, 3}));
  EXPECT_EQ(t.actors.Find(3).name, "D");
  EXPECT_EQ(t.films.Count(), 1u);
}

TEST(LoadList, RepeatedIdKeepsTheLastRecordAndIdsComeOutSorted) {
  LoadedTables t;
  LoadTables(t, "12\tAbc\n-5\tNeg\n3\tX\n12\tDef\n", "5\tFilm five\n", "");
  EXPECT_EQ(ToIds(t.actors.Ids()), (Ids{-5, 3, 12}));
  EXPECT_EQ(t.actors.Find(12).name, "Def");
  EXPECT_EQ(t.max_actor_id, 12);
  // Actor 5 does not exist; film 5 is a separate record.
  EXPECT_FALSE(t.actors.Contains(5));
  EXPECT_EQ(t.films.Find(5).name, "Film five");
}

TEST(LoadList, OnlyNegativeIdsLeaveTheMaximumAtMinusOne) {
  LoadedTables t;
  LoadTables(t, "-1\tA\n-7\tB\n", "", "");
  EXPECT_EQ(t.actors.Count(), 2u);
  EXPECT_EQ(t.max_actor_id, -1);
}

TEST(LoadList, KeepsNamesByteForByte) {
  // A name longer than the reader's block, NUL bytes, a lone carriage return, invalid UTF-8.
  const std::string long_name(3u << 20, 'n');
  const std::string odd_name("a\0b\rc\xff\xfe", 7);
  LoadedTables t;
  LoadTables(t, "1\t" + long_name + "\n2\t" + odd_name + "\n3\tlast", "", "");
  ASSERT_EQ(t.actors.Count(), 3u);
  EXPECT_EQ(t.actors.Find(1).name, long_name);
  EXPECT_EQ(t.actors.Find(2).name, odd_name);
  EXPECT_EQ(t.actors.Find(3).name, "last");
}

// A source that hands out at most three bytes a read, so that lines span many reads; and one
// whose size hint is far beyond what memory holds.
class TrickleSource final : public ByteSource {
 public:
  explicit TrickleSource(std::string_view bytes) : inner_(bytes) {}
  size_t Read(char* buffer, size_t capacity) override {
    return inner_.Read(buffer, std::min<size_t>(capacity, 3));
  }

 private:
  MemorySource inner_;
};

class HugeHintSource final : public ByteSource {
 public:
  explicit HugeHintSource(std::string_view bytes) : inner_(bytes) {}
  size_t Read(char* buffer, size_t capacity) override { return inner_.Read(buffer, capacity); }
  uint64_t SizeHint() const override { return std::numeric_limits<uint64_t>::max(); }

 private:
  MemorySource inner_;
};

// A line longer than the reader holds is reported like any unreadable line and skipped to its
// line feed; counting goes on after it. 8 bytes is the longest line here: "5\t123456" is kept.
TEST(LoadList, LinesLongerThanTheLimitAreReportedAndSkipped) {
  const std::string list = "1\tA\n" + ("2\t" + std::string(20, 'x')) + "\n3\tC\n" +
                           std::string(30, '7') + "\n\n5\t123456\n6\t1234567\n7\tD\n8\tlast" +
                           std::string(20, 'z');
  const auto load = [&](ByteSource& source) {
    LoadedTables t;
    Console console(&t.output);
    LoadList(source, t.actors, kActorsSuffix, &t.max_actor_id, console, 8);
    EXPECT_EQ(t.output,
              "Could not read the line 2 of Actors file\n"
              "Could not read the line 4 of Actors file\n"
              "Could not read the line 7 of Actors file\n"
              "Could not read the line 9 of Actors file\n");
    EXPECT_EQ(ToIds(t.actors.Ids()), (Ids{1, 3, 5, 7}));
    EXPECT_EQ(t.actors.Find(5).name, "123456");
    EXPECT_EQ(t.max_actor_id, 7);
  };
  MemorySource whole(list);
  load(whole);
  TrickleSource trickle(list);
  load(trickle);
}

TEST(LinkRelations, LinesLongerThanTheLimitAreReportedAndSkipped) {
  LoadedTables t;
  LoadTables(t, "20\tP\n", "10\tT\n", "");
  // Past the reader's block, so that the long line is skipped across several reads.
  const std::string relations = "10\t20\n10\t" + std::string(3u << 20, '0') + "20\n10\t20";
  MemorySource source(relations);
  Console console(&t.output);
  LinkRelations(source, t.actors, t.films, console, 1u << 20);
  EXPECT_EQ(t.output, "Could not read the line 2 of Releations file\n");
  EXPECT_EQ(ToIds(t.actors.Find(20).films), (Ids{10, 10}));
}

// Once the lists as ids are released, names and dense lists still read as before, and a list
// read as ids is refused rather than shown empty.
TEST(IdTable, ReleasedIdListsLeaveNamesAndDenseLists) {
  LoadedTables t;
  LoadTables(t, "20\tP\n30\tQ\n", "10\tT\n", "10\t20\n10\t30\n");
  const std::vector<DenseIndex> cast(t.films.DenseListAt(0).begin(), t.films.DenseListAt(0).end());
  t.actors.ReleaseIdLists();
  t.films.ReleaseIdLists();
  EXPECT_EQ(t.actors.NameOf(30), "Q");
  EXPECT_EQ(t.films.NameOf(10), "T");
  EXPECT_THROW(t.actors.NameOf(40), std::out_of_range);
  EXPECT_EQ(std::vector<DenseIndex>(t.films.DenseListAt(0).begin(), t.films.DenseListAt(0).end()),
            cast);
  EXPECT_EQ(cast, (std::vector<DenseIndex>{0, 1}));
  EXPECT_THROW(t.films.ListAt(0), std::logic_error);
  EXPECT_THROW(t.actors.Find(20), std::logic_error);
}

TEST(LoadList, AnUnreservableSizeHintIsIgnored) {
  HugeHintSource source("1\tA\n2\tB\n");
  LoadedTables t;
  Console console(&t.output);
  LoadList(source, t.actors, kActorsSuffix, &t.max_actor_id, console);
  EXPECT_EQ(t.output, "");
  EXPECT_EQ(ToIds(t.actors.Ids()), (Ids{1, 2}));
  EXPECT_EQ(t.actors.Find(2).name, "B");
}

// CR LF line ends are counted for the program's hint, while the lines are read by the same
// rules as ever: the carriage return stays part of each line, and the messages are unchanged.
TEST(Loaders, CountLinesEndingInACarriageReturn) {
  struct Case {
    std::string_view text;
    uint64_t crlf_lines;
    std::string_view messages;  // the same for an actor list and a relation list, but the suffix
  };
  const Case cases[] = {
      {"1\t2\n3\t4\n", 0, ""},        {"1\t2\r\n3\t4\r\n", 2, ""},
      {"1\t2\r\n\r\n3\t4\r", 3, "2"},  // a line holding only CR is malformed; the last has no LF
      {"1\t2\r3\n\n\n", 0, ""},        // a CR inside a line, and empty lines
      {"\r\n\r\n", 2, "1 2"},         {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string expected_actors, expected_relations;
    std::istringstream numbers{std::string(c.messages)};
    for (std::string n; numbers >> n;) {
      expected_actors += "Could not read the line " + n + " of Actors file\n";
      expected_relations += "Could not read the line " + n + " of Releations file\n";
    }
    LoadedTables t;
    Console console(&t.output);
    MemorySource actors(c.text);
    EXPECT_EQ(LoadList(actors, t.actors, kActorsSuffix, &t.max_actor_id, console).crlf_lines,
              c.crlf_lines)
        << c.text;
    EXPECT_EQ(t.output, expected_actors) << c.text;
    t.output.clear();
    MemorySource films("2\tT\n3\tU\n");
    LoadList(films, t.films, kFilmsSuffix, nullptr, console);
    MemorySource relations(c.text);
    EXPECT_EQ(LinkRelations(relations, t.actors, t.films, console).crlf_lines, c.crlf_lines)
        << c.text;
    EXPECT_EQ(t.output, expected_relations) << c.text;
  }
  // The names keep their carriage returns.
  LoadedTables t;
  LoadTables(t, "1\tP\r\n", "2\tT\r\n", "2\t1\r\n");
  EXPECT_EQ(t.actors.Find(1).name, "P\r");
  EXPECT_EQ(t.films.Find(2).name, "T\r");
  EXPECT_EQ(ToIds(t.actors.Find(1).films), (Ids{2}));
}

// The counts behind the program's hints on lists that do not look like its own: lines with a tab
// and lines that could not be read, among the non-empty ones.
TEST(Loaders, CountTheLinesTheHintsLookAt) {
  struct Case {
    std::string_view text;
    uint64_t lines, nonempty_lines, records, lines_with_tab, bad_lines;
  };
  const Case cases[] = {
      {"1\tA\n2\tB\n", 2, 2, 2, 2, 0},
      {"1,A\n2,B\n\n", 3, 2, 2, 0, 0},  // commas: read, but no tab
      {"nm1\tA\n\nnm2\tB\n3\tC", 4, 3, 1, 3, 2},
      {"", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LoadedTables t;
    Console console(&t.output);
    MemorySource source(c.text);
    const ListRead read = LoadList(source, t.actors, kActorsSuffix, &t.max_actor_id, console);
    EXPECT_EQ(read.lines, c.lines) << c.text;
    EXPECT_EQ(read.nonempty_lines, c.nonempty_lines) << c.text;
    EXPECT_EQ(read.records, c.records) << c.text;
    EXPECT_EQ(read.lines_with_tab, c.lines_with_tab) << c.text;
    EXPECT_EQ(read.bad_lines, c.bad_lines) << c.text;
    EXPECT_EQ(read.read_error, 0);
  }
}

// A source whose read fails (EIO) after its bytes, as a disk can in the middle of a file.
class FailingSource final : public ByteSource {
 public:
  explicit FailingSource(std::string_view bytes) : inner_(bytes) {}
  size_t Read(char* buffer, size_t capacity) override {
    const size_t got = inner_.Read(buffer, std::min<size_t>(capacity, 4));
    if (got == 0) error_ = EIO;
    return got;
  }
  int ReadError() const override { return error_; }

 private:
  MemorySource inner_;
  int error_ = 0;
};

// A read error ends the list where it came, as its end would (the part of a line before it is
// read as a line), and is told with the number of the last line read.
TEST(Loaders, AReadErrorEndsTheListAndIsTold) {
  LoadedTables t;
  Console console(&t.output);
  FailingSource actors("1\tA\n2\tB\n3\tC");
  const ListRead actor_read = LoadList(actors, t.actors, kActorsSuffix, &t.max_actor_id, console);
  EXPECT_EQ(actor_read.read_error, EIO);
  EXPECT_EQ(actor_read.lines, 3u);
  EXPECT_EQ(ToIds(t.actors.Ids()), (Ids{1, 2, 3}));
  MemorySource films("10\tT\n");
  LoadList(films, t.films, kFilmsSuffix, nullptr, console);
  FailingSource relations("10\t1\n10\t2\n10\t");
  const ListRead relation_read = LinkRelations(relations, t.actors, t.films, console);
  EXPECT_EQ(relation_read.read_error, EIO);
  EXPECT_EQ(relation_read.lines, 3u);
  EXPECT_EQ(ToIds(t.films.Find(10).actors), (Ids{1, 2}));
  EXPECT_EQ(t.output, "Could not read the line 3 of Releations file\n");
  // A real one: /proc/self/mem fails with EIO when read at address 0.
  FileSource memory("/proc/self/mem");
  char buffer[16];
  EXPECT_EQ(memory.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(memory.ReadError(), EIO);
}

// A file that cannot be read reads as empty, and says why: for the program's hint.
TEST(FileSource, SaysWhyItReadsAsEmpty) {
  char name[] = "/tmp/file-source-XXXXXX";
  const std::filesystem::path directory = ::mkdtemp(name);
  const std::filesystem::path file = directory / "list.txt";
  std::ofstream(file) << "1\tA\n";
  struct Case {
    std::filesystem::path path;
    int open_error;
    std::string_view bytes;
  };
  const Case cases[] = {
      {file, 0, "1\tA\n"},
      {directory / "missing.txt", ENOENT, ""},
      {directory, EISDIR, ""},
      {file / "below-a-file.txt", ENOTDIR, ""},
  };
  for (const Case& c : cases) {
    FileSource source(c.path.string());
    EXPECT_EQ(source.OpenError(), c.open_error) << c.path;
    char buffer[16];
    EXPECT_EQ(std::string_view(buffer, source.Read(buffer, sizeof buffer)), c.bytes) << c.path;
  }
  std::filesystem::remove_all(directory);
}

TEST(FindByName, MatchesExactBytesAndReturnsTheSmallestId) {
  LoadedTables t;
  LoadTables(t, "9\tAbc Def\n4\tAbc Def\n5\tAbc Def\r\n6\tabc def\n7\t\n-1\tSolo\n", "5\tT\n", "");
  EXPECT_EQ(t.actors.FindByName("Abc Def"), 4);
  EXPECT_EQ(t.actors.FindByName("Abc Def\r"), 5);
  EXPECT_EQ(t.actors.FindByName(""), 7);
  EXPECT_EQ(t.actors.FindByName("ABC DEF"), -1);
  EXPECT_EQ(t.actors.FindByName("Solo"), -1);  // found, and its id is -1
  EXPECT_EQ(t.films.FindByName("T"), 5);
  EXPECT_EQ(t.films.FindByName("Abc Def"), -1);
}

TEST(FindByName, ProcessWideSearchesOnEmptyTablesFindNothing) {
  EXPECT_EQ(FindActor(""), -1);
  EXPECT_EQ(FindFilm("Abc"), -1);
}

TEST(LinkRelations, AppendsInFileOrderAndKeepsRepeats) {
  LoadedTables t;
  LoadTables(t, "20\tP\n21\tQ\n7\tSeven\n", "10\tT\n11\tU\n7\tF7\n",
             "10\t20\n11\t20\n10\t21\n10\t20\n"
             "10\t20\t30\n"        // third column ignored
             "11\t\t21\n"          // second tab skipped as white space
             " 11\t 20\r\n"        // leading spaces and a final carriage return
             "7\n"                 // no tab: film 7 with actor 7
             "99\t20\n10\t99\n");  // unknown ids dropped silently
  EXPECT_EQ(t.output, "");
  EXPECT_EQ(ToIds(t.actors.Find(20).films), (Ids{10, 11, 10, 10, 11}));
  EXPECT_EQ(ToIds(t.actors.Find(21).films), (Ids{10, 11}));
  EXPECT_EQ(ToIds(t.films.Find(10).actors), (Ids{20, 21, 20, 20}));
  EXPECT_EQ(ToIds(t.films.Find(11).actors), (Ids{20, 21, 20}));
  EXPECT_EQ(ToIds(t.films.Find(7).actors), (Ids{7}));
  EXPECT_EQ(ToIds(t.actors.Find(7).films), (Ids{7}));
}

TEST(LinkRelations, ReportsBadLinesWithTheirLineNumbers) {
  LoadedTables t;
  LoadTables(t, "20\tP\n", "10\tT\n2147483647\tBig\n",
             "\n\n10\t\n\t20\n10\tx\n2147483647\t20\n2147483648\t20\n\r\n10\t20");
  EXPECT_EQ(t.output,
            "Could not read the line 3 of Releations file\n"
            "Could not read the line 4 of Releations file\n"
            "Could not read the line 5 of Releations file\n"
            "Could not read the line 7 of Releations file\n"
            "Could not read the line 8 of Releations file\n");
  EXPECT_EQ(ToIds(t.actors.Find(20).films), (Ids{2147483647, 10}));
}

TEST(LinkRelations, NoRelationsLeavesEveryListEmpty) {
  LoadedTables t;
  LoadTables(t, "1\tA\n", "1\tT\n", "");
  EXPECT_TRUE(t.actors.Find(1).films.empty());
  EXPECT_TRUE(t.films.Find(1).actors.empty());
}

// Whatever the ids, the index finds each at its position and nothing else. Two sets are crafted
// to collide: ids k * m^-1 mod 2^32, which a multiplicative hash with multiplier m sends to a few
// neighbouring slots, and ids that this index's own hash sends to one slot under a seed known in
// advance. The first must not defeat the seeded hash; the second makes it fall back to search.
TEST(IdIndex, FindsEveryIdAmongCraftedCollisions) {
  Ids multiplicative;
  Ids multiplicative_absent;
  for (uint32_t k = 1; k <= 20100; ++k) {
    (k <= 20000 ? multiplicative : multiplicative_absent)
        .push_back(static_cast<int32_t>(k * kInverse));
  }
  constexpr uint64_t kKnownSeed = 1;
  Ids same_home;
  Ids same_home_absent;
  {
    const Ids placeholder(200);
    const IdIndex probe(placeholder, kKnownSeed);
    for (int32_t id = 0; same_home.size() + same_home_absent.size() < 210; ++id) {
      if (probe.Home(id) == 0)
        (same_home.size() < 200 ? same_home : same_home_absent).push_back(id);
    }
  }
  Ids extremes = {std::numeric_limits<int32_t>::min(), -1, 0, 1,
                  std::numeric_limits<int32_t>::max()};
  struct Case {
    const char* name;
    Ids ids;
    Ids absent;
    std::optional<uint64_t> seed;  // nothing: a fresh random seed
    bool hashed;
  };
  const Case cases[] = {
      {"multiplicative collisions", multiplicative, multiplicative_absent, std::nullopt, true},
      {"one home under a known seed", same_home, same_home_absent, kKnownSeed, false},
      {"extremes", extremes, {-2, 2, std::numeric_limits<int32_t>::min() + 1}, std::nullopt, true},
      {"empty", {}, {0, 7}, std::nullopt, true},
  };
  for (Case c : cases) {
    std::sort(c.ids.begin(), c.ids.end());
    const IdIndex index = c.seed ? IdIndex(c.ids, *c.seed) : IdIndex(c.ids);
    EXPECT_EQ(index.Hashed(), c.hashed) << c.name;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      index.Prefetch(c.ids[i]);
      EXPECT_EQ(index.Find(c.ids[i]), std::optional<DenseIndex>(i)) << c.name << ": " << c.ids[i];
    }
    for (const int32_t id : c.absent) {
      EXPECT_EQ(index.Find(id), std::nullopt) << c.name << ": " << id;
    }
  }
}

TEST(LinkRelations, LinksIdsCraftedToCollide) {
  // Multiples of the inverse of a common hash multiplier, as actor and as film ids.
  std::string actor_list, film_list, relation_list;
  std::vector<int32_t> ids;
  for (uint32_t k = 1; k <= 3000; ++k) ids.push_back(static_cast<int32_t>(k * kInverse));
  for (const int32_t id : ids) {
    actor_list += std::to_string(id) + "\tA\n";
    film_list += std::to_string(id) + "\tF\n";
  }
  // Actor i plays in film i and, but for the last, in film i + 1.
  for (size_t i = 0; i < ids.size(); ++i) {
    relation_list += std::to_string(ids[i]) + '\t' + std::to_string(ids[i]) + '\n';
    if (i + 1 < ids.size()) {
      relation_list += std::to_string(ids[i + 1]) + '\t' + std::to_string(ids[i]) + '\n';
    }
  }
  LoadedTables t;
  LoadTables(t, actor_list, film_list, relation_list);
  EXPECT_EQ(t.output, "");
  ASSERT_EQ(t.actors.Count(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const Ids films = i + 1 < ids.size() ? Ids{ids[i], ids[i + 1]} : Ids{ids[i]};
    const Ids actors = i > 0 ? Ids{ids[i - 1], ids[i]} : Ids{ids[i]};
    ASSERT_EQ(ToIds(t.actors.Find(ids[i]).films), films) << i;
    ASSERT_EQ(ToIds(t.films.Find(ids[i]).actors), actors) << i;
  }
}

}  // namespace
