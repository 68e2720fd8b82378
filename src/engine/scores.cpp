// Score arithmetic.
#include "scores.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace actor_centrality {

double StoredCloseness(uint64_t actor_count, uint64_t reached, uint64_t distance_sum) {
  if (reached <= 1) return std::numeric_limits<double>::infinity();
  const double others = static_cast<double>(reached) - 1.0;
  return (static_cast<double>(actor_count - 1) * (1.0 / (others * others))) *
         static_cast<double>(distance_sum);
}

double ShownCloseness(double stored_score) { return 1.0 / stored_score; }

double AddRepeatedMany(double sum, double term, uint64_t times) {
  // Within the binade [2^e, 2^(e+1)) doubles are the multiples of ulp = 2^(e-52), so while
  // sum + term stays below 2^(e+1), term + sum is sum plus term rounded to a multiple of ulp: the
  // same increment D * ulp at every step. The one exception is a tie (term an odd number of
  // half-ulps), which rounds to the even neighbour: the first step from an odd sum takes the odd
  // increment and every later one the even increment. So two equal increments in a row, within
  // one binade, are the increment of every further step of that binade; the steps are then taken
  // in one jump, exactly, up to the last one that surely stays below 2^(e+1), and the crossing is
  // done by plain additions.
  //
  // The binade is read from the bits: positive doubles of one binade share their top 12 bits (a
  // zero sign and the exponent), and their bits as integers count ulps, so differences within it
  // are differences of the bits, and 2^(e+1) is the exponent's next value over a zero fraction.
  constexpr int kFraction = 52;
  constexpr uint64_t kTopExponent = 2047;  // infinities and NaNs
  while (times > kFewSteps) {
    const double first = term + sum;
    if (--times == 0) return first;
    const double second = term + first;
    --times;
    const auto at_sum = std::bit_cast<uint64_t>(sum);
    const auto at_first = std::bit_cast<uint64_t>(first);
    const auto at_second = std::bit_cast<uint64_t>(second);
    const uint64_t binade = at_second >> kFraction;  // the sign bit and the exponent
    // sum positive and normal (a non-zero exponent, below the top one), and all three in one
    // binade, two equal increments apart.
    if (sum > 0 && binade != 0 && binade < kTopExponent && at_sum >> kFraction == binade &&
        at_first >> kFraction == binade && at_first - at_sum == at_second - at_first) {
      const uint64_t step = at_second - at_first;  // in ulps
      if (step == 0) return second;                // adding term no longer changes the sum
      const uint64_t room = ((binade + 1) << kFraction) - at_second;  // ulps up to 2^(e+1)
      const uint64_t jump = std::min<uint64_t>(times, (room - 1) / step);
      sum = std::bit_cast<double>(at_second + jump * step);
      times -= jump;
    } else {
      sum = second;
    }
  }
  for (; times > 0; --times) sum = term + sum;
  return sum;
}

}  // namespace actor_centrality
