// The scans from actors of small components, run on the tables' graph as loaded, before any scan
// has needed the renumbered graph (scan_kernel.h, ScanGraphOnDemand): a plain breadth-first
// search per source that gives up past kAloneUpTo actors, kTableScanFilms films or
// kTableScanWalk cast entries, its marks in small hash sets, and the decision in each ranked
// measure taken at the scan's end, as the kernel takes it for a small component's scan run on its
// own. A graph of nothing but small components is then never prepared at all; on any other, a
// worker stops here at its first source of a larger component.
#pragma once

#include <array>
#include <cstdint>

#include "graph.h"
#include "scan_graph.h"
#include "scan_reports.h"
#include "scan_targets.h"
#include "solo_search.h"

namespace actor_centrality {

// The scans run here are those of components up to the size whose scans the kernel runs on their
// own (kAloneUpTo), which walk too few actors to be tested before their end: so a test at the end
// alone decides them as the kernel does.
static_assert(kAloneUpTo < kAloneTestEvery);
// The most films, and cast entries, that a search here walks: beyond either the scan is the
// kernel's.
inline constexpr uint64_t kTableScanFilms = 128;
inline constexpr uint64_t kTableScanWalk = 8192;

class TableScans : private ScanReports {
 public:
  TableScans(const GraphView& tables, const ScanTargets& targets);

  // Decides the scan from the actor at `source` in every ranked measure and returns true when its
  // component is small enough; otherwise reports nothing and returns false.
  bool Decide(DenseIndex source);

 private:
  // The search from `source`: the number of actors at each distance from 1 on in counts_, the
  // actors reached in queue_; false when it gave up.
  bool Search(DenseIndex source);
  // The actors or films that a search has reached: open addressing in a power-of-two number of
  // slots, at least twice as many as the search may fill, each slot marked with the number of the
  // search that filled it, so that nothing needs clearing between searches.
  template <size_t kSlots>
  struct MarkSet {
    std::array<DenseIndex, kSlots> keys{};
    std::array<uint32_t, kSlots> stamps{};
    // Marks `key` in search `stamp`; false when it already was.
    bool Mark(DenseIndex key, uint32_t stamp);
  };

  const GraphView& tables_;
  MarkSet<4 * kAloneUpTo> actors_;
  MarkSet<2 * kTableScanFilms> films_;
  uint32_t stamp_ = 0;
  std::array<DenseIndex, kAloneUpTo> queue_{};
  std::array<uint64_t, kAloneUpTo> counts_{};
  size_t reached_ = 0;
  size_t distances_ = 0;  // entries of counts_ in use
};

}  // namespace actor_centrality
