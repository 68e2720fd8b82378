// The scan graph: the graph renumbered for locality with what is known of every actor before
// any scan, and its preparation when a scan first needs it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "graph.h"
#include "hanging_paths.h"
#include "landmarks.h"
#include "reach_caps.h"
#include "solo_search.h"

namespace actor_centrality {

// The graph as the scans walk it, renumbered for locality, with what is known of every actor
// before any scan: its component and landmark distances, and its reach caps; and the long paths
// hanging off it, which the scans count without walking.
struct ScanGraph {
  // Prepared on up to `threads` threads. The components whose scans always run on their own
  // (kAloneUpTo) come after the others, which the lanes scan.
  ScanGraph(const GraphView& graph, unsigned threads)
      : local(graph, threads, kAloneUpTo),
        landmarks(local, threads),
        alone(ActorsAlone(local, landmarks, threads)),
        caps(ReachCaps(local.View(), landmarks, threads)),
        cast_sums(CastSums(local.View(), threads)),
        hanging(local.View(), threads) {}
  LocalGraph local;
  Landmarks landmarks;
  std::vector<uint64_t> alone;      // ActorsAlone: by position in the tables' order
  std::vector<ReachCap> caps;       // by local position
  std::vector<uint32_t> cast_sums;  // by local position
  HangingPaths hanging;
};

// The scan graph, prepared when a scan first needs it, on up to `threads` threads: the scans of
// small components run on the tables' graph (table_scans.h), so that a graph of nothing but small
// components is never renumbered.
class ScanGraphOnDemand {
 public:
  ScanGraphOnDemand(const GraphView& tables, unsigned threads)
      : tables_(tables), threads_(threads) {}
  ScanGraphOnDemand(const ScanGraphOnDemand&) = delete;
  ScanGraphOnDemand& operator=(const ScanGraphOnDemand&) = delete;

  // The graph in the tables' order; not to be walked once Prepared().
  const GraphView& Tables() const { return tables_; }
  bool Prepared() const { return ready_.load(std::memory_order_acquire) != nullptr; }
  // The scan graph, prepared by the first caller while any others wait.
  const ScanGraph& Get();
  // How long the preparation took; zero while not Prepared().
  std::chrono::nanoseconds PreparationTime() const { return preparation_; }

 private:
  const GraphView tables_;
  const unsigned threads_;
  std::atomic<const ScanGraph*> ready_{nullptr};
  std::once_flag preparing_;
  std::optional<ScanGraph> owned_;
  std::chrono::nanoseconds preparation_{0};
};

}  // namespace actor_centrality
