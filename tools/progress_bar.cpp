// Progress bar drawing: a carriage return, the bar line, then "erase to end of line".
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tools {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::string label, std::uint64_t total, std::string items)
    : label_(std::move(label)),
      items_(std::move(items)),
      total_(total),
      enabled_(total > 0 && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_ - kRedrawInterval) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Redraw(std::uint64_t done) {
  // Look at the clock again only after another thousandth of the total.
  next_check_ = done + std::max<std::uint64_t>(total_ / 1000, 1);
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;

  const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');

  char eta[32] = "--:--";
  if (rate > 0 && done > 0) {
    const auto left =
        static_cast<long long>(static_cast<double>(total_ - std::min(total_, done)) / rate);
    std::snprintf(eta, sizeof eta, "%lld:%02lld", left / 60, left % 60);
  }
  if (items_.empty()) {
    std::fprintf(stderr, "\r%-24.24s [%s] %5.1f%% %7.1f MB/s  ETA %s\033[K", label_.c_str(),
                 bar.c_str(), fraction * 100, rate / 1e6, eta);
  } else {
    std::fprintf(stderr, "\r%-12.12s [%s] %5.1f%% %llu/%llu %s, %llu skipped, %.0f/s  ETA %s\033[K",
                 label_.c_str(), bar.c_str(), fraction * 100, static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), items_.c_str(),
                 static_cast<unsigned long long>(skipped_), rate, eta);
  }
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace tools
