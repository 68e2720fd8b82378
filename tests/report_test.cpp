// Tests of actor-report, run as a process on the run directory in fixtures/report/, whose result
// files the program wrote from its lists (then one line was broken and one actor left out of
// each list): every ranked actor with its id, value and shared rank, markup and invalid bytes in
// names made safe, the data set, the distances and exact values from the lists, the films, a page
// that needs nothing from outside, the command it gives to run the program, and the failures.
// Small lists written by the tests show ranks by exact value and counts of one in the singular.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

using tool_test::ReadFile;
using tool_test::RunTool;
using tool_test::TempDir;
using tool_test::WriteFile;
namespace fs = std::filesystem;

struct Ranked {
  int rank;
  std::string html_name;  // the name as it must read in the page
  int id;
  std::string value;
};

const std::string kBold = "Al &lt;b&gt;Bold&lt;/b&gt; &amp; Co";
const std::string kQuote = "Bea &quot;Quote&quot; O&#39;Hara";
const std::string kTab = "Tab\tIn Name";  // split at first and last tab
const std::string kBadBytes = "Bad \xEF\xBF\xBD Byte \xEF\xBF\xBD Ctl";  // 0xFF and 0x01 replaced
const std::string kLong = "A Very Long Name That Goes On And On Beyond Any Label Width";

// Equal values share a rank; two actors are called "Six".
const std::vector<Ranked> kCloseness = {
    {1, kBadBytes, 4, "0.324675"}, {2, kBold, 1, "0.310559"},
    {2, "Nine", 9, "0.310559"},    {4, kQuote, 2, "0.26455"},
    {5, "Ten", 10, "0.246305"},    {5, kTab, 3, "0.246305"},
    {7, "Six", 6, "0.204082"},     {7, kLong, 5, "0.204082"},
    {7, "Eleven", 11, "0.204082"}, {10, "Six", 13, "0.142857"},
    {10, "Seven", 7, "0.142857"},  {10, "Only Closeness", 8, "0.142857"},
    {13, "Alone", 14, "0"}};
const std::vector<Ranked> kHarmonic = {{1, kQuote, 2, "5.73333"},
                                       {2, kBold, 1, "5.66667"},
                                       {2, "Nine", 9, "5.66667"},
                                       {4, kBadBytes, 4, "5.33333"},
                                       {5, "Ten", 10, "4.73333"},
                                       {5, kTab, 3, "4.73333"},
                                       {7, "Only Harmonic", 12, "4.31667"},
                                       {7, "Six", 6, "4.31667"},
                                       {7, kLong, 5, "4.31667"},
                                       {7, "Eleven", 11, "4.31667"},
                                       {11, "Six", 13, "2"},
                                       {11, "Seven", 7, "2"},
                                       {13, "Alone", 14, "0"}};

bool Contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// A copy of the fixture tree, so that the report is written outside the sources.
fs::path CopyFixture(const TempDir& work) {
  fs::copy(FIXTURE_DIR, work.path() / "repo", fs::copy_options::recursive);
  return work.path() / "repo" / "run";
}

fs::file_time_type At(std::chrono::sys_days day, std::chrono::minutes time) {
  const std::chrono::sys_seconds seconds = day + time;
  return std::chrono::file_clock::from_sys(seconds);
}

// The lists of the copy written on 2024-03-01, its result files on 2024-03-05 at 14:07 UTC.
void SetTimes(const fs::path& run_dir) {
  using namespace std::chrono;
  for (const auto& entry : fs::recursive_directory_iterator(run_dir.parent_path())) {
    if (!entry.is_regular_file()) continue;
    const bool result = entry.path().parent_path().filename() == "visualization";
    fs::last_write_time(entry.path(),
                        result ? At(2024y / 3 / 5, 14h + 7min) : At(2024y / 3 / 1, 9h + 0min));
  }
}

// A run directory ROOT/run beside ROOT/data, with the three input lists and the two result files.
fs::path WriteRun(const fs::path& root, const std::string& actors, const std::string& films,
                  const std::string& relations, const std::string& closeness,
                  const std::string& harmonic) {
  WriteFile(root / "data" / "data_actor_graph" / "Attori.txt", actors);
  WriteFile(root / "data" / "data_actor_graph" / "FilmFiltrati.txt", films);
  WriteFile(root / "run" / "data" / "Relazioni.txt", relations);
  WriteFile(root / "run" / "visualization" / "top_actors_c.txt", closeness);
  WriteFile(root / "run" / "visualization" / "top_actors_h.txt", harmonic);
  return root / "run";
}

const std::string kNum = "</td><td class=\"num\">";

// The start of a row of a top table, up to the cell after the value as in the result file.
std::string RowStart(int rank, const std::string& name, int id, const std::string& value) {
  return "<tr><td class=\"num\">" + std::to_string(rank) + "</td><td>" + name +
         "</td><td class=\"num id\">" + std::to_string(id) + kNum + value + kNum;
}

std::string ReportOn(const fs::path& run_dir, const TempDir& work) {
  const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  return ReadFile(run_dir / "visualization" / "report.html");
}

TEST(ActorReport, ShowsEveryRankedActorWithItsIdValueAndRankSafely) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::string page = ReadFile(run_dir / "visualization" / "report.html");

  // One dot per actor of each list, its tooltip naming shared rank, full name, id and value as
  // in the file; the id is printed beside the name.
  for (const auto* list : {&kCloseness, &kHarmonic}) {
    for (const Ranked& r : *list) {
      const std::string id = std::to_string(r.id);
      const std::string row = "<g><title>" + std::to_string(r.rank) + ". " + r.html_name + " (id " +
                              id + "): " + r.value + "</title>" +
                              "<text class=\"rank\" x=\"24\" y=";
      EXPECT_TRUE(Contains(page, row)) << row;
      EXPECT_TRUE(Contains(page, "text-anchor=\"end\">" + std::to_string(r.rank) +
                                     "</text><text class=\"id\" x=\"82\" "))
          << r.rank;
      EXPECT_TRUE(Contains(page, "text-anchor=\"end\">" + id + "</text><text class=\"name\""))
          << id;
      EXPECT_TRUE(Contains(page, "\">" + r.value + "</text></g>")) << r.value;
    }
  }
  // Long names are shortened in the chart labels, by characters.
  EXPECT_TRUE(Contains(page, ">A Very Long Name That Go\xE2\x80\xA6</text>"));
  // Nothing of the names' markup, stray bytes or control characters gets through.
  EXPECT_FALSE(Contains(page, "<b>"));
  EXPECT_FALSE(Contains(page, "\xFF"));
  EXPECT_FALSE(Contains(page, "\x01"));
  EXPECT_FALSE(Contains(page, "\"Quote\""));
  // The line without tabs is reported with its place and left out.
  EXPECT_TRUE(Contains(result.errors, "top_actors_c.txt:7: not an \"id TAB name TAB value\" line"))
      << result.errors;
  // Self-contained: no script, no link to anything, no external resource.
  for (const char* outside : {"<script", "http:", "https:", "src=", "href=", "@import", "url("}) {
    EXPECT_FALSE(Contains(page, outside)) << outside;
  }
}

TEST(ActorReport, TellsTheDataSetAndTheRunsDate) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  SetTimes(run_dir);
  const std::string page = ReportOn(run_dir, work);
  const std::string repo = (work.path() / "repo").string();
  // Actor -3 is listed (never ranked) and actor 14 plays in no film; relations to the unlisted
  // film 999 and actor 99 do not count, the repeated one does; the line "x" is unreadable.
  for (const auto& [label, value] : std::vector<std::pair<std::string, std::string>>{
           {"Actors", "15"},
           {"Films", "7"},
           {"Relations",
            "20 (film and actor pairs, repeats included); 2 more name a film or an "
            "actor that is not listed and do not count"},
           {"Connected components", "3, 1 of them a single actor without co-actors"},
           {"Largest component", "11 actors (73.3%)"},
           {"Actor list", repo + "/data/data_actor_graph/Attori.txt"},
           {"Film list", repo + "/data/data_actor_graph/FilmFiltrati.txt"},
           {"Relation list", repo + "/run/data/Relazioni.txt"},
           {"Result files", repo + "/run/visualization (top_actors_c.txt, top_actors_h.txt)"},
           {"Run",
            "results written 2024-03-05 14:07 UTC (the time the result files were last "
            "modified)"},
       }) {
    const std::string row = "<tr><th>" + label + "</th><td>" + value + "</td></tr>";
    EXPECT_TRUE(Contains(page, row)) << row;
  }
  EXPECT_TRUE(Contains(page, "1 line of the lists could not be read"));
  EXPECT_FALSE(Contains(page, "has changed since the result files were written"));

  // A list changed after the run: the figures from the lists may not be the run's.
  fs::last_write_time(run_dir / "data" / "Relazioni.txt", fs::file_time_type::clock::now());
  EXPECT_TRUE(Contains(ReportOn(run_dir, work),
                       "An input list has changed since the result files were written"));
}

TEST(ActorReport, TopTenTablesReadTheValuesFromTheLists) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  const std::string page = ReportOn(run_dir, work);
  // Closeness: exact value, average distance, others reached, distinct films, harmonic rank.
  // Actor 1 reaches 2, 3, 4 at 1, then 5, 6, 9 at 2, 10 and -3 at 3, 11 and 12 at 4 (through -3,
  // which is never ranked): 10 others at 23 films in all, of the 14 others; its repeated
  // relation and the one to the unlisted film 999 leave it 2 films.
  for (const std::string& row : {
           RowStart(2, kBold, 1, "0.310559") + "0.3105590062" + kNum + "2.3000" + kNum +
               "10 (71.4%)" + kNum + "2" + kNum + "2</td></tr>",
           RowStart(1, kBadBytes, 4, "0.324675") + "0.3246753247" + kNum + "2.2000" + kNum +
               "10 (71.4%)" + kNum + "2" + kNum + "4</td></tr>",
           RowStart(7, "Six", 6, "0.204082") + "0.2040816327" + kNum + "3.5000" + kNum +
               "10 (71.4%)" + kNum + "1" + kNum + "7</td></tr>",
           // Tied at the 10th place: all three are shown.
           RowStart(10, "Six", 13, "0.142857") + "0.1428571429" + kNum + "1.0000" + kNum +
               "2 (14.3%)" + kNum + "1" + kNum + "11</td></tr>",
           RowStart(10, "Only Closeness", 8, "0.142857") + "0.1428571429" + kNum + "1.0000" + kNum +
               "2 (14.3%)" + kNum + "1" + kNum + "not ranked</td></tr>",
       }) {
    EXPECT_TRUE(Contains(page, row)) << row;
  }
  // Harmonic: exact value and the actors at distance 1, 2, 3, ...
  const std::string dot = " &#183; ";
  for (const std::string& row : {
           RowStart(2, kBold, 1, "5.66667") + "5.666666667" + kNum + "3" + dot + "3" + dot + "2" +
               dot + "2" + kNum + "2" + kNum + "2</td></tr>",
           RowStart(1, kQuote, 2, "5.73333") + "5.733333333" + kNum + "4" + dot + "1" + dot + "1" +
               dot + "2" + dot + "2" + kNum + "2" + kNum + "4</td></tr>",
           RowStart(7, "Only Harmonic", 12, "4.31667") + "4.316666667" + kNum + "2" + dot + "2" +
               dot + "1" + dot + "1" + dot + "2" + dot + "2" + kNum + "1" + kNum +
               "not ranked</td></tr>",
       }) {
    EXPECT_TRUE(Contains(page, row)) << row;
  }
  // Past the 10th place (with its ties) nobody is in the tables.
  EXPECT_FALSE(Contains(page, RowStart(13, "Alone", 14, "0")));
  // Every exact value rounds to the value in the file.
  EXPECT_FALSE(Contains(page, "&#8800;"));
}

TEST(ActorReport, ListsTheFilmsOfTheTopActors) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  const std::string page = ReportOn(run_dir, work);
  for (const std::string& block : std::vector<std::string>{
           "<h3>" + kBold +
               "</h3> <span class=\"id\">id 1</span> &#8212; closeness rank 2, "
               "harmonic rank 2, 2 films</summary>\n<p class=\"films\">First Film (1990) &#183; "
               "Second Film (1991)</p>",
           // By the year that ends the title, titles without one last.
           "<h3>" + kBadBytes +
               "</h3> <span class=\"id\">id 4</span> &#8212; closeness rank 1, "
               "harmonic rank 4, 2 films</summary>\n<p class=\"films\">Second Film (1991) &#183; "
               "Fifth Film (2001)</p>",
           "<h3>" + kQuote +
               "</h3> <span class=\"id\">id 2</span> &#8212; closeness rank 4, "
               "harmonic rank 1, 2 films</summary>\n<p class=\"films\">First Film (1990) &#183; "
               "Third Film</p>",
           "<h3>Six</h3> <span class=\"id\">id 13</span> &#8212; closeness rank 10, harmonic "
           "rank 11, 1 film</summary>\n<p class=\"films\">Fourth Film</p>",
           "<h3>Only Harmonic</h3> <span class=\"id\">id 12</span> &#8212; harmonic rank 7, 1 "
           "film</summary>\n<p class=\"films\">Seventh Film (1988)</p>",
       }) {
    EXPECT_TRUE(Contains(page, block)) << block;
  }
  EXPECT_FALSE(Contains(page, "<h3>Alone</h3>"));  // 13th in both lists
}

TEST(ActorReport, MarksExactValuesThatDisagreeWithTheFileAndSumsUpFarDistances) {
  // A path of 12 actors, 1 - 2 - ... - 12, one film for each pair of neighbours; the result
  // files give actor 1 a value that is not its own.
  TempDir work;
  std::string actors, films, relations;
  for (int i = 1; i <= 12; ++i) actors += std::to_string(i) + "\tA" + std::to_string(i) + "\n";
  for (int i = 1; i < 12; ++i) {
    films += std::to_string(i) + "\tFilm " + std::to_string(i) + "\n";
    relations += std::to_string(i) + "\t" + std::to_string(i) + "\n";
    relations += std::to_string(i) + "\t" + std::to_string(i + 1) + "\n";
  }
  const fs::path run_dir =
      WriteRun(work.path() / "path", actors, films, relations, "1\tA1\t0.5\n", "1\tA1\t3.01988\n");
  const std::string page = ReportOn(run_dir, work);
  // Closeness 11^2 / (11 * 66) = 1/6, not 0.5; harmonic 1 + 1/2 + ... + 1/11 = 3.01988.
  EXPECT_TRUE(Contains(page,
                       "<td class=\"num differs\" title=\"the result file has 0.5\">"
                       "0.1666666667 &#8800;</td>"));
  EXPECT_TRUE(Contains(page, "<td class=\"num\">3.019877345</td>"));
  EXPECT_TRUE(Contains(page,
                       "<td class=\"num\">1 &#183; 1 &#183; 1 &#183; 1 &#183; 1 &#183; 1 "
                       "&#183; +5 at 7 to 11</td>"));
  EXPECT_TRUE(Contains(page, "<td class=\"num\">6.0000</td>"));  // average distance 66 / 11
}

TEST(ActorReport, RanksByExactValuesWhereThePrintedValuesTie) {
  // 200 actors "A<id>", each film its own list of actors; actors 125 to 200 play in none.
  // Closeness: actor 1 has 6 co-actors, one of whom plays with 53 more; actor 2 has 17, one of
  // whom plays with 35 more. 59^2 / (199 * 112) = 0.15618270 and 52^2 / (199 * 87) = 0.15618321
  // both print as 0.156183, and the file lists the lower one first: actor 2 ranks first.
  // Harmonic: actor 3 has one actor at each distance 1 to 3 and two at 4, actor 4 one at 1, two
  // at 2 and one at 3: 1 + 1/2 + 1/3 + 2/4 = 1 + 2/2 + 1/3 = 7/3 exactly, though the two sums
  // differ in their last bit in double precision: they share the rank. The result files hold
  // just these four actors, with the values the program prints for them.
  std::vector<std::vector<int>> casts = {{3, 116}, {116, 117},      {117, 118}, {118, 119, 120},
                                         {4, 121}, {121, 122, 123}, {122, 124}};
  auto cast = [&](std::vector<int> actors, int first, int last) {
    for (int id = first; id <= last; ++id) actors.push_back(id);
    casts.push_back(actors);
  };
  cast({1, 10}, 5, 9);
  cast({10}, 11, 63);
  cast({2, 80}, 64, 79);
  cast({80}, 81, 115);
  std::string actors, films, relations;
  for (int id = 1; id <= 200; ++id)
    actors += std::to_string(id) + "\tA" + std::to_string(id) + "\n";
  for (std::size_t film = 0; film < casts.size(); ++film) {
    films += std::to_string(film) + "\tFilm " + std::to_string(film) + "\n";
    for (const int id : casts[film])
      relations += std::to_string(film) + "\t" + std::to_string(id) + "\n";
  }
  TempDir work;
  const std::string page =
      ReportOn(WriteRun(work.path(), actors, films, relations, "1\tA1\t0.156183\n2\tA2\t0.156183\n",
                        "3\tA3\t2.33333\n4\tA4\t2.33333\n"),
               work);
  // The rows in the order of their ranks, each with its exact value.
  const std::string rows[] = {RowStart(1, "A2", 2, "0.156183") + "0.1561832149",
                              RowStart(2, "A1", 1, "0.156183") + "0.1561826992",
                              RowStart(1, "A3", 3, "2.33333") + "2.333333333",
                              RowStart(1, "A4", 4, "2.33333") + "2.333333333"};
  std::size_t before = 0;
  for (const std::string& row : rows) {
    const std::size_t at = page.find(row);
    EXPECT_NE(at, std::string::npos) << row;
    EXPECT_LT(before, at) << row;
    before = at;
  }
  // The dot plots show the same ranks.
  for (const char* dot :
       {"<g><title>1. A2 (id 2): 0.156183</title>", "<g><title>2. A1 (id 1): 0.156183</title>",
        "<g><title>1. A3 (id 3): 2.33333</title>", "<g><title>1. A4 (id 4): 2.33333</title>"}) {
    EXPECT_TRUE(Contains(page, dot)) << dot;
  }
  EXPECT_TRUE(Contains(page, "Ranks follow the exact values"));
}

TEST(ActorReport, SaysOneInTheSingular) {
  // Two actors, neither with a co-actor; one relation names the unlisted actor 99.
  TempDir work;
  const std::string page = ReportOn(WriteRun(work.path(), "1\tSolo\n2\tNobody\n", "1\tFilm\n",
                                             "1\t1\n1\t99\n", "1\tSolo\t0\n", "1\tSolo\t0\n"),
                                    work);
  for (const auto& [label, value] : std::vector<std::pair<std::string, std::string>>{
           {"Relations",
            "1 (film and actor pairs, repeats included); 1 more names a film or an actor that is "
            "not listed and does not count"},
           {"Connected components", "2, 2 of them a single actor without co-actors"},
           {"Largest component", "1 actor (50.0%)"},
       }) {
    const std::string row = "<tr><th>" + label + "</th><td>" + value + "</td></tr>";
    EXPECT_TRUE(Contains(page, row)) << row;
  }
  EXPECT_TRUE(Contains(page,
                       "1 actor ranked by closeness centrality, 1 by harmonic centrality, 1 in "
                       "both lists."));
  EXPECT_TRUE(Contains(page, "harmonic rank 1, 1 film</summary>"));
}

// Standard error with its lines joined by spaces, runs of spaces made one: the hints' sentences as
// if they were not wrapped. Checks on the way that every line of the hint after the error line
// fits 80 columns, but the command to type (indented), which is not wrapped.
std::string Unwrapped(const std::string& errors) {
  std::string joined;
  std::istringstream lines(errors);
  bool hint = false;
  for (std::string line; std::getline(lines, line);) {
    if (hint && !line.starts_with("  ")) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    hint |= line.starts_with("actor-report: error: ");
    for (const char c : line + " ") {
      if (c != ' ' || !joined.ends_with(' ')) joined += c;
    }
  }
  return joined;
}

// Runs the report on a copy of the fixture without the file `missing` (relative to the run dir).
tool_test::RunResult RunWithout(const TempDir& work, const fs::path& missing) {
  const fs::path run_dir = CopyFixture(work);
  fs::remove(run_dir / missing);
  return RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
}

TEST(ActorReport, MissingFiles) {
  {
    SCOPED_TRACE("a result file missing: error naming where it looked, no page");
    TempDir work;
    const auto result = RunWithout(work, "visualization/top_actors_h.txt");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.errors, "top_actors_h.txt: No such file or directory"))
        << result.errors;
    // The program, beside this tool's folder, named by its absolute path from elsewhere.
    const fs::path run_dir = work.path() / "repo" / "run";
    const fs::path program =
        fs::canonical(ACTOR_REPORT_EXE).parent_path().parent_path() / "actor-centrality";
    EXPECT_TRUE(
        Contains(Unwrapped(result.errors), "Run the program first in " + run_dir.string() +
                                               ", so that it writes its result files into " +
                                               (run_dir / "visualization").string() + ": cd " +
                                               run_dir.string() + " && " + program.string() + " "))
        << result.errors;
    EXPECT_TRUE(
        Contains(result.errors, ":\n  cd " + run_dir.string() + " && " + program.string() + "\n"))
        << result.errors;
    EXPECT_FALSE(fs::exists(work.path() / "repo" / "run" / "visualization" / "report.html"));
  }
  {
    SCOPED_TRACE("an input list missing: the page without what comes from the lists");
    TempDir work;
    const auto result = RunWithout(work, "data/Relazioni.txt");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(Contains(result.errors, "Relazioni.txt: no such file or directory"))
        << result.errors;
    const std::string page =
        ReadFile(work.path() / "repo" / "run" / "visualization" / "report.html");
    EXPECT_TRUE(Contains(page, "The input lists could not be read ("));
    EXPECT_TRUE(Contains(page,
                         "<td>Six</td><td class=\"num id\">6</td><td class=\"num\">"
                         "0.204082</td><td class=\"num\">&mdash;"));
    EXPECT_FALSE(Contains(page, "<tr><th>Actors</th>"));
    EXPECT_FALSE(Contains(page, "Films of the top actors"));
  }
}

TEST(ActorReport, GivesTheCommandThatRunsTheProgramInTheRunDirectory) {
  // A copy of the tool in a build folder of its own, so that where the program lies is known:
  // TREE/b/tools/actor-report and TREE/b/actor-centrality.
  TempDir work;
  const fs::path tree = fs::canonical(work.path());
  const fs::path tool = tree / "b" / "tools" / "actor-report";
  fs::create_directories(tool.parent_path());
  fs::copy_file(ACTOR_REPORT_EXE, tool);
  WriteFile(tree / "b" / "actor-centrality", "");
  WriteFile(tree / "Makefile", "");
  const std::string far = (tree / "far" / "away" / "run").string();
  struct Case {
    std::string run_dir;  // as given, from TREE
    bool has_visualization;
    std::string command;
    std::string make;  // the hint to use make, or "" when there is none
  };
  for (const Case& c : std::vector<Case>{
           {"run", true, "cd run && ../b/actor-centrality", "or: make run BUILD=b\n"},
           {"run", false, "mkdir -p run/visualization && cd run && ../b/actor-centrality",
            "or: make run BUILD=b\n"},
           {"my run", true, "cd 'my run' && ../b/actor-centrality", ""},
           {"b", true, "cd b && ./actor-centrality", ""},
           {far, true, "cd " + far + " && " + (tree / "b" / "actor-centrality").string(), ""},
       }) {
    SCOPED_TRACE(c.command);
    fs::remove_all(tree / c.run_dir / "visualization");
    fs::create_directories(tree / c.run_dir);
    if (c.has_visualization) fs::create_directories(tree / c.run_dir / "visualization");
    const auto result = RunTool(tool, {"--run-dir", c.run_dir}, tree);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.errors, "\n  " + c.command + "\n")) << result.errors;
    EXPECT_EQ(Contains(result.errors, "make run"), !c.make.empty()) << result.errors;
    if (!c.make.empty()) {
      EXPECT_TRUE(Contains(result.errors, c.make)) << result.errors;
    }
    EXPECT_FALSE(Contains(result.errors, "not built yet")) << result.errors;
  }
  fs::remove(tree / "b" / "actor-centrality");
  const auto result = RunTool(tool, {"--run-dir", "run"}, tree);
  EXPECT_TRUE(Contains(Unwrapped(result.errors), "(the program is not built yet: " +
                                                     (tree / "b" / "actor-centrality").string() +
                                                     " is missing)"))
      << result.errors;
}

TEST(ActorReport, ReadsCrLfFilesLikeLfFiles) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  SetTimes(run_dir);
  ASSERT_EQ(RunTool(ACTOR_REPORT_EXE, {"--run-dir=" + run_dir.string()}, work.path()).exit_code, 0);
  const fs::path page = run_dir / "visualization" / "report.html";
  const std::string lf_page = ReadFile(page);
  fs::remove(page);
  for (const auto& entry : fs::recursive_directory_iterator(work.path() / "repo")) {
    if (!entry.is_regular_file()) continue;
    std::string text = ReadFile(entry.path());
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
      text.insert(at, "\r");
    }
    WriteFile(entry.path(), text);
  }
  SetTimes(run_dir);
  const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(ReadFile(page), lf_page);
}

// Lists beside the journal of an import stopped while it replaced them may mix two imports: no
// page, and the command that puts the previous lists back.
TEST(ActorReport, RefusesListsThatAnImportWasStoppedReplacing) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  WriteFile(run_dir / ".." / "data" / "data_actor_graph" / ".imdb-import.journal", "replacing 1\n");
  const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.errors,
                       "actor-report: error: the lists may mix two imports: an "
                       "import into " +
                           (work.path() / "repo/data/data_actor_graph").string() +
                           " was stopped while it replaced them"))
      << result.errors;
  EXPECT_TRUE(Contains(result.errors, "imdb-import --recover --run-dir " + run_dir.string() + "\n"))
      << result.errors;
  EXPECT_FALSE(fs::exists(run_dir / "visualization" / "report.html"));
}

TEST(ActorReport, RefusesAnEmptyReportAndBadArguments) {
  {
    SCOPED_TRACE("result files without a ranked actor");
    TempDir work;
    const fs::path run_dir = CopyFixture(work);
    WriteFile(run_dir / "visualization" / "top_actors_c.txt", "");
    WriteFile(run_dir / "visualization" / "top_actors_h.txt", "not a result line\n");
    const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(
        Contains(result.errors,
                 "no ranked actor in " + (run_dir / "visualization" / "top_actors_c.txt").string()))
        << result.errors;
    EXPECT_TRUE(Contains(result.errors, "Run the program first in ")) << result.errors;
    EXPECT_FALSE(fs::exists(run_dir / "visualization" / "report.html"));
  }
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--run-dir"}, "--run-dir needs a value"},
           {{"--run-dir="}, "--run-dir needs a non-empty value"},
           {{"--colour", "x"}, "unknown option --colour"},
       }) {
    SCOPED_TRACE(message);
    TempDir work;
    const auto result = RunTool(ACTOR_REPORT_EXE, args, work.path());
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors,
              "actor-report: " + message + "\nTry 'actor-report --help' for more information.\n");
  }
}

TEST(ActorReport, HelpFitsIn80Columns) {
  TempDir work;
  std::string help;
  EXPECT_EQ(RunTool(ACTOR_REPORT_EXE, {"--help"}, work.path(), &help).exit_code, 0);
  EXPECT_TRUE(help.starts_with("Usage: actor-report [--run-dir DIR]\n")) << help;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
