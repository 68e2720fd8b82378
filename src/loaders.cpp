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

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

void ReportBadLine(Console& out, uint64_t line_number, std::string_view suffix) {
  std::string message = "Could not read the line ";
  AppendUnsigned(message, line_number);
  message += suffix;
  message += '\n';
  out.Write(message);
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Index from id to dense position for linking, where every relation line looks up two ids: an
// open-addressing hash table answers in about one probe where a binary search takes twenty. If the
// ids cluster so that a run of occupied slots grows long, it falls back to binary search, so a
// lookup never costs more than a bounded probe or a logarithmic search.
class IdIndex {
 public:
  explicit IdIndex(std::span<const int32_t> sorted_ids) : ids_(sorted_ids) {
    unsigned bits = 4;
    while ((size_t{1} << bits) < 2 * ids_.size()) ++bits;
    shift_ = 32 - bits;
    mask_ = (size_t{1} << bits) - 1;
    slots_.assign(mask_ + 1, Slot{0, kEmpty});
    for (DenseIndex i = 0; i < ids_.size(); ++i) {
      size_t slot = Home(ids_[i]);
      while (slots_[slot].index != kEmpty) slot = (slot + 1) & mask_;
      slots_[slot] = Slot{ids_[i], i};
    }
    size_t run = 0;
    for (size_t pass = 0; pass < 2 * slots_.size(); ++pass) {  // runs may wrap around the end
      run = slots_[pass & mask_].index == kEmpty ? 0 : run + 1;
      if (run > kLongestRun) {
        slots_.clear();
        break;
      }
    }
  }

  // Starts loading the slot where a search for `id` begins, so that several lookups overlap.
  void Prefetch(int32_t id) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(id)]);
  }

  std::optional<DenseIndex> Find(int32_t id) const {
    if (slots_.empty()) {
      const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
      if (it == ids_.end() || *it != id) return std::nullopt;
      return static_cast<DenseIndex>(it - ids_.begin());
    }
    for (size_t slot = Home(id);; slot = (slot + 1) & mask_) {
      if (slots_[slot].index == kEmpty) return std::nullopt;
      if (slots_[slot].id == id) return slots_[slot].index;
    }
  }

 private:
  struct Slot {
    int32_t id;
    DenseIndex index;
  };
  static constexpr DenseIndex kEmpty = ~DenseIndex{0};
  static constexpr size_t kLongestRun = 64;
  size_t Home(int32_t id) const {
    return ((static_cast<uint32_t>(id) * uint32_t{0x9E3779B1}) >> shift_) & mask_;
  }

  std::span<const int32_t> ids_;
  std::vector<Slot> slots_;
  unsigned shift_ = 0;
  size_t mask_ = 0;
};

}  // namespace

FileSource::FileSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FileSource::Read(char* buffer, size_t capacity) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;  // a read error ends the file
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

LineReader::LineReader(ByteSource& source)
    : source_(source), buffer_(new char[kBlockSize]), capacity_(kBlockSize) {}

bool LineReader::Next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.get() + begin_;
    if (const void* feed = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_)) {
      const size_t size = static_cast<size_t>(static_cast<const char*>(feed) - start);
      line = std::string_view(start, size);
      begin_ += size + 1;
      scanned_ = 0;
      return true;
    }
    scanned_ = end_ - begin_;
    if (at_end_) {
      if (begin_ == end_) return false;
      line = std::string_view(start, end_ - begin_);  // last line without a line feed
      begin_ = end_;
      scanned_ = 0;
      return true;
    }
    // Move the partial line to the front, grow the buffer if the line fills it, read more.
    if (begin_ > 0) {
      std::memmove(buffer_.get(), start, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == capacity_) {
      std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
      std::memcpy(larger.get(), buffer_.get(), end_);
      buffer_ = std::move(larger);
      capacity_ *= 2;
    }
    const size_t got = source_.Read(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) at_end_ = true;
    end_ += got;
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

// Calls `process` for every non-empty line. A line it rejects (returns false), or whose
// processing runs out of memory, is reported with its 1-based number in the file.
template <class Process>
void ForEachLine(ByteSource& source, std::string_view suffix, Console& out, Process process) {
  LineReader reader(source);
  std::string_view line;
  for (uint64_t line_number = 1; reader.Next(line); ++line_number) {
    if (line.empty()) continue;
    bool accepted = false;
    try {
      accepted = process(SplitAtFirstTab(line));
    } catch (const std::bad_alloc&) {
      accepted = false;
    }
    if (!accepted) ReportBadLine(out, line_number, suffix);
  }
}

template <class Record>
void LoadList(ByteSource& source, IdTable<Record>& table, std::string_view suffix, int32_t* max_id,
              Console& out) {
  table.ReserveNames(source.SizeHint());
  ForEachLine(source, suffix, out, [&](const LineFields& fields) {
    const std::optional<int32_t> id = ParseId(fields.first);
    if (!id) return false;
    table.Store(*id, fields.second);
    if (max_id != nullptr && *id > *max_id) *max_id = *id;
    return true;
  });
  table.Seal();
}

template void LoadList(ByteSource&, ActorTable&, std::string_view, int32_t*, Console&);
template void LoadList(ByteSource&, FilmTable&, std::string_view, int32_t*, Console&);

void LinkRelations(ByteSource& source, ActorTable& actors, FilmTable& films, Console& out) {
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
    for (size_t i = 0; i < batched; ++i) actor_index.Prefetch(batch[i].actor_id);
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
  ForEachLine(source, kRelationsSuffix, out, [&](const LineFields& fields) {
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
    if (batched == kBatch) resolve_batch();
    return true;
  });
  resolve_batch();

  std::vector<int32_t> other_ids(pair_actor.size());
  for (size_t i = 0; i < pair_film.size(); ++i) other_ids[i] = films.IdAt(pair_film[i]);
  actors.AssignLists(pair_actor, other_ids, pair_film);
  for (size_t i = 0; i < pair_actor.size(); ++i) other_ids[i] = actors.IdAt(pair_actor[i]);
  films.AssignLists(pair_film, other_ids, pair_actor);
}

void DataRead(Console& out) {
  // Both lists are opened before either is read.
  FileSource actor_list{std::string(kActorListPath)};
  FileSource film_list{std::string(kFilmListPath)};
  LoadList(actor_list, A, kActorsSuffix, &MAX_ACTOR_ID, out);
  LoadList(film_list, F, kFilmsSuffix, nullptr, out);
}

void BuildGraph(Console& out) {
  FileSource relation_list{std::string(kRelationListPath)};
  LinkRelations(relation_list, A, F, out);
}

void DataRead() { DataRead(Console::Out()); }

void BuildGraph() { BuildGraph(Console::Out()); }
