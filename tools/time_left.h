// Estimated time left of a run over a known total, from its recent rate: the rate is averaged
// over the last few seconds with exponentially falling weights, and an estimate is given only once
// the finish time it predicts has held steady for a while. A run that speeds up as it goes (the
// rankings skip scans faster as their 100th score rises) thus shows no estimate while it speeds
// up, rather than one several times too long.
#pragma once

#include <deque>
#include <optional>

namespace tools {

class TimeLeft {
 public:
  explicit TimeLeft(double total) : total_(total) {}

  // Takes `done` items (or bytes) at `seconds` after the start, both never smaller than in the
  // call before, and returns the seconds left, or nothing while the estimate is not steady.
  std::optional<double> Add(double seconds, double done);

  // The recent rate, in items (or bytes) per second: 0 before the first Add.
  double Rate() const { return weighted_seconds_ > 0 ? weighted_done_ / weighted_seconds_ : 0; }

 private:
  struct Prediction {
    double seconds;
    double finish;  // the predicted finish, in seconds after the start
  };

  double total_;
  double last_seconds_ = 0;
  double last_done_ = 0;
  double weighted_done_ = 0;  // items and seconds, each weighted by how recent they are
  double weighted_seconds_ = 0;
  std::deque<Prediction> recent_;  // the predictions of the last kSteadyFor seconds and one more
  bool steady_ = false;
};

}  // namespace tools
