// Hanging-path runs: a scan from off a hanging path (HangingPaths) does not walk the path but
// counts its actors, one at each distance after the root's: a run of distances, entered when the
// scan passes into a film that joins the root with the path's first actor. A lane holds a few runs;
// a lane out of room walks the next path it meets, like the rest of the graph. Why the counts are
// the walk's: docs/pruning.md, "Hanging paths".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hanging_paths.h"
#include "lane_decisions.h"
#include "lane_masks.h"

namespace actor_centrality {

// Hanging-path actors counted by a lane: one at each distance from `first` to `last`.
struct PathRun {
  uint64_t first;
  uint64_t last;
};
// The runs a lane can hold.
constexpr size_t kRunsPerLane = 4;

template <class LaneMask>
class HangingRuns {
  static constexpr size_t kLanes = kLanesOf<LaneMask>;

 public:
  explicit HangingRuns(const HangingPaths& hanging)
      : hanging_(hanging), path_lanes_(hanging.Paths().size()) {}

  // Readies lane `index` for a scan from actor `at`: no runs, and the path `at` is on, if any,
  // walked.
  void Begin(size_t index, DenseIndex at) {
    run_count_[index] = 0;
    if (const uint32_t path = hanging_.PathOf(at); path != HangingPaths::kNone) {
      path_lanes_[path].walking |= LaneMask{1} << index;
    }
  }

  // The lanes of `lanes`, passed to film `f`, that go on into it. When f joins the root of a
  // hanging path with the path's first actor, a lane whose source is off the path counts the
  // path's actors at its next distances instead (a run) and stops there: it would reach the path
  // only through such films, and counts the path once, whichever of them it meets first. A lane
  // out of room for runs walks the path, through all of them. `states` are the lanes' scans.
  LaneMask CountPathEnteredBy(DenseIndex f, LaneMask lanes,
                              const std::array<Lane, kLanes>& states) {
    const uint32_t path = hanging_.EnteredBy(f);
    if (path == HangingPaths::kNone) return lanes;
    PathLanes& on_path = path_lanes_[path];
    const uint64_t length = hanging_.Paths()[path].length;
    for (LaneMask fresh = lanes & ~(on_path.walking | on_path.counting); fresh != 0;
         fresh &= fresh - 1) {
      const auto index = LowestLane(fresh);
      const LaneMask bit = LaneMask{1} << index;
      if (run_count_[index] == kRunsPerLane) {
        on_path.walking |= bit;
        continue;
      }
      const uint64_t first = states[index].distance + 1;
      runs_[index][run_count_[index]++] = {first, first + length - 1};
      on_path.counting |= bit;
    }
    return lanes & ~on_path.counting;
  }

  // Whether the lane at `index` counts some path actors still.
  bool Counting(size_t index) const { return run_count_[index] != 0; }

  // The number of hanging-path actors that the lane at `index` counts at `distance`, dropping
  // the runs that end before it (distances only grow).
  uint64_t CountAt(size_t index, uint64_t distance) {
    std::array<PathRun, kRunsPerLane>& runs = runs_[index];
    size_t kept = 0;
    uint64_t count = 0;
    for (size_t r = 0; r < run_count_[index]; ++r) {
      if (runs[r].last < distance) continue;
      count += runs[r].first <= distance ? 1 : 0;
      runs[kept++] = runs[r];
    }
    run_count_[index] = static_cast<uint8_t>(kept);
    return count;
  }

  // Moves `lane`, at `index`, whose search has ended and whose runs have all begun by its next
  // distance, on to the end of its last run, adding every actor the runs count to its reach and
  // distance sum; its last distance then holds the runs that end there. Its harmonic sum is left
  // as it is.
  void CountToTheEnd(size_t index, Lane& lane) {
    const uint64_t from = lane.distance + 1;
    CountAt(index, from);
    uint64_t last = lane.distance;
    uint64_t last_count = 0;  // runs ending at `last`
    for (size_t r = 0; r < run_count_[index]; ++r) {
      const PathRun& run = runs_[index][r];
      const uint64_t count = run.last - from + 1;  // every run has begun by `from`
      lane.reached += count;
      lane.distance_sum += (from + run.last) * count / 2;
      if (run.last > last) {
        last = run.last;
        last_count = 0;
      }
      last_count += run.last == last ? 1 : 0;
    }
    run_count_[index] = 0;
    lane.distance = last;
    lane.last_count = last_count;
  }

  // Forgets every lane but `keep`, so that those lanes start clean.
  void ClearLanes(LaneMask keep) {
    for (PathLanes& lanes : path_lanes_) {
      lanes.walking &= keep;
      lanes.counting &= keep;
    }
  }

 private:
  // Per hanging path, the lanes that walk it (whose source is on it, or out of room for runs)
  // and those that count it.
  struct PathLanes {
    LaneMask walking = 0;
    LaneMask counting = 0;
  };

  const HangingPaths& hanging_;
  std::vector<PathLanes> path_lanes_;
  std::array<std::array<PathRun, kRunsPerLane>, kLanes> runs_{};
  std::array<uint8_t, kLanes> run_count_{};
};

}  // namespace actor_centrality
