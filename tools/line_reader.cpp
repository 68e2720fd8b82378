// Streaming line reader: plain files are read in blocks; gzip files are inflated in blocks with
// zlib (member after member) by a worker thread that hands them over through a short queue. Lines
// are cut with memchr from a buffer that only ever holds one block plus the unfinished line
// before it.
#include "line_reader.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "paths.h"

namespace tools {

namespace {

constexpr std::size_t kRawBlock = 256 * 1024;    // compressed bytes read from the file at once
constexpr std::size_t kTextBlock = 1024 * 1024;  // text produced at once
constexpr std::size_t kBlocksAhead = 4;          // inflated blocks the worker may keep ready

std::string Describe(const std::filesystem::path& path, const std::string& problem) {
  return ShownPath(path) + ": " + problem;
}

}  // namespace

struct LineReader::Inflater {
  // Used by the worker only.
  z_stream stream{};
  bool in_member = false;   // inside a gzip member whose end has not been seen yet
  bool in_padding = false;  // in the zero bytes after the last member

  // Shared with the reader, under `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<char>> ready;   // inflated blocks, in file order
  std::vector<std::vector<char>> spare;  // handed-back blocks, reused to spare allocations
  bool finished = false;                 // no block will follow the ready ones
  bool stopping = false;                 // the reader is being destroyed
  std::exception_ptr error;              // why the worker finished early
  std::thread worker;

  Inflater() {
    // 15 + 16: the largest window, gzip wrapper only (the magic bytes have been checked).
    if (inflateInit2(&stream, 15 + 16) != Z_OK) throw InputError("zlib: cannot start inflating");
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

LineReader::LineReader(const std::filesystem::path& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) throw InputError(Describe(path, std::strerror(errno)));
  try {
    OpenContents();
  } catch (...) {
    std::fclose(file_);  // the destructor does not run for a constructor that throws
    throw;
  }
}

void LineReader::OpenContents() {
  struct stat info {};
  if (fstat(fileno(file_), &info) != 0 || S_ISDIR(info.st_mode)) {
    throw InputError(Describe(path_, "not a readable file"));
  }
  file_size_ = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;

  raw_.resize(kRawBlock);
  buffer_.resize(2 * kTextBlock);
  const std::size_t first = ReadFile(raw_.data(), raw_.size());
  const bool gzip = first >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f &&
                    static_cast<unsigned char>(raw_[1]) == 0x8b;
  if (gzip) {
    inflater_ = std::make_unique<Inflater>();
    inflater_->stream.next_in = reinterpret_cast<Bytef*>(raw_.data());
    inflater_->stream.avail_in = static_cast<uInt>(first);
    inflater_->worker = std::thread([this] { InflateAhead(); });
  } else {
    std::memcpy(buffer_.data(), raw_.data(), first);
    length_ = first;
    at_end_ = first == 0;
  }
}

LineReader::~LineReader() {
  if (inflater_ != nullptr) {
    {
      const std::lock_guard lock(inflater_->mutex);
      inflater_->stopping = true;
    }
    inflater_->changed.notify_all();
    inflater_->worker.join();
  }
  if (file_ != nullptr) std::fclose(file_);
}

void LineReader::InflateAhead() {
  Inflater& shared = *inflater_;
  try {
    for (;;) {
      std::vector<char> block;
      {
        const std::lock_guard lock(shared.mutex);
        if (!shared.spare.empty()) {
          block = std::move(shared.spare.back());
          shared.spare.pop_back();
        }
      }
      block.resize(kTextBlock);
      block.resize(InflateInto(block.data(), block.size()));
      std::unique_lock lock(shared.mutex);
      shared.changed.wait(lock,
                          [&] { return shared.stopping || shared.ready.size() < kBlocksAhead; });
      if (shared.stopping) return;
      if (block.empty()) {
        shared.finished = true;
      } else {
        shared.ready.push_back(std::move(block));
      }
      shared.changed.notify_all();
      if (shared.finished) return;
    }
  } catch (...) {
    const std::lock_guard lock(shared.mutex);
    shared.error = std::current_exception();
    shared.finished = true;
    shared.changed.notify_all();
  }
}

std::size_t LineReader::TakeInflated(char* out) {
  Inflater& shared = *inflater_;
  std::vector<char> block;
  {
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return !shared.ready.empty() || shared.finished; });
    if (shared.ready.empty()) {
      if (shared.error) std::rethrow_exception(shared.error);
      return 0;
    }
    block = std::move(shared.ready.front());
    shared.ready.pop_front();
  }
  shared.changed.notify_all();
  std::memcpy(out, block.data(), block.size());
  const std::size_t size = block.size();
  const std::lock_guard lock(shared.mutex);
  shared.spare.push_back(std::move(block));
  return size;
}

std::size_t LineReader::ReadFile(char* out, std::size_t capacity) {
  const std::size_t got = std::fread(out, 1, capacity, file_);
  if (got < capacity && std::ferror(file_)) throw InputError(Describe(path_, std::strerror(errno)));
  file_bytes_read_.fetch_add(got, std::memory_order_relaxed);
  return got;
}

std::size_t LineReader::InflateInto(char* out, std::size_t capacity) {
  z_stream& stream = inflater_->stream;
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(capacity);
  while (stream.avail_out == capacity) {
    if (stream.avail_in == 0) {
      const std::size_t got = ReadFile(raw_.data(), raw_.size());
      if (got == 0) {
        if (inflater_->in_member) throw InputError(Describe(path_, "truncated gzip data"));
        return 0;
      }
      stream.next_in = reinterpret_cast<Bytef*>(raw_.data());
      stream.avail_in = static_cast<uInt>(got);
    }
    if (!inflater_->in_member && (inflater_->in_padding || *stream.next_in == 0)) {
      // Zero bytes after a member pad the file to a block size; gzip ignores them, and so do we.
      // (A member starts with the magic bytes, never with 0.)
      inflater_->in_padding = true;
      while (stream.avail_in > 0 && *stream.next_in == 0) {
        ++stream.next_in;
        --stream.avail_in;
      }
      if (stream.avail_in > 0) {
        throw InputError(Describe(path_, "gzip: other data after the zero padding at the end"));
      }
      continue;
    }
    inflater_->in_member = true;
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // Another gzip member may follow (files joined with cat are valid gzip).
      inflater_->in_member = false;
      inflateReset(&stream);
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      const char* why = stream.msg != nullptr ? stream.msg : "corrupt gzip data";
      throw InputError(Describe(path_, std::string("gzip: ") + why));
    }
  }
  return capacity - stream.avail_out;
}

bool LineReader::Fill() {
  if (at_end_) return false;
  // Keep only the unfinished line, at the front, and make room for one more block after it.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, length_ - begin_);
    length_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - length_ < kTextBlock) buffer_.resize(length_ + kTextBlock);
  char* free_space = buffer_.data() + length_;
  const std::size_t room = buffer_.size() - length_;
  const std::size_t got = Compressed() ? TakeInflated(free_space) : ReadFile(free_space, room);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  length_ += got;
  return true;
}

bool LineReader::Next(std::string_view& line) {
  std::size_t scan_from = begin_;
  for (;;) {
    const char* base = buffer_.data();
    const void* newline = std::memchr(base + scan_from, '\n', length_ - scan_from);
    if (newline != nullptr) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(newline) - base);
      line = std::string_view(base + begin_, end - begin_);
      begin_ = end + 1;
      ++line_number_;
      return true;
    }
    const std::size_t unfinished = length_ - begin_;
    if (!Fill()) {
      if (begin_ == length_) return false;
      line = std::string_view(buffer_.data() + begin_, length_ - begin_);
      begin_ = length_;
      ++line_number_;
      return true;
    }
    scan_from = begin_ + unfinished;  // Fill() moved the unfinished line to the front
  }
}

}  // namespace tools
