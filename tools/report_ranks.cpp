// Exact comparisons of the two measures, in 128-bit integers. Closeness (r - 1)^2 / ((|A| - 1) S)
// is compared by cross-multiplying, |A| being the same for both actors. Harmonic values are sums
// of n_d / d: their difference is added up term by term as a fraction in lowest terms, whose
// denominator divides the least common multiple of the distances, so it stays small on the short
// distances of film graphs. Only on distances in the hundreds (long chains of films) could it
// outgrow 128 bits; there the two sums in double precision are compared instead.
#include "report_ranks.h"

#include <algorithm>
#include <optional>

namespace tools {

namespace {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

Wide Gcd(Wide a, Wide b) {
  while (b != 0) {
    const Wide rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

int Sign(Wide value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

int CompareCloseness(const DistanceProfile& a, const DistanceProfile& b) {
  // An actor who reaches nobody has closeness 0 (and no distance sum).
  const bool a_zero = a.reached <= 1, b_zero = b.reached <= 1;
  if (a_zero || b_zero) return static_cast<int>(b_zero) - static_cast<int>(a_zero);
  // With at most 2^32 actors (32-bit ids), (r - 1)^2 and S stay below 2^64: the products fit.
  const UnsignedWide a_others = a.reached - 1, b_others = b.reached - 1;
  const UnsignedWide left = a_others * a_others * b.distance_sum;
  const UnsignedWide right = b_others * b_others * a.distance_sum;
  return left < right ? -1 : left > right ? 1 : 0;
}

// The sign of the sum over d >= 1 of (a[d] - b[d]) / d, or nothing when it outgrows 128 bits.
std::optional<int> SignOfHarmonicDifference(const std::vector<std::uint64_t>& a,
                                            const std::vector<std::uint64_t>& b) {
  Wide numerator = 0, denominator = 1;
  for (std::size_t d = 1; d < std::max(a.size(), b.size()); ++d) {
    const Wide term = Wide(d < a.size() ? a[d] : 0) - Wide(d < b.size() ? b[d] : 0);
    if (term == 0) continue;
    // numerator / denominator + term / d, over the least common multiple of the denominators.
    const Wide common = Gcd(denominator, Wide(d));
    Wide scaled = 0, added = 0;
    if (__builtin_mul_overflow(numerator, Wide(d) / common, &scaled) ||
        __builtin_mul_overflow(term, denominator / common, &added) ||
        __builtin_add_overflow(scaled, added, &numerator) ||
        __builtin_mul_overflow(denominator, Wide(d) / common, &denominator)) {
      return std::nullopt;
    }
    const Wide reduce = Gcd(numerator < 0 ? -numerator : numerator, denominator);
    numerator /= reduce;
    denominator /= reduce;
  }
  return Sign(numerator);
}

int CompareHarmonic(const DistanceProfile& a, const DistanceProfile& b) {
  if (const auto sign = SignOfHarmonicDifference(a.at_distance, b.at_distance)) return *sign;
  return a.harmonic < b.harmonic ? -1 : a.harmonic > b.harmonic ? 1 : 0;
}

}  // namespace

int CompareExactly(Measure measure, const DistanceProfile& a, const DistanceProfile& b) {
  return measure == Measure::kCloseness ? CompareCloseness(a, b) : CompareHarmonic(a, b);
}

std::vector<std::int32_t> TiedIds(const std::vector<RankedActor>& ranking) {
  std::vector<std::int32_t> ids;
  for (const RankedActor& actor : ranking) {
    const auto same = std::count_if(ranking.begin(), ranking.end(), [&](const RankedActor& other) {
      return other.value == actor.value;
    });
    if (same > 1) ids.push_back(actor.id);
  }
  return ids;
}

void RankByExactValues(std::vector<RankedActor>& ranking, Measure measure,
                       const std::map<std::int32_t, DistanceProfile>& profiles) {
  auto higher = [&](const RankedActor& other, const RankedActor& actor) {
    if (other.value != actor.value) return other.value > actor.value;
    const auto other_profile = profiles.find(other.id), profile = profiles.find(actor.id);
    return other_profile != profiles.end() && profile != profiles.end() &&
           CompareExactly(measure, other_profile->second, profile->second) > 0;
  };
  for (RankedActor& actor : ranking) {
    actor.rank = 1 + static_cast<std::size_t>(std::count_if(
                         ranking.begin(), ranking.end(),
                         [&](const RankedActor& other) { return higher(other, actor); }));
  }
  std::stable_sort(ranking.begin(), ranking.end(),
                   [](const RankedActor& a, const RankedActor& b) { return a.rank < b.rank; });
}

}  // namespace tools
