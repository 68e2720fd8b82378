// Progress bar drawing: a carriage return, the bar line fitted to the terminal's width, then
// "erase to end of line".
#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tools {

namespace {

// Columns left free at the end of the line: a line as wide as the terminal wraps on some, and
// the terminal's echo of ^C (two columns) must not wrap it either, or the erase would miss it.
constexpr int kColumnsFree = 3;
constexpr int kMinBarCells = 10;
constexpr int kMaxBarCells = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Duration(double seconds) {
  const auto total = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

int TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string FormatBarLine(std::string_view label, double fraction,
                          const std::vector<BarDetail>& details, int columns) {
  char percent[16];
  std::snprintf(percent, sizeof percent, "%5.1f%%", std::clamp(fraction, 0.0, 1.0) * 100);
  const int room = std::max(columns - kColumnsFree, 1);
  // "LABEL [" + bar + "] " + percent, then "  " before each detail kept.
  std::vector<bool> kept(details.size(), true);
  auto width = [&] {
    int used = TextColumns(label) + 4 + TextColumns(percent);
    for (std::size_t i = 0; i < details.size(); ++i) {
      if (kept[i]) used += 2 + TextColumns(details[i].text);
    }
    return used;
  };
  while (width() + kMinBarCells > room) {
    std::size_t drop = details.size();
    for (std::size_t i = 0; i < details.size(); ++i) {
      if (kept[i] && (drop == details.size() || details[i].rank < details[drop].rank)) drop = i;
    }
    if (drop == details.size()) break;
    kept[drop] = false;
  }
  // Below its minimum only when nothing else is left to give way.
  const int cells = std::clamp(room - width(), 0, kMaxBarCells);
  const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * cells);
  std::string line(label);
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(cells - filled), '.');
  line += "] ";
  line += percent;
  for (std::size_t i = 0; i < details.size(); ++i) {
    if (kept[i]) line += "  " + details[i].text;
  }
  return std::string(CutToColumns(line, room));
}

ProgressBar::ProgressBar(std::string label, std::uint64_t total, std::string items)
    : label_(std::move(label)),
      items_(std::move(items)),
      total_(total),
      enabled_(total > 0 && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_ - kRedrawInterval),
      time_left_(static_cast<double>(total)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Redraw(std::uint64_t done) {
  // Look at the clock again only after another thousandth of the total.
  next_check_ = done + std::max<std::uint64_t>(total_ / 1000, 1);
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  last_done_ = done;

  const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::optional<double> left = time_left_.Add(seconds, static_cast<double>(done));
  const double rate = time_left_.Rate();
  const std::string eta = "ETA " + (left ? Duration(*left) : std::string("--:--"));
  char text[96];
  std::vector<BarDetail> details;
  if (items_.empty()) {
    std::snprintf(text, sizeof text, "%.1f MB/s", rate / 1e6);
    details = {{text, 1}, {eta, 2}};
  } else {
    std::snprintf(text, sizeof text, "%llu/%llu %s", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total_), items_.c_str());
    details.push_back({text, 2});
    std::snprintf(text, sizeof text, "%llu skipped", static_cast<unsigned long long>(skipped_));
    details.push_back({text, 1});
    std::snprintf(text, sizeof text, "%.0f/s", rate);
    details.push_back({text, 0});
    details.push_back({eta, 3});
  }
  const std::string line = FormatBarLine(label_, fraction, details, TerminalColumns(STDERR_FILENO));
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::PrintAbove(std::string_view line) {
  const bool was_drawn = drawn_;
  Finish();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (was_drawn) {
    last_draw_ = std::chrono::steady_clock::now() - kRedrawInterval;
    Redraw(last_done_);
  }
}

}  // namespace tools
