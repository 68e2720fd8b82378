// Score arithmetic.
#include "scores.h"

#include <algorithm>
#include <cmath>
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
  while (times > kFewSteps) {
    const double first = term + sum;
    if (--times == 0) return first;
    const double second = term + first;
    --times;
    const int exponent = std::ilogb(second);
    if (sum > 0 && std::isnormal(sum) && std::ilogb(sum) == exponent &&
        std::ilogb(first) == exponent && first - sum == second - first) {
      const double ulp = std::ldexp(1.0, exponent - 52);
      const auto step = static_cast<uint64_t>((second - first) / ulp);
      if (step == 0) return second;  // adding term no longer changes the sum
      const auto room = static_cast<uint64_t>((std::ldexp(1.0, exponent + 1) - second) / ulp);
      const uint64_t jump = std::min<uint64_t>(times, (room - 1) / step);
      sum = second + static_cast<double>(jump * step) * ulp;
      times -= jump;
    } else {
      sum = second;
    }
  }
  for (; times > 0; --times) sum = term + sum;
  return sum;
}

}  // namespace actor_centrality
