// Progress bar on standard error for one pass over a file or one run over a known number of items:
// bar, percentage, items done and skipped or MB/s of file bytes, the recent rate and the estimated
// time left (see time_left.h). It is drawn only when standard error is a terminal, so logs and
// pipes receive nothing from it; it redraws at most ten times a second, always on one line: the
// line is fitted to the terminal's width of the moment, so it follows a resize.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_width.h"
#include "time_left.h"

namespace tools {

// A detail of the bar line, with the rank of its importance.
struct BarDetail {
  std::string text;
  int rank;
};

// The bar line for a terminal `columns` wide, at most columns - 3 wide (room for an echoed ^C):
// the label, the bar, the percentage, then the details in their order, as many as fit beside a
// bar of at least 10 cells (those of lowest rank left out first); the bar takes the room left, up
// to 40 cells. What is still too wide is cut.
std::string FormatBarLine(std::string_view label, double fraction,
                          const std::vector<BarDetail>& details, int columns);

// The width of the terminal on file descriptor `fd`, or 80 when it does not tell.
int TerminalColumns(int fd);

class ProgressBar {
 public:
  // Counts file bytes when `items` is empty; otherwise counts items of that name ("actors").
  ProgressBar(std::string label, std::uint64_t total, std::string items = {});
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Cheap enough to call for every line: most calls return after one comparison. `skipped`, shown
  // for items, counts the items among `done` that were passed over.
  void Update(std::uint64_t done, std::uint64_t skipped = 0) {
    skipped_ = skipped;
    if (enabled_ && done >= next_check_) Redraw(done);
  }
  // Erases the bar so that whatever follows starts on a clean line.
  void Finish();
  // Writes `line` and a line feed on standard error above the bar: the bar, if drawn, is erased
  // first and drawn again at once below the line.
  void PrintAbove(std::string_view line);

 private:
  void Redraw(std::uint64_t done);

  std::string label_;
  std::string items_;
  std::uint64_t total_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t last_done_ = 0;  // of the last drawing
  std::uint64_t next_check_ = 0;
  bool enabled_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  TimeLeft time_left_;
};

}  // namespace tools
