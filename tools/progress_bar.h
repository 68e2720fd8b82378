// Progress bar on standard error for one pass over a file: bar, percentage, rate in MB/s of file
// bytes and estimated time left. It is drawn only when standard error is a terminal, so logs and
// pipes receive nothing from it, and it redraws at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tools {

class ProgressBar {
 public:
  ProgressBar(std::string label, std::uint64_t total_bytes);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Cheap enough to call for every line: most calls return after one comparison.
  void update(std::uint64_t done_bytes) {
    if (enabled_ && done_bytes >= next_check_) redraw(done_bytes);
  }
  // Erases the bar so that whatever follows starts on a clean line.
  void finish();

 private:
  void redraw(std::uint64_t done_bytes);

  std::string label_;
  std::uint64_t total_ = 0;
  std::uint64_t next_check_ = 0;
  bool enabled_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace tools
