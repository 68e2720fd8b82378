// The two measures' score arithmetic, shared by the ranking scans and the serial reference so
// that both produce the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace actor_centrality {

enum class Measure { kCloseness, kHarmonic };

// A measure's place in arrays that hold something per measure: closeness 0, harmonic 1.
constexpr size_t MeasureIndex(Measure measure) { return measure == Measure::kCloseness ? 0 : 1; }

// The stored closeness score (|A| - 1) * S / (r - 1)^2, evaluated in this order; +inf when the
// source reaches nobody (r = 1). Smaller is better.
double StoredCloseness(uint64_t actor_count, uint64_t reached, uint64_t distance_sum);

// The closeness shown to users: the reciprocal of the stored score, 0 for +inf.
double ShownCloseness(double stored_score);

// Up to this many steps of AddRepeated are cheaper added one by one than jumped over.
inline constexpr uint64_t kFewSteps = 8;
// AddRepeated for more steps than that.
double AddRepeatedMany(double sum, double term, uint64_t times);

// `sum` after `times` steps of sum = term + sum in double precision, bit for bit as that loop,
// for term > 0 and sum >= 0. The harmonic score adds 1/d once per actor at distance d; this
// jumps over the steps that add the same rounded increment within one binade, so it costs a few
// additions per binade crossed instead of one per actor. A few steps are added here, without a
// call: thin components (cycles, paths) add a few terms at every distance.
inline double AddRepeated(double sum, double term, uint64_t times) {
  if (times > kFewSteps) return AddRepeatedMany(sum, term, times);
  for (; times > 0; --times) sum = term + sum;
  return sum;
}

}  // namespace actor_centrality
