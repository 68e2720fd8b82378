// Streaming line reader for plain or gzip-compressed text files.
//
// The format is told by the first two bytes (the gzip magic 1f 8b), never by the file name. Gzip
// input is inflated with zlib in fixed-size blocks, including files made of several concatenated
// gzip members and files padded with zero bytes after the last member (as gzip accepts), by a
// worker thread that stays a few blocks ahead of the reader, so inflating and the caller's
// parsing overlap while memory stays constant whatever the file size. Lines are
// returned without their "\n"; a last line without "\n" is returned too. Every other byte is
// passed through unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Raised when a file cannot be opened, read or decompressed; what() names the file.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LineReader {
 public:
  // Opens `path` and reads its first bytes to tell the format. Throws InputError.
  explicit LineReader(const std::filesystem::path& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Sets `line` to the next line (valid until the next call) and returns true, or returns false
  // at the end of the file. Throws InputError on a read or decompression error.
  bool Next(std::string_view& line);

  // Number of the line last returned, counting from 1.
  std::uint64_t LineNumber() const { return line_number_; }
  // Bytes of the file itself (compressed, for gzip) consumed so far, and the file's size.
  std::uint64_t FileBytesRead() const { return file_bytes_read_.load(std::memory_order_relaxed); }
  std::uint64_t FileSize() const { return file_size_; }
  bool Compressed() const { return inflater_ != nullptr; }
  const std::filesystem::path& FilePath() const { return path_; }

 private:
  struct Inflater;

  // Reads the first bytes to tell the format and, for gzip, starts the worker.
  void OpenContents();
  // Appends the next block of text to `buffer_`; returns false at the end of the file.
  bool Fill();
  // Moves the next block inflated by the worker to `out`; returns its size, 0 at the end.
  std::size_t TakeInflated(char* out);
  // The worker thread's loop, and what it calls.
  void InflateAhead();
  std::size_t ReadFile(char* out, std::size_t capacity);
  std::size_t InflateInto(char* out, std::size_t capacity);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<Inflater> inflater_;
  std::vector<char> raw_;     // compressed bytes waiting to be inflated
  std::vector<char> buffer_;  // text; lines are cut from buffer_[begin_, length_)
  std::size_t begin_ = 0;
  std::size_t length_ = 0;
  bool at_end_ = false;
  std::uint64_t line_number_ = 0;
  std::atomic<std::uint64_t> file_bytes_read_ = 0;  // advanced by the worker, read for progress
  std::uint64_t file_size_ = 0;
};

}  // namespace tools
