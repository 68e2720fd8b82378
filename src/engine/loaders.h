// Loading: the actor and film lists into the tables, and the relation list that links them.
//
// Input is read in large blocks and cut into lines at line feeds (a carriage return stays part of
// its line). A line is split at its first tab; an id field is read like strtol in base 10 into a
// 32-bit signed value. A line that cannot be read (a bad id, or too long to hold) is reported with
// its 1-based line number and skipped; a file that cannot be opened reads as empty. What else the
// reading found (a file that did not open, CR LF line ends) is returned for the caller to tell.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"

namespace actor_centrality {

// A source of bytes: a file, or memory in tests. Read returns 0 at the end or on a read error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(char* buffer, size_t capacity) = 0;
  // The errno of the read error that ended the source early (EIO), 0 while none has.
  virtual int ReadError() const { return 0; }
  // The number of bytes still to come, when known in advance (0 otherwise): a hint for reserving.
  virtual uint64_t SizeHint() const { return 0; }
};

class FileSource final : public ByteSource {
 public:
  // A file that cannot be opened, or is a directory, reads as empty.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  size_t Read(char* buffer, size_t capacity) override;
  uint64_t SizeHint() const override;
  int ReadError() const override { return read_error_; }
  // Why the file reads as empty without having been read: the errno of the failed open (EISDIR
  // for a directory); 0 when it is open.
  int OpenError() const { return open_error_; }

 private:
  int fd_ = -1;
  int open_error_ = 0;
  int read_error_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
  size_t Read(char* buffer, size_t capacity) override;
  uint64_t SizeHint() const override { return rest_.size(); }

 private:
  std::string_view rest_;
};

// The longest line the loaders hold: far above any real record, and a bound on the memory that
// an input without line feeds (a device, a corrupt or sparse file) can take.
inline constexpr size_t kLongestLine = size_t{64} << 20;

// Cuts a byte source into lines. The view returned by Next stays valid until the next call.
class LineReader {
 public:
  explicit LineReader(ByteSource& source, size_t longest_line = kLongestLine);

  enum class Status {
    kLine,     // `line` is the next line
    kTooLong,  // the next line was longer than the longest line or than memory could hold; it
               // was skipped up to its line feed and `line` holds nothing to use
    kEnd,      // no line is left
  };
  Status Next(std::string_view& line);

 private:
  // Drops the line being read, up to and including its line feed; returns kTooLong.
  Status SkipRestOfLine(std::string_view& line);

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: only bytes read are ever looked at
  size_t capacity_;
  size_t longest_line_;
  size_t begin_ = 0;    // first byte of the next line
  size_t scanned_ = 0;  // bytes from begin_ known to hold no line feed
  size_t end_ = 0;      // end of the bytes read so far
  bool at_end_ = false;
};

struct LineFields {
  std::string_view first;   // before the first tab, or the whole line
  std::string_view second;  // after the first tab, or the whole line
};
LineFields SplitAtFirstTab(std::string_view line);

// Leading white space, one optional sign, decimal digits as far as they go, the rest ignored.
// No digit, or a value outside the 32-bit signed range, gives nothing.
std::optional<int32_t> ParseId(std::string_view field);

enum class LineProblem { kMalformed, kTooLong };

// What reading one list found besides its records and its bad lines.
struct ListRead {
  std::string_view path;        // the file, when a loading stage read it from its fixed path
  int open_error = 0;           // FileSource::OpenError of that file
  int read_error = 0;           // ByteSource::ReadError once read: the list was cut there
  uint64_t lines = 0;           // lines read, empty ones included
  uint64_t nonempty_lines = 0;  // of which not empty
  uint64_t records = 0;         // lines stored (relations: linked)
  uint64_t bad_lines = 0;       // lines reported
  uint64_t lines_with_tab = 0;  // non-empty lines that hold a tab
  uint64_t crlf_lines = 0;      // lines that end in a carriage return (CR LF line ends)
  uint64_t unknown_ids = 0;     // relations naming an actor or a film absent from its table
};

// Told of each line that cannot be read (a bad id, or too long to hold), in file order.
class BadLines {
 public:
  virtual ~BadLines() = default;
  virtual void Report(uint64_t line_number, LineProblem problem) = 0;
};

// Reads one actor or film list into `table` (stores, then seals). Raises *max_id, when given, to
// the largest id stored. A line longer than `longest_line` bytes is reported and skipped.
template <class Record>
ListRead LoadList(ByteSource& source, IdTable<Record>& table, int32_t* max_id, BadLines& bad_lines,
                  size_t longest_line = kLongestLine);

// Links actors and films from a relation list ("film id TAB actor id") and assigns every list of
// both tables. Lines naming an id absent from its table are dropped without a report (but
// counted); a line longer than `longest_line` bytes is reported and skipped.
ListRead LinkRelations(ByteSource& source, ActorTable& actors, FilmTable& films,
                       BadLines& bad_lines, size_t longest_line = kLongestLine);

}  // namespace actor_centrality
