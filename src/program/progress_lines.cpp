// The rankings' progress lines.
#include "progress_lines.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

using actor_centrality::DenseIndex;
using actor_centrality::Measure;

void AppendProgressLines(std::string& out, Measure measure,
                         const actor_centrality::ActorTable& actors, DenseIndex source,
                         double score) {
  AppendInt(out, actors.IdAt(source));
  out += ' ';
  out += actors.NameAt(source);
  if (std::isnan(score)) {
    out += " SKIPPED\n";
    return;
  }
  const bool closeness = measure == Measure::kCloseness;
  out += closeness ? "\n\tCC: " : "\n\tHC: ";
  AppendGeneral(out, closeness ? actor_centrality::ShownCloseness(score) : score);
  out += '\n';
}

void HeldLines::Append(uint64_t key, DenseIndex source, double score) {
  if (runs_.empty() || runs_.back().key != key) runs_.push_back(Run{key, records_.sources.size()});
  records_.sources.push_back(source);
  records_.scores.push_back(score);
}

HeldText HeldLines::InOrder(std::vector<HeldLines>& workers, Measure measure,
                            const actor_centrality::ActorTable& actors) {
  std::vector<std::pair<uint64_t, HeldText::Piece>> keyed;
  HeldText held;
  held.measure = measure;
  held.actors = &actors;
  for (HeldLines& worker : workers) {
    const size_t index = held.records.size();
    const size_t size = worker.records_.sources.size();
    held.records.push_back(std::move(worker.records_));
    for (size_t r = 0; r < worker.runs_.size(); ++r) {
      const size_t end = r + 1 < worker.runs_.size() ? worker.runs_[r + 1].begin : size;
      keyed.emplace_back(worker.runs_[r].key, HeldText::Piece{index, worker.runs_[r].begin, end});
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
  // The lines are made into text in blocks of kBlockLines on a few threads while this one writes
  // the blocks in order, so that a graph with millions of held lines takes about as long to
  // print them as it did when they were held as text; at most kAhead blocks wait to be written.
  // A block goes out in one write, so that the workers' pieces, which alternate wherever an
  // insertion falls between them, do not cost a write each.
  constexpr size_t kBlockLines = size_t{1} << 14;
  struct Place {
    size_t piece;
    size_t line;  // in records[pieces[piece].worker]
  };
  std::vector<Place> starts;  // each block's first line, and one past the last
  size_t in_block = 0;
  for (size_t p = 0; p < pieces.size(); ++p) {
    for (size_t line = pieces[p].begin; line < pieces[p].end;) {
      if (in_block == 0) starts.push_back(Place{p, line});
      const size_t taken = std::min(pieces[p].end - line, kBlockLines - in_block);
      line += taken;
      in_block = (in_block + taken) % kBlockLines;
    }
  }
  const size_t blocks = starts.size();
  starts.push_back(Place{pieces.size(), 0});
  const auto text_of = [&](size_t block) {
    std::string text;
    for (Place at = starts[block];
         at.piece < starts[block + 1].piece ||
         (at.piece == starts[block + 1].piece && at.line < starts[block + 1].line);) {
      const Piece& piece = pieces[at.piece];
      const Records& from = records[piece.worker];
      AppendProgressLines(text, measure, *actors, from.sources[at.line], from.scores[at.line]);
      if (++at.line == piece.end) {
        ++at.piece;
        at.line = at.piece < pieces.size() ? pieces[at.piece].begin : 0;
      }
    }
    return text;
  };
  const unsigned threads = std::min(std::max(1u, std::thread::hardware_concurrency()), 8u);
  if (blocks <= 1 || threads <= 1) {
    for (size_t b = 0; b < blocks; ++b) out.Write(text_of(b));
    return;
  }
  const size_t ahead = 2 * threads;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> texts(blocks);
  std::vector<char> made(blocks, 0);
  size_t next = 0;
  size_t written = 0;
  std::vector<std::thread> makers;
  for (unsigned t = 0; t < threads; ++t) {
    makers.emplace_back([&] {
      std::unique_lock<std::mutex> hold(lock);
      while (true) {
        changed.wait(hold, [&] { return next == blocks || next < written + ahead; });
        if (next == blocks) return;
        const size_t b = next++;
        hold.unlock();
        std::string text = text_of(b);
        hold.lock();
        texts[b] = std::move(text);
        made[b] = 1;
        changed.notify_all();
      }
    });
  }
  for (size_t b = 0; b < blocks; ++b) {
    std::string text;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return made[b] != 0; });
      text = std::move(texts[b]);
      written = b + 1;
    }
    changed.notify_all();
    out.Write(text);
  }
  for (std::thread& maker : makers) maker.join();
}

void ProgressLines::Abandoned(DenseIndex source, const actor_centrality::KthEntry&,
                              uint64_t insertions) {
  Decided(source, kSkipped);
  WriteDecided(insertions);
}

void ProgressLines::Completed(DenseIndex source, double score) { Decided(source, score); }

// The harmonic lines go out under the ranking's lock, in the order of the insertions.
void ProgressLines::Inserting(uint64_t insertion) {
  if (measure_ == Measure::kCloseness) return;
  if (held_ != nullptr) {
    held_->Append(HeldLines::AtInsertion(insertion), source_, score_);
  } else {
    out_->Write(lines_);
  }
}

void ProgressLines::Inserted() {
  if (measure_ == Measure::kCloseness) out_->Write(lines_);
}

void ProgressLines::Decided(DenseIndex source, double score) {
  source_ = source;
  score_ = score;
  if (held_ != nullptr) return;
  lines_.clear();
  AppendProgressLines(lines_, measure_, actors_, source, score);
}

void ProgressLines::WriteDecided(uint64_t insertions) {
  if (held_ != nullptr) {
    held_->Append(HeldLines::AfterInsertions(insertions), source_, score_);
  } else {
    out_->Write(lines_);
  }
}
