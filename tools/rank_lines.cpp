// The ranks' lines put out in the program's order (rank_lines.h).
#include "rank_lines.h"

#include <charconv>
#include <cstddef>
#include <system_error>
#include <utility>

namespace tools {

namespace {

// Cuts each rank's bytes into lines and sorts every line by the stage that rank has reached.
// Progress lines pass through the rank's held event into either a waiting buffer or ready_,
// depending on head_done_ and harmonic_released_; Release empties the waiting buffers once those
// gates open. Feed and Finish end by writing ready_ in one go, and Finish must come last, since
// the table goes out only there.
constexpr std::string_view kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?";

}  // namespace

RankLines::RankLines(int ranks, Console& out) : out_(out), ranks_(ranks) {
  RankAt(0).stage = Stage::kHead;
}

// Growing the vector moves the ranks, so a reference from an earlier call is invalid once a higher
// rank is first seen.
RankLines::Rank& RankLines::RankAt(int rank) {
  if (static_cast<size_t>(rank) >= ranks_seen_.size()) {
    ranks_seen_.resize(static_cast<size_t>(rank) + 1);
    if (rank >= ranks_) ranks_ = rank + 1;  // more ranks than announced
  }
  return ranks_seen_[static_cast<size_t>(rank)];
}

void RankLines::Feed(int rank, std::string_view bytes) {
  std::string& line = RankAt(rank).line;  // RankAt adds no rank after this
  for (size_t feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n')) {
    if (line.empty()) {
      Line(rank, bytes.substr(0, feed));
    } else {
      line.append(bytes.substr(0, feed));
      // The exchange empties the stored start before Line runs, so the next line begins afresh.
      Line(rank, std::exchange(line, {}));
    }
    bytes.remove_prefix(feed + 1);
  }
  line.append(bytes);
  PutOut();
}

void RankLines::Line(int rank, std::string_view text) {
  Rank& from = RankAt(rank);
  switch (from.stage) {
    case Stage::kHead:
      Append(ready_, text);
      if (saw_banner_) {  // the line after the banner ends the head
        from.stage = Stage::kCloseness;
        head_done_ = true;
        Release();
      }
      saw_banner_ = saw_banner_ || text == kBanner;
      return;
    case Stage::kTable:
      Append(from.table, text);
      return;
    case Stage::kCloseness:
    case Stage::kHarmonic:
      if (rank == 0 && text.empty()) {  // the final table starts: rank 0's progress lines are over
        // The held event must be filed while the stage still names its ranking. EndCloseness then
        // counts rank 0 if no repeated actor did so, or the harmonic lines would wait until
        // Finish.
        EndEvent(from);
        if (from.stage == Stage::kCloseness) EndCloseness(from);
        from.stage = Stage::kTable;
        Append(from.table, text);
        return;
      }
      ProgressLine(from, text);
      return;
  }
}

void RankLines::ProgressLine(Rank& rank, std::string_view text) {
  if (text.starts_with('\t')) {  // the value line of the head line held
    Append(rank.event, text);
    EndEvent(rank);
    return;
  }
  EndEvent(rank);  // a head line that no value line followed: a skip
  if (rank.stage == Stage::kCloseness) {
    int32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // With head lines for 5, 9 and 5 again, the third insert fails, so the stage changes before
    // that line is held and it is filed as harmonic.
    if (error == std::errc() && !rank.named.insert(id).second) EndCloseness(rank);
  }
  Append(rank.event, text);
}

void RankLines::EndEvent(Rank& rank) {
  if (rank.event.empty()) return;
  if (rank.stage == Stage::kHarmonic) {
    (harmonic_released_ ? ready_ : rank.harmonic_waiting) += rank.event;
  } else {
    (head_done_ ? ready_ : rank.closeness_waiting) += rank.event;
  }
  rank.event.clear();
}

void RankLines::EndCloseness(Rank& rank) {
  rank.stage = Stage::kHarmonic;
  rank.named = {};
  ++ranks_in_harmonic_;
  Release();
}

void RankLines::Release() {
  if (!head_done_) return;
  for (Rank& rank : ranks_seen_) {
    ready_ += rank.closeness_waiting;
    rank.closeness_waiting = {};
  }
  // With 4 ranks, 3 in harmonic keep everyone's harmonic lines waiting; the fourth releases them,
  // rank by rank.
  if (harmonic_released_ || ranks_in_harmonic_ < ranks_) return;
  harmonic_released_ = true;
  for (Rank& rank : ranks_seen_) {
    ready_ += rank.harmonic_waiting;
    rank.harmonic_waiting = {};
  }
}

void RankLines::Append(std::string& to, std::string_view line) {
  to.append(line);
  to += '\n';
}

void RankLines::PutOut() {
  if (!ready_.empty()) out_.Write(ready_);
  ready_.clear();
}

void RankLines::Finish() {
  for (size_t r = 0; r < ranks_seen_.size(); ++r) {
    if (ranks_seen_[r].line.empty()) continue;
    const std::string text = std::exchange(ranks_seen_[r].line, {});
    Line(static_cast<int>(r), text);
  }
  // Held events go first, while the gates are as they were, so that Release puts them out in their
  // ranking's place.
  for (Rank& rank : ranks_seen_) EndEvent(rank);
  head_done_ = true;
  ranks_in_harmonic_ = ranks_;
  Release();
  for (const Rank& rank : ranks_seen_) ready_ += rank.table;
  PutOut();
}

}  // namespace tools
