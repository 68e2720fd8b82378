// The scan graph's preparation on demand.
#include "scan_graph.h"

namespace actor_centrality {

// Stores the graph and its timing before publishing the pointer, so whoever sees Prepared() true
// can read both.
const ScanGraph& ScanGraphOnDemand::Get() {
  std::call_once(preparing_, [&] {
    const auto start = std::chrono::steady_clock::now();
    owned_.emplace(tables_, threads_);
    preparation_ = std::chrono::steady_clock::now() - start;
    ready_.store(&*owned_, std::memory_order_release);
  });
  // Not null here, since call_once returns only once a preparation has succeeded; if one throws,
  // the next call retries.
  return *ready_.load(std::memory_order_acquire);
}

}  // namespace actor_centrality
