// The program's rankings on the engine's pass: the progress lines, the held harmonic lines, the
// scan statistics and the result files.
#include "rankings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "graph.h"
#include "results.h"
#include "scan_kernel.h"

using actor_centrality::DenseIndex;
using actor_centrality::kReleaseSingles;
using actor_centrality::MeasureIndex;
using actor_centrality::PassPlan;
using actor_centrality::PassResult;
using actor_centrality::ScanEvents;

namespace {

// The value is compared as text: "0" and an unset variable leave the portable path off, while "1",
// and even "false", turn it on.
bool PortableForced() {
  const char* value = std::getenv("ACTOR_CENTRALITY_PORTABLE");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

// The progress lines of one pass: per ranked measure, each worker's lines on its console, or held.
struct PassLines {
  // A measure gets one ProgressLines per worker if it has a console or, for harmonic alone, if its
  // lines are held. Otherwise its vector stays empty, which Into takes to mean that the pass does
  // not rank it. ScanBoth passes a null harmonic console with hold_harmonic set, so both measures
  // are ranked and only closeness prints during the pass.
  PassLines(const ActorTable& actors, unsigned threads, Console* closeness_out,
            Console* harmonic_out, bool hold_harmonic) {
    const std::array<Measure, 2> measures{Measure::kCloseness, Measure::kHarmonic};
    const std::array<Console*, 2> outs{closeness_out, harmonic_out};
    for (size_t m = 0; m < 2; ++m) {
      if (outs[m] == nullptr && !(m == 1 && hold_harmonic)) continue;
      const bool hold = m == 1 && hold_harmonic;
      // Sized in full before the loop takes the address of an element: growing the vector later
      // could move the elements and leave the workers with dangling pointers.
      if (hold) held.resize(threads);
      for (unsigned w = 0; w < threads; ++w) {
        lines[m].push_back(std::make_unique<ProgressLines>(
            measures[m], actors, hold ? nullptr : outs[m], hold ? &held[w] : nullptr));
      }
    }
  }
  // Sets the plan's events and the measures it ranks.
  void Into(PassPlan& plan) {
    for (size_t m = 0; m < 2; ++m) {
      plan.ranks[m] = !lines[m].empty();
      // The callback captures this and hands out pointers that `lines` still owns, so the
      // PassLines must stay where it is and outlive the pass. The worker number w indexes this
      // process's workers, from 0 to threads - 1, not the workers of all processes.
      if (plan.ranks[m])
        plan.events[m] = [this, m](unsigned w) -> ScanEvents* { return lines[m][w].get(); };
    }
  }
  std::array<std::vector<std::unique_ptr<ProgressLines>>, 2> lines;
  std::vector<HeldLines> held;  // the harmonic lines, when held
};

// The scan graph of the plan, or one made for the call on as many threads as the plan's workers.
struct PlannedScanGraph {
  // When the graph is made here, `graph` points into this object's own `owned`. The object must
  // therefore outlive the scan, and a copy's pointer would still lead to the original.
  PlannedScanGraph(const ActorTable& actors, const FilmTable& films, const RankingPlan& plan) {
    if (plan.graph == nullptr) {
      owned.emplace(GraphOf(actors, films), static_cast<unsigned>(std::max(plan.threads, 1)));
    }
    graph = plan.graph != nullptr ? plan.graph : &*owned;
  }
  std::optional<ScanGraphOnDemand> owned;
  ScanGraphOnDemand* graph;
};

// Where the scans' time goes: how busy the dense steps were, how many scans ran on their own, and
// the histogram of the distances at which lanes were released, as a second statistics line.
[[maybe_unused]] void AppendLaneStatistics(std::string& stats, Measure measure,
                                           const ScanTally& tally) {
  stats += measure == Measure::kCloseness ? "closeness" : "harmonic";
  stats += " lanes: busy per dense step ";
  // A pass without dense steps shows 0 instead of dividing by zero.
  AppendGeneral(stats, tally.pull_levels == 0 ? 0.0
                                              : static_cast<double>(tally.busy_in_dense) /
                                                    static_cast<double>(tally.pull_levels));
  stats += ", scans run alone ";
  AppendUnsigned(stats, tally.alone);
  stats += ", released at distance";
  const char* separator = " ";
  // Empty buckets are left out. The separator turns into a comma only after a bucket has been
  // printed, so skipped ones leave no stray commas.
  for (size_t b = 0; b < tally.released_at.size(); ++b) {
    if (tally.released_at[b] == 0) continue;
    stats += separator;
    separator = ", ";
    // Up to kReleaseSingles a bucket stands for one distance, its own index; the buckets after
    // that each cover a range.
    if (b <= kReleaseSingles) {
      AppendUnsigned(stats, b);
    } else {
      // Bucket kReleaseSingles + 1 + j holds the distances of bit width 5 + j.
      const uint64_t width = 5 + (b - kReleaseSingles - 1);
      // Bit width w spans 2^(w-1) to 2^w - 1, so the second range bucket, of width 6, prints
      // 32-63. The first, of width 5, ends at 31 but starts at kReleaseSingles + 1 rather than 16,
      // since the smaller distances have buckets of their own.
      AppendUnsigned(stats,
                     b == kReleaseSingles + 1 ? kReleaseSingles + 1 : uint64_t{1} << (width - 1));
      stats += '-';
      // Shifting a 64-bit value by 64 is undefined, so the upper end for width 64 is given
      // directly.
      AppendUnsigned(stats, width == 64 ? UINT64_MAX : (uint64_t{1} << width) - 1);
    }
    stats += ": ";
    AppendUnsigned(stats, tally.released_at[b]);
  }
  stats += '\n';
}

}  // namespace

// Both statistics lines are gathered in one string and sent in a single write. Without
// SCAN_STATISTICS the body only marks its parameters as used, so callers need no condition of
// their own.
void WriteScanStatistics(Measure measure, const ScanTally& tally, Console& errors) {
#if SCAN_STATISTICS
  std::string stats = measure == Measure::kCloseness ? "closeness" : "harmonic";
  // The labels carry the punctuation between the counts: the parenthesis opened before "decided
  // early" is closed by the next label, and the one before "dense" by the text appended after the
  // counts. Reordering the rows would break the pairs.
  const std::pair<std::string_view, uint64_t> counts[] = {{" scans: completed ", tally.completed},
                                                          {", abandoned ", tally.abandoned},
                                                          {" (decided early ", tally.decided_early},
                                                          {"), entries removed ", tally.removed},
                                                          {", levels ", tally.levels},
                                                          {" (dense ", tally.pull_levels}};
  AppendCounts(stats, counts);
  stats += ")\n";
  AppendLaneStatistics(stats, measure, tally);
  errors.Write(stats);
#else
  (void)measure;
  (void)tally;
  (void)errors;
#endif
}

namespace {

// The scan statistics, in builds that count them, and the result file.
void FinishRanking(Measure measure, const RankingList& list, const ActorTable& actors,
                   const ScanTally& tally, const RankingSinks& sinks) {
  WriteScanStatistics(measure, tally, sinks.errors);
  // With a shared set the file is only written here, and whoever owns the set must still call
  // Place. Without one, WriteResultFile writes and places it at once.
  if (sinks.together != nullptr) {
    sinks.together->Write(measure, list, actors, sinks.result_path);
  } else {
    WriteResultFile(measure, list, actors, sinks.result_path, sinks.errors);
  }
}

// Both rankings in one pass: the closeness lines go to `closeness_out` as the scans end, the
// harmonic lines to `harmonic_lines`, in the order of the insertions.
BothRankings ScanBoth(ScanGraphOnDemand& graph, const ActorTable& actors, int32_t max_actor_id,
                      uint64_t k, Console& closeness_out, HeldText& harmonic_lines,
                      const RankingPlan& plan, std::array<ScanTally, 2>* tallies) {
  PassPlan pass = PassPlanOf(plan, max_actor_id, k);
  // The null console with holding switched on sends the harmonic lines to memory, one HeldLines
  // per worker.
  PassLines lines(actors, pass.threads, &closeness_out, nullptr, true);
  lines.Into(pass);
  PassResult result = RunPass(graph, actors, pass);
  // The caller's tallies are overwritten here, whereas ScanRanking adds to the tally it is given.
  if (tallies != nullptr) *tallies = result.tallies;
  // This has to follow RunPass, as it moves the records out of the workers' HeldLines and empties
  // the vector. The HeldText keeps the address of `actors`, so the table must live until the lines
  // have been written.
  harmonic_lines = HeldLines::InOrder(lines.held, Measure::kHarmonic, actors);
  return BothRankings{std::move(result.best[0]), std::move(result.best[1])};
}

}  // namespace

// Fills in everything but the measures to rank and their events, which PassLines::Into sets
// afterwards. A thread count below 1 becomes 1, the same floor that PlannedScanGraph uses for a
// graph of its own.
PassPlan PassPlanOf(const RankingPlan& plan, int32_t max_actor_id, uint64_t k) {
  PassPlan pass;
  pass.k = k;
  pass.threads = static_cast<unsigned>(std::max(plan.threads, 1));
  pass.first_worker = static_cast<uint64_t>(plan.first_worker);
  pass.total_workers = static_cast<uint64_t>(plan.total_workers);
  pass.min_id = 0;
  pass.max_id = max_actor_id;
  pass.lanes = plan.lanes;
  pass.mask_budget = kProgramMaskBudget;
  pass.portable_lanes = PortableForced();
  pass.while_scanning = plan.while_scanning;
  return pass;
}

RankingList ScanRanking(Measure measure, const ActorTable& actors, const FilmTable& films,
                        int32_t max_actor_id, uint64_t k, Console& out, const RankingPlan& plan,
                        ScanTally* tally) {
  PlannedScanGraph planned(actors, films, plan);
  PassPlan pass = PassPlanOf(plan, max_actor_id, k);
  const bool is_closeness = measure == Measure::kCloseness;
  // Only the requested measure gets a console, so the other is not ranked and its slot in the
  // result is not read.
  PassLines lines(actors, pass.threads, is_closeness ? &out : nullptr,
                  is_closeness ? nullptr : &out, false);
  lines.Into(pass);
  PassResult result = RunPass(*planned.graph, actors, pass);
  if (tally != nullptr) AddTally(*tally, result.tallies[MeasureIndex(measure)]);
  // The list is an element of `result`, not a local variable, so without the explicit move it
  // would be copied.
  return std::move(result.best[MeasureIndex(measure)]);
}

BothRankings ScanBothRankings(const ActorTable& actors, const FilmTable& films,
                              int32_t max_actor_id, uint64_t k, Console& closeness_out,
                              Console& harmonic_out, const RankingPlan& plan,
                              std::array<ScanTally, 2>* tallies) {
  PlannedScanGraph planned(actors, films, plan);
  HeldText harmonic_lines;
  BothRankings both = ScanBoth(*planned.graph, actors, max_actor_id, k, closeness_out,
                               harmonic_lines, plan, tallies);
  // Runs after the whole pass, so if both consoles are the same one, every closeness line precedes
  // the first harmonic line.
  harmonic_lines.WriteTo(harmonic_out);
  return both;
}

RankingList RankActors(Measure measure, const ActorTable& actors, const FilmTable& films,
                       int32_t max_actor_id, uint64_t k, const RankingSinks& sinks,
                       const RankingPlan& plan) {
  // Starts fresh for each call because ScanRanking adds to it rather than setting it.
  ScanTally tally;
  RankingList list = ScanRanking(measure, actors, films, max_actor_id, k, sinks.out, plan, &tally);
  FinishRanking(measure, list, actors, tally, sinks);
  return list;
}

// The returned pass refers to `actors` through its held lines, so the table must outlive the
// printing of those lines. The tallies are stored closeness first, the order in which closeness
// and HarmonicResult index them.
RankingPass RunRankingPass(ScanGraphOnDemand& graph, const ActorTable& actors, int32_t max_actor_id,
                           uint64_t k, Console& closeness_out, const RankingPlan& plan) {
  RankingPass pass;
  BothRankings both = ScanBoth(graph, actors, max_actor_id, k, closeness_out, pass.harmonic_lines,
                               plan, &pass.tallies);
  pass.closeness = std::move(both.closeness);
  pass.harmonic = std::move(both.harmonic);
  return pass;
}

// The progress lines were already printed during the pass, so only the statistics and the file
// remain. The pass is left unchanged and the list is returned as a copy.
RankingList closeness(const RankingPass& pass, const ActorTable& actors,
                      const RankingSinks& sinks) {
  FinishRanking(Measure::kCloseness, pass.closeness, actors, pass.tallies[0], sinks);
  return pass.closeness;
}

RankingList harmonic(const RankingPass& pass, const ActorTable& actors, const RankingSinks& sinks) {
  PrintHarmonicLines(pass, sinks.out);
  return HarmonicResult(pass, actors, sinks);
}

void PrintHarmonicLines(const RankingPass& pass, Console& out) { pass.harmonic_lines.WriteTo(out); }

// Reads the harmonic list and its tally but never harmonic_lines, so it does not depend on
// PrintHarmonicLines having finished.
RankingList HarmonicResult(const RankingPass& pass, const ActorTable& actors,
                           const RankingSinks& sinks) {
  FinishRanking(Measure::kHarmonic, pass.harmonic, actors, pass.tallies[1], sinks);
  return pass.harmonic;
}
