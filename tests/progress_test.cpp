// Tests of the progress bar's parts, called in-process: the time-left estimate on synthetic runs
// (steady, speeding up, in bursts, stalling), the bar line fitted to a terminal's width, and text
// wrapped by its width.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "progress_bar.h"
#include "time_left.h"

namespace {

struct SyntheticRun {
  const char* name;
  double total;
  std::function<double(double)> done_at;  // items done after so many seconds
  double duration;                        // when done_at reaches the total
  double shown_by;                        // the estimate must be shown from this time on ...
  double hidden_from, hidden_until;       // ... except in this span, where it must not be
};

// How far the estimate may be from the true time left, relative to it (plus 5 s at the end).
constexpr double kTolerance = 0.2;

double Ramp(double t) {  // 500/s rising to 10,000/s over 15 s, then steady
  constexpr double kRampEnd = 15, kStart = 500, kEnd = 10000;
  const double ramp_done = kStart * kRampEnd + (kEnd - kStart) * kRampEnd / 2;
  if (t < kRampEnd) return kStart * t + (kEnd - kStart) * t * t / (2 * kRampEnd);
  return ramp_done + kEnd * (t - kRampEnd);
}

TEST(TimeLeft, ShownOnlyWhenSteadyAndThenCloseToTheTruth) {
  const double ramp_duration = 15 + (1e6 - Ramp(15)) / 1e4;
  const SyntheticRun runs[] = {
      {"steady", 1e6, [](double t) { return 1e4 * t; }, 100, 10, 0, 0},
      // Faster and faster at first, as when the rankings start skipping: an estimate from the
      // average since the start would say 3:15 at 15 s of a 108 s run.
      {"speeding up, then steady", 1e6, Ramp, ramp_duration, 30, 0, 15},
      // Faster all along: the recent rate lags, so the estimate waits for the end to near.
      {"speeding up all along", 1e6, [](double t) { return 1e6 * t * t / 1e4; }, 100, 95, 0, 50},
      // Lines come in blocks, as through a pipe's buffer.
      {"in bursts", 1e6, [](double t) { return std::floor(t * 2) * 5000; }, 100, 20, 0, 0},
      // Ten seconds without progress: no estimate from a rate that is not there.
      {"stalling", 1e6,
       [](double t) { return t < 30   ? 1e4 * t
                             : t < 40 ? 3e5
                                      : 3e5 + 1e4 * (t - 40); }, 110, 60, 32,
       45},
  };
  for (const SyntheticRun& run : runs) {
    SCOPED_TRACE(run.name);
    tools::TimeLeft estimate(run.total);
    int shown = 0;
    for (int step = 1; step * 0.1 <= run.duration + 1e-9; ++step) {
      const double t = step * 0.1;
      const std::optional<double> left = estimate.Add(t, std::min(run.total, run.done_at(t)));
      const double truth = run.duration - t;
      if (left) {
        ++shown;
        EXPECT_NEAR(*left, truth, kTolerance * truth + 5) << "at " << t << " s";
        EXPECT_FALSE(t >= run.hidden_from && t < run.hidden_until) << "shown at " << t << " s";
      } else {
        EXPECT_FALSE(t >= run.shown_by && !(t >= run.hidden_from && t < run.hidden_until))
            << "not shown at " << t << " s";
      }
    }
    EXPECT_GT(shown, 0);
  }
}

TEST(TimeLeft, TheRateIsTheRecentOne) {
  tools::TimeLeft estimate(1e6);
  for (int step = 1; step <= 600; ++step) {
    const double t = step * 0.1;  // 100/s for 30 s, then 10,000/s
    estimate.Add(t, t <= 30 ? 100 * t : 3000 + 1e4 * (t - 30));
  }
  EXPECT_NEAR(estimate.Rate(), 1e4, 200);  // the average since the start is about 5,000/s
}

TEST(ProgressBar, TheLineFitsTheTerminalAndKeepsTheMostUsefulDetails) {
  const std::vector<tools::BarDetail> details = {
      {"123456/1000000 actors", 2}, {"120000 skipped", 1}, {"9685/s", 0}, {"ETA 1:21", 3}};
  struct Case {
    int columns;
    std::string expected;
  };
  const Case cases[] = {
      {200,
       "closeness [####....................................]  12.3%  123456/1000000 actors  "
       "120000 skipped  9685/s  ETA 1:21"},
      {100,
       "closeness [##...................]  12.3%  123456/1000000 actors  120000 skipped  9685/s  "
       "ETA 1:21"},
      {80, "closeness [###......................]  12.3%  123456/1000000 actors  ETA 1:21"},
      {60, "closeness [###.........................]  12.3%  ETA 1:21"},
      {50, "closeness [##................]  12.3%  ETA 1:21"},
      {30, "closeness [........]  12.3%"},
      {1, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string line = tools::FormatBarLine("closeness", 0.1234, details, c.columns);
    EXPECT_EQ(line, c.expected);
    EXPECT_LE(tools::TextColumns(line), std::max(c.columns - 3, 1));
  }
  // Cut to the width by characters, never inside one.
  EXPECT_EQ(tools::FormatBarLine("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 1, {}, 6),
            "\xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(tools::TextColumns("\xe5\xbc\xa0\xe6\x95\x8f (2705)"), 11);  // two wide characters
}

// Messages wrap at spaces by columns (UTF-8 characters, not bytes), the lines after the first
// indented; a word wider than a line keeps a line of its own, whole.
TEST(WrapText, BreaksAtSpacesByColumns) {
  struct Case {
    std::string text;
    int columns;
    std::string expected;
  };
  const Case cases[] = {
      {"one two three", 80, "one two three\n"},
      {"one two three", 7, "one two\n  three\n"},
      {"one two three", 6, "one\n  two\n  three\n"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9 four", 8, "\xc3\xa9\xc3\xa9\xc3\xa9 four\n"},
      {"a /a/very/long/path b", 8, "a\n  /a/very/long/path\n  b\n"},
      {"", 80, "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tools::WrapText(c.text, c.columns), c.expected) << c.text << " in " << c.columns;
  }
}

}  // namespace
