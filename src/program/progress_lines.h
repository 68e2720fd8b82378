// The progress lines of the rankings: for each scanned actor, "ID NAME SKIPPED", or "ID NAME"
// followed by its value line ("\tCC: " or "\tHC: " and the value shown), written whole as the
// scans are decided, or held in memory until their ranking's turn as a source and a score, and
// written out as text only then.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "core.h"
#include "ranking_pass.h"
#include "scores.h"

// The progress lines of `source` in `measure`: "ID NAME SKIPPED" when `score` is kSkipped, else
// "ID NAME" and the value line of its score.
inline constexpr double kSkipped = std::numeric_limits<double>::quiet_NaN();  // no score is NaN
void AppendProgressLines(std::string& out, actor_centrality::Measure measure,
                         const actor_centrality::ActorTable& actors,
                         actor_centrality::DenseIndex source, double score);

// Progress lines kept in memory until their turn, as records of a source and its score (kSkipped
// for a skip), written out as text only when printed: the records of the workers that held them,
// and the pieces of those records in the order in which they are printed.
struct HeldText {
  struct Records {
    std::vector<actor_centrality::DenseIndex> sources;
    std::vector<double> scores;  // beside sources
  };
  struct Piece {
    size_t worker;  // in records
    size_t begin;
    size_t end;
  };
  actor_centrality::Measure measure = actor_centrality::Measure::kHarmonic;
  const actor_centrality::ActorTable* actors = nullptr;
  std::vector<Records> records;
  std::vector<Piece> pieces;

  // Writes the lines of the pieces on `out` in order, each whole, many to a write.
  void WriteTo(Console& out) const;
};

// The lines of a pass that ranks both measures, kept by each worker in memory until the pass ends
// instead of being appended to one shared text under a lock: each piece is keyed by where it goes
// among the insertions into the list. The lines of insertion i go at 2i; any other piece, a skip
// or an entry that cannot enter, goes at 2c + 1, c being the insertions counted when it was
// decided, after the last insertion that its decision may rely on. A worker's keys never
// decrease, so the pieces of all workers in the order of their keys (a worker's own pieces in
// their order) are the lines in the order of the insertions, each piece after every insertion
// that shut it out, as the shared text would hold them.
class HeldLines {
 public:
  static uint64_t AtInsertion(uint64_t insertion) { return 2 * insertion; }
  static uint64_t AfterInsertions(uint64_t insertions) { return 2 * insertions + 1; }

  // Appends the lines of `source` with `score` (kSkipped for a skip) at `key`, no smaller than
  // the key of the last piece appended.
  void Append(uint64_t key, actor_centrality::DenseIndex source, double score);
  // The pieces of every worker's lines in `measure` in the order of their keys, ties in the
  // workers' order; the workers' records are moved into it.
  static HeldText InOrder(std::vector<HeldLines>& workers, actor_centrality::Measure measure,
                          const actor_centrality::ActorTable& actors);

 private:
  struct Run {
    uint64_t key;
    size_t begin;  // in records_; a run ends where the next begins
  };
  HeldText::Records records_;
  std::vector<Run> runs_;
};

// One worker's progress lines in one measure: written on `out` (closeness lines once their entry
// is in the list, harmonic lines under the list's lock, in the order of the insertions), or kept
// in `held` (HeldLines) when not null.
class ProgressLines final : public actor_centrality::ScanEvents {
 public:
  ProgressLines(actor_centrality::Measure measure, const actor_centrality::ActorTable& actors,
                Console* out, HeldLines* held)
      : measure_(measure), actors_(actors), out_(out), held_(held) {}

  void Abandoned(actor_centrality::DenseIndex source, const actor_centrality::KthEntry&,
                 uint64_t insertions) override;
  void Completed(actor_centrality::DenseIndex source, double score) override;
  void ShutOut(uint64_t insertions) override { WriteDecided(insertions); }
  void Inserting(uint64_t insertion) override;
  void Inserted() override;

 private:
  // Keeps the source decided and its score (kSkipped for a skip); its lines are made at once
  // unless they are held, outside the list's lock.
  void Decided(actor_centrality::DenseIndex source, double score);
  // Writes the lines of a source decided without the list's lock, `insertions` counted after the
  // k-th entry that decided it was read.
  void WriteDecided(uint64_t insertions);

  const actor_centrality::Measure measure_;
  const actor_centrality::ActorTable& actors_;
  Console* const out_;  // null when the lines are held
  HeldLines* const held_;
  actor_centrality::DenseIndex source_ = 0;  // the source decided last, and its score
  double score_ = kSkipped;
  std::string lines_;
};
