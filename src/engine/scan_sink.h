// What a worker's scans report to, and read from, the ranking of a measure.
#pragma once

#include <cstdint>

#include "core.h"
#include "kth_entry.h"

namespace actor_centrality {

// What a worker's scans report to, and read from, their ranking. Called on the worker's thread.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  // The k-th entry to test against (KthEntry).
  virtual KthEntry Kth() const = 0;
  // The scan of `source` is abandoned: a test against `kth_read` showed that it cannot enter the
  // list.
  virtual void Abandoned(DenseIndex source, const KthEntry& kth_read) = 0;
  // The scan of `source` completed with `score`, having reached `reached` actors (itself
  // included) at distances summing to `distance_sum`.
  virtual void Completed(DenseIndex source, double score, uint64_t reached,
                         uint64_t distance_sum) = 0;
};

}  // namespace actor_centrality
