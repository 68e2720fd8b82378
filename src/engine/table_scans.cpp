// Scans of small components on the tables' graph.
#include "table_scans.h"

#include <bit>

namespace actor_centrality {

TableScans::TableScans(const GraphView& tables, const ScanTargets& targets)
    : ScanReports(targets, tables.actor_count), tables_(tables) {}

template <size_t kSlots>
bool TableScans::MarkSet<kSlots>::Mark(DenseIndex key, uint32_t stamp) {
  static_assert(std::has_single_bit(kSlots));
  // Fibonacci hashing into the slots, then linear probing.
  size_t slot = (key * uint64_t{0x9E3779B97F4A7C15}) >> (64 - std::countr_zero(kSlots));
  while (stamps[slot] == stamp) {
    if (keys[slot] == key) return false;
    slot = (slot + 1) % kSlots;
  }
  stamps[slot] = stamp;
  keys[slot] = key;
  return true;
}

bool TableScans::Search(DenseIndex source) {
  if (++stamp_ == 0) {
    actors_.stamps.fill(0);
    films_.stamps.fill(0);
    stamp_ = 1;
  }
  queue_[0] = source;
  reached_ = 1;
  distances_ = 0;
  actors_.Mark(source, stamp_);
  uint64_t films = 0;
  uint64_t walked = 0;
  size_t head = 0;
  while (head < reached_) {
    const size_t level_end = reached_;
    for (; head < level_end; ++head) {
      const DenseIndex a = queue_[head];
      for (uint64_t fi = tables_.actor_offsets[a]; fi < tables_.actor_offsets[a + 1]; ++fi) {
        const DenseIndex f = tables_.actor_films[fi];
        if (!films_.Mark(f, stamp_)) continue;
        if (++films > kTableScanFilms) return false;
        const uint64_t cast_begin = tables_.film_offsets[f];
        const uint64_t cast_end = tables_.film_offsets[f + 1];
        walked += cast_end - cast_begin;
        if (walked > kTableScanWalk) return false;
        for (uint64_t ai = cast_begin; ai < cast_end; ++ai) {
          const DenseIndex b = tables_.film_actors[ai];
          if (!actors_.Mark(b, stamp_)) continue;
          if (reached_ == kAloneUpTo) return false;
          queue_[reached_++] = b;
        }
      }
    }
    if (reached_ > level_end) counts_[distances_++] = reached_ - level_end;
  }
  return true;
}

bool TableScans::Decide(DenseIndex source) {
  if (!Search(source)) return false;
  constexpr size_t kHarmonicAt = MeasureIndex(Measure::kHarmonic);
  if constexpr (kScanStatistics) CountStep(&ScanTally::alone);
  // The kernel's scan on its own of a component this small is tested only at its end: it goes
  // through every distance, summing h only where harmonic is ranked, then takes the test at its
  // last entry in each measure.
  Lane lane{source, source, 0, 1, 0, 1, reached_, 0.0, 0.0, {}};
  for (size_t d = 0; d < distances_; ++d) {
    if (Ranks(kHarmonicAt)) {
      AdvanceLane<Measure::kHarmonic>(lane, counts_[d], -1.0);
    } else {
      AdvanceLane<Measure::kCloseness>(lane, counts_[d], -1.0);
    }
  }
  double next_prefix = -1.0;
  if (Ranks(MeasureIndex(Measure::kCloseness))) {
    TestAndReport<Measure::kCloseness>(lane, 0, next_prefix);
  }
  if (Ranks(kHarmonicAt)) TestAndReport<Measure::kHarmonic>(lane, 0, next_prefix);
  CountReleaseAt(lane.distance + 1);
  return true;
}

}  // namespace actor_centrality
