// The rankings' progress lines.
#include "progress_lines.h"

#include <algorithm>
#include <utility>

using actor_centrality::DenseIndex;
using actor_centrality::Measure;

void HeldLines::Append(uint64_t key, std::string_view lines) {
  if (runs_.empty() || runs_.back().key != key) runs_.push_back(Run{key, text_.size()});
  text_ += lines;
}

HeldText HeldLines::InOrder(std::vector<HeldLines>& workers) {
  std::vector<std::pair<uint64_t, HeldText::Piece>> keyed;
  HeldText held;
  for (HeldLines& worker : workers) {
    const size_t text = held.texts.size();
    const size_t size = worker.text_.size();
    held.texts.push_back(std::move(worker.text_));
    for (size_t r = 0; r < worker.runs_.size(); ++r) {
      const size_t end = r + 1 < worker.runs_.size() ? worker.runs_[r + 1].begin : size;
      keyed.emplace_back(worker.runs_[r].key, HeldText::Piece{text, worker.runs_[r].begin, end});
    }
  }
  workers.clear();
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  held.pieces.reserve(keyed.size());
  for (const auto& [key, piece] : keyed) held.pieces.push_back(piece);
  return held;
}

void HeldText::WriteTo(Console& out) const {
  // Pieces are whole lines, and the workers' pieces alternate wherever an insertion falls between
  // them: small ones are gathered into writes of up to kWriteBytes, so that a graph with many
  // insertions does not cost a write for each piece; a piece of kOwnWriteBytes or more is written
  // as it stands, without being copied.
  constexpr size_t kWriteBytes = size_t{1} << 20;
  constexpr size_t kOwnWriteBytes = size_t{64} << 10;
  std::string batch;
  for (const Piece& piece : pieces) {
    const std::string_view text =
        std::string_view(texts[piece.text]).substr(piece.begin, piece.end - piece.begin);
    if (!batch.empty() &&
        (batch.size() + text.size() > kWriteBytes || text.size() >= kOwnWriteBytes)) {
      out.Write(batch);
      batch.clear();
    }
    if (text.size() >= kOwnWriteBytes) {
      out.Write(text);
    } else {
      batch += text;
    }
  }
  if (!batch.empty()) out.Write(batch);
}

void ProgressLines::Abandoned(DenseIndex source, const actor_centrality::KthEntry&,
                              uint64_t insertions) {
  StartLines(source);
  lines_ += " SKIPPED\n";
  WriteDecided(insertions);
}

void ProgressLines::Completed(DenseIndex source, double score) {
  StartLines(source);
  const bool closeness = measure_ == Measure::kCloseness;
  lines_ += closeness ? "\n\tCC: " : "\n\tHC: ";
  AppendGeneral(lines_, closeness ? actor_centrality::ShownCloseness(score) : score);
  lines_ += '\n';
}

// The harmonic lines go out under the ranking's lock, in the order of the insertions.
void ProgressLines::Inserting(uint64_t insertion) {
  if (measure_ == Measure::kCloseness) return;
  if (held_ != nullptr) {
    held_->Append(HeldLines::AtInsertion(insertion), lines_);
  } else {
    out_->Write(lines_);
  }
}

void ProgressLines::Inserted() {
  if (measure_ == Measure::kCloseness) out_->Write(lines_);
}

void ProgressLines::StartLines(DenseIndex source) {
  lines_.clear();
  AppendInt(lines_, actors_.IdAt(source));
  lines_ += ' ';
  lines_ += actors_.NameAt(source);
}

void ProgressLines::WriteDecided(uint64_t insertions) {
  if (held_ != nullptr) {
    held_->Append(HeldLines::AfterInsertions(insertions), lines_);
  } else {
    out_->Write(lines_);
  }
}
