// Progress bar on standard error for one pass over a file or one run over a known number of items:
// bar, percentage, rate (MB/s of file bytes, or items per second with the count done and skipped)
// and estimated time left. It is drawn only when standard error is a terminal, so logs and pipes
// receive nothing from it, and it redraws at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tools {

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

 private:
  void Redraw(std::uint64_t done);

  std::string label_;
  std::string items_;
  std::uint64_t total_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t next_check_ = 0;
  bool enabled_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace tools
