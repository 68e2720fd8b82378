// The recent rate, the predicted finish and when it counts as steady (see time_left.h).
#include "time_left.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tools {

namespace {

// The weight of what happened falls by e every kRateWindow seconds.
constexpr double kRateWindow = 5;
// The predicted finish must have stayed within a band for this long before it is shown: a tenth
// of the time left (plus a second) to show it, a quarter to hide it again.
constexpr double kSteadyFor = 8;
constexpr double kShowBand = 0.10;
constexpr double kHideBand = 0.25;
constexpr double kBandSlack = 1;

}  // namespace

std::optional<double> TimeLeft::Add(double seconds, double done) {
  const double elapsed = seconds - last_seconds_;
  if (elapsed <= 0) return std::nullopt;
  const double decay = std::exp(-elapsed / kRateWindow);
  weighted_done_ = weighted_done_ * decay + (done - last_done_);
  weighted_seconds_ = weighted_seconds_ * decay + elapsed;
  last_seconds_ = seconds;
  last_done_ = done;

  const double rate = Rate();
  const double left =
      rate > 0 ? std::max(0.0, total_ - done) / rate : std::numeric_limits<double>::infinity();
  recent_.push_back({seconds, seconds + left});
  while (recent_.size() > 2 && recent_[1].seconds <= seconds - kSteadyFor) recent_.pop_front();
  if (!std::isfinite(left)) {
    steady_ = false;
    return std::nullopt;
  }
  const auto [low, high] = std::minmax_element(
      recent_.begin(), recent_.end(),
      [](const Prediction& a, const Prediction& b) { return a.finish < b.finish; });
  const double spread = high->finish - low->finish;
  const bool covered = seconds - recent_.front().seconds >= kSteadyFor;
  if (steady_) {
    steady_ = spread <= kHideBand * left + kBandSlack;
  } else {
    steady_ = covered && spread <= kShowBand * left + kBandSlack;
  }
  if (done >= total_) return 0.0;  // nothing left, for certain
  if (!steady_) return std::nullopt;
  return left;
}

}  // namespace tools
