// Structural tests of actor-report on the run directory in fixtures/report/: every ranked actor
// with its value, markup and invalid bytes in names made safe, the film and co-actor counts, a
// page that needs nothing from outside, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

using tool_test::ReadFile;
using tool_test::RunTool;
using tool_test::TempDir;
namespace fs = std::filesystem;

struct Ranked {
  int rank;
  std::string html_name;  // the name as it must read in the page
  std::string value;
};

const std::string kBold = "Al &lt;b&gt;Bold&lt;/b&gt; &amp; Co";
const std::string kQuote = "Bea &quot;Quote&quot; O&#39;Hara";
const std::string kTab = "Tab\tIn Name";  // split at first and last tab
const std::string kBadBytes = "Bad \xEF\xBF\xBD Byte \xEF\xBF\xBD Ctl";  // 0xFF and 0x01 replaced
const std::string kLong = "A Very Long Name That Goes On And On Beyond Any Label Width";

const std::vector<Ranked> kCloseness = {
    {1, kBold, "0.75"}, {2, kQuote, "0.6"},  {3, kTab, "0.5"},     {4, kBadBytes, "0.45"},
    {5, kLong, "0.4"},  {6, "Six", "0.35"},  {7, "Seven", "0.3"},  {8, "Only Closeness", "0.25"},
    {9, "Nine", "0.2"}, {10, "Ten", "0.15"}, {11, "Eleven", "0.1"}};
const std::vector<Ranked> kHarmonic = {
    {1, kQuote, "12.5"}, {2, kBold, "11"},   {3, kTab, "9.25"},      {4, "Only Harmonic", "8"},
    {5, kBadBytes, "7"}, {6, kLong, "6"},    {7, "Six", "5"},        {8, "Seven", "4"},
    {9, "Nine", "3"},    {10, "Ten", "2.5"}, {11, "Eleven", "1e-05"}};

bool Contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// A copy of the fixture tree, so that the report is written outside the sources.
fs::path CopyFixture(const TempDir& work) {
  fs::copy(FIXTURE_DIR, work.path() / "repo", fs::copy_options::recursive);
  return work.path() / "repo" / "run";
}

TEST(ActorReport, ShowsEveryRankedActorWithItsValueSafely) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::string page = ReadFile(run_dir / "visualization" / "report.html");

  // One bar per actor of each list, its tooltip naming rank, full name and value as in the file.
  for (const auto* list : {&kCloseness, &kHarmonic}) {
    for (const Ranked& r : *list) {
      const std::string row =
          "<g><title>" + std::to_string(r.rank) + ". " + r.html_name + ": " + r.value + "</title>";
      EXPECT_TRUE(Contains(page, row)) << row;
      EXPECT_TRUE(Contains(page, "\">" + r.value + "</text></g>")) << r.value;
    }
  }
  // Long names are shortened in the bar labels, by characters.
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

TEST(ActorReport, TopTenTablesCountFilmsAndCoActors) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
  ASSERT_EQ(RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path()).exit_code, 0);
  const std::string page = ReadFile(run_dir / "visualization" / "report.html");
  // Relations to unlisted films (999) or actors (99) do not count; a repeated relation is one film.
  const std::string num = "</td><td class=\"num\">";
  for (const std::string& row : {
           "<td>" + kBold + num + "0.75" + num + "2" + num + "3" + num + "2</td></tr>",
           "<td>" + kQuote + num + "0.6" + num + "2" + num + "4" + num + "1</td></tr>",
           "<td>Seven" + num + "0.3" + num + "1" + num + "0" + num + "8</td></tr>",
           "<td>Only Closeness" + num + "0.25" + num + "0" + num + "0" + num + "not ranked</td>",
           "<td>Only Harmonic" + num + "8" + num + "0" + num + "0" + num + "not ranked</td>",
       }) {
    EXPECT_TRUE(Contains(page, row)) << row;
  }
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
    EXPECT_TRUE(Contains(result.errors,
                         "Run the program first in " + (work.path() / "repo" / "run").string()))
        << result.errors;
    EXPECT_FALSE(fs::exists(work.path() / "repo" / "run" / "visualization" / "report.html"));
  }
  {
    SCOPED_TRACE("an input list missing: the page without counts");
    TempDir work;
    const auto result = RunWithout(work, "data/Relazioni.txt");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(Contains(result.errors, "Relazioni.txt")) << result.errors;
    const std::string page =
        ReadFile(work.path() / "repo" / "run" / "visualization" / "report.html");
    EXPECT_TRUE(Contains(page, "<td>Six</td><td class=\"num\">0.35</td><td class=\"num\">&mdash;"));
  }
}

TEST(ActorReport, ReadsCrLfFilesLikeLfFiles) {
  TempDir work;
  const fs::path run_dir = CopyFixture(work);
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
    tool_test::WriteFile(entry.path(), text);
  }
  const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(ReadFile(page), lf_page);
}

TEST(ActorReport, RefusesAnEmptyReportAndBadArguments) {
  {
    SCOPED_TRACE("result files without a ranked actor");
    TempDir work;
    const fs::path run_dir = CopyFixture(work);
    tool_test::WriteFile(run_dir / "visualization" / "top_actors_c.txt", "");
    tool_test::WriteFile(run_dir / "visualization" / "top_actors_h.txt", "not a result line\n");
    const auto result = RunTool(ACTOR_REPORT_EXE, {"--run-dir", run_dir}, work.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(
        Contains(result.errors,
                 "no ranked actor in " + (run_dir / "visualization" / "top_actors_c.txt").string()))
        << result.errors;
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

}  // namespace
