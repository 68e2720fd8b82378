// Actor, film and relation list loaders.
#include "loaders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "id_index.h"

namespace actor_centrality {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
// The most of a list's size reserved for its names ahead: a larger list grows its arena as it goes.
constexpr uint64_t kLargestNameReservation = uint64_t{1} << 30;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

FileSource::FileSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    open_error_ = errno;
    return;
  }
  // A directory opens, but every read of it fails: say so now, since it reads as empty too.
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    open_error_ = EISDIR;
  }
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FileSource::Read(char* buffer, size_t capacity) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) {
      read_error_ = errno;  // a read error ends the file
      return 0;
    }
  }
}

uint64_t FileSource::SizeHint() const {
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

size_t MemorySource::Read(char* buffer, size_t capacity) {
  const size_t n = std::min(capacity, rest_.size());
  std::memcpy(buffer, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

LineReader::LineReader(ByteSource& source, size_t longest_line)
    : source_(source),
      buffer_(new char[kBlockSize]),
      capacity_(kBlockSize),
      longest_line_(longest_line) {}

LineReader::Status LineReader::Next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.get() + begin_;
    if (const void* feed = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_)) {
      const size_t size = static_cast<size_t>(static_cast<const char*>(feed) - start);
      begin_ += size + 1;
      scanned_ = 0;
      if (size > longest_line_) {
        line = {};
        return Status::kTooLong;
      }
      line = std::string_view(start, size);
      return Status::kLine;
    }
    scanned_ = end_ - begin_;
    if (scanned_ > longest_line_) return SkipRestOfLine(line);
    if (at_end_) {
      if (begin_ == end_) return Status::kEnd;
      line = std::string_view(start, end_ - begin_);  // last line without a line feed
      begin_ = end_;
      scanned_ = 0;
      return Status::kLine;
    }
    // Move the partial line to the front, grow the buffer if the line fills it, read more.
    if (begin_ > 0) {
      std::memmove(buffer_.get(), start, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == capacity_) {
      // Doubling, up to one byte past the longest line: enough to tell that a line is longer.
      const size_t larger_capacity =
          longest_line_ - capacity_ >= capacity_ ? 2 * capacity_ : longest_line_ + 1;
      std::unique_ptr<char[]> larger(new (std::nothrow) char[larger_capacity]);
      if (larger == nullptr) return SkipRestOfLine(line);  // a line memory cannot hold
      std::memcpy(larger.get(), buffer_.get(), end_);
      buffer_ = std::move(larger);
      capacity_ = larger_capacity;
    }
    const size_t got = source_.Read(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) at_end_ = true;
    end_ += got;
  }
}

LineReader::Status LineReader::SkipRestOfLine(std::string_view& line) {
  line = {};
  for (;;) {
    const char* unscanned = buffer_.get() + begin_ + scanned_;
    if (const void* feed = std::memchr(unscanned, '\n', end_ - begin_ - scanned_)) {
      begin_ = static_cast<size_t>(static_cast<const char*>(feed) - buffer_.get()) + 1;
      scanned_ = 0;
      return Status::kTooLong;
    }
    begin_ = end_ = scanned_ = 0;  // all of it belongs to the line: drop it
    if (at_end_) return Status::kTooLong;
    const size_t got = source_.Read(buffer_.get(), capacity_);
    if (got == 0) at_end_ = true;
    end_ = got;
  }
}

LineFields SplitAtFirstTab(std::string_view line) {
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return {line, line};
  return {line.substr(0, tab), line.substr(tab + 1)};
}

std::optional<int32_t> ParseId(std::string_view field) {
  const char* p = field.data();
  const char* const end = p + field.size();
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* const first_digit = p;
  // Past 2^31 the value is out of range whatever follows, so the digits stop counting there.
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; p < end; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    if (digit > 9) break;
    if (magnitude <= kLimit) magnitude = magnitude * 10 + digit;
  }
  if (p == first_digit || magnitude > kLimit) return std::nullopt;
  if (!negative && magnitude == kLimit) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                       : static_cast<int64_t>(magnitude));
}

// Calls `process` for every non-empty line. A line it rejects (returns false), a line too long
// to hold, or one whose processing runs out of memory, is reported with its 1-based number in the
// file. Returns what it counted.
template <class Process>
ListRead ForEachLine(ByteSource& source, size_t longest_line, BadLines& bad_lines,
                     Process process) {
  LineReader reader(source, longest_line);
  std::string_view line;
  ListRead read;
  uint64_t line_number = 1;
  for (;; ++line_number) {
    const LineReader::Status status = reader.Next(line);
    if (status == LineReader::Status::kEnd) break;
    read.lines = line_number;
    if (status == LineReader::Status::kLine && line.empty()) continue;
    ++read.nonempty_lines;
    read.crlf_lines += line.ends_with('\r');
    bool accepted = false;
    if (status == LineReader::Status::kLine) {
      const LineFields fields = SplitAtFirstTab(line);
      read.lines_with_tab += fields.first.size() != line.size();
      try {
        accepted = process(fields);
      } catch (const std::bad_alloc&) {
        accepted = false;
      }
    }
    if (!accepted) {
      ++read.bad_lines;
      bad_lines.Report(line_number, status == LineReader::Status::kLine ? LineProblem::kMalformed
                                                                        : LineProblem::kTooLong);
    }
  }
  read.lines = line_number - 1;
  read.read_error = source.ReadError();
  return read;
}

template <class Record>
ListRead LoadList(ByteSource& source, IdTable<Record>& table, int32_t* max_id, BadLines& bad_lines,
                  size_t longest_line) {
  // The size of the source is only a hint: a reservation memory cannot hold (a huge sparse file)
  // is skipped, and the arena grows as the names come.
  try {
    table.ReserveNames(std::min(source.SizeHint(), kLargestNameReservation));
  } catch (const std::bad_alloc&) {
  }
  uint64_t stored = 0;
  ListRead read = ForEachLine(source, longest_line, bad_lines, [&](const LineFields& fields) {
    const std::optional<int32_t> id = ParseId(fields.first);
    if (!id) return false;
    table.Store(*id, fields.second);
    ++stored;
    if (max_id != nullptr && *id > *max_id) *max_id = *id;
    return true;
  });
  read.records = stored;
  table.Seal();
  return read;
}

template ListRead LoadList(ByteSource&, ActorTable&, int32_t*, BadLines&, size_t);
template ListRead LoadList(ByteSource&, FilmTable&, int32_t*, BadLines&, size_t);

ListRead LinkRelations(ByteSource& source, ActorTable& actors, FilmTable& films,
                       BadLines& bad_lines, size_t longest_line) {
  // Accepted pairs in file order; the lists are built from them at the end, stably, so each list
  // holds its ids in the order of the relation lines.
  std::vector<DenseIndex> pair_actor;
  std::vector<DenseIndex> pair_film;
  const IdIndex actor_index(actors.Ids());
  const IdIndex film_index(films.Ids());

  // Lines are resolved in batches: the lookups of a batch are prefetched together, so that their
  // cache misses overlap instead of following one another.
  struct ParsedPair {
    int32_t film_id;
    int32_t actor_id;
  };
  constexpr size_t kBatch = 256;
  std::array<ParsedPair, kBatch> batch;
  size_t batched = 0;
  const auto resolve_batch = [&] {
    for (size_t i = 0; i < batched; ++i) {
      actor_index.Prefetch(batch[i].actor_id);
      film_index.Prefetch(batch[i].film_id);
    }
    for (size_t i = 0; i < batched; ++i) {
      // An id absent from its table: the line is dropped without a message.
      const std::optional<DenseIndex> actor = actor_index.Find(batch[i].actor_id);
      if (!actor) continue;
      const std::optional<DenseIndex> film = film_index.Find(batch[i].film_id);
      if (!film) continue;
      pair_actor.push_back(*actor);
      pair_film.push_back(*film);
    }
    batched = 0;
  };
  uint64_t accepted = 0;
  ListRead read = ForEachLine(source, longest_line, bad_lines, [&](const LineFields& fields) {
    const std::optional<int32_t> film_id = ParseId(fields.first);
    if (!film_id) return false;
    const std::optional<int32_t> actor_id = ParseId(fields.second);
    if (!actor_id) return false;
    // Room in both columns for every batched line first: running out of memory is then the
    // fault of this line alone, and no append of a batch can fail halfway.
    if (pair_actor.capacity() - pair_actor.size() <= batched) {
      const size_t room = std::max<size_t>(4 * kBatch, 2 * pair_actor.capacity());
      pair_actor.reserve(room);
      pair_film.reserve(room);
    }
    batch[batched++] = ParsedPair{*film_id, *actor_id};
    ++accepted;
    if (batched == kBatch) resolve_batch();
    return true;
  });
  resolve_batch();
  read.records = pair_actor.size();
  read.unknown_ids = accepted - read.records;

  std::vector<int32_t> other_ids(pair_actor.size());
  for (size_t i = 0; i < pair_film.size(); ++i) other_ids[i] = films.IdAt(pair_film[i]);
  actors.AssignLists(pair_actor, other_ids, pair_film);
  for (size_t i = 0; i < pair_actor.size(); ++i) other_ids[i] = actors.IdAt(pair_actor[i]);
  films.AssignLists(pair_film, other_ids, pair_actor);
  return read;
}

}  // namespace actor_centrality
