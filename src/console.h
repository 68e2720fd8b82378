// The console writer that every stage prints through, and the text formatting they share.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The one writer for console output. Each Write puts its bytes out whole, in one piece, and they
// are on the file (flushed) before Write returns, waiting while a non-blocking descriptor is full;
// writers on several threads never interleave within a piece. A failing descriptor (closed pipe,
// full disk) loses the bytes quietly. Tests capture the output in a string instead.
class Console {
 public:
  explicit Console(int fd) : fd_(fd) {}
  explicit Console(std::string* capture) : capture_(capture) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(std::string_view bytes);

  static Console& Out();  // standard output
  static Console& Err();  // standard error

 private:
  // Waits until the descriptor takes more bytes; false when it cannot be waited for.
  bool AwaitWritable() const;

  int fd_ = -1;
  std::string* capture_ = nullptr;
  std::mutex mutex_;
};

// Text formatting shared by every stage that prints.
void AppendInt(std::string& out, int64_t value);
void AppendUnsigned(std::string& out, uint64_t value);
// Each label followed by its count, as in "label 1, label 2".
void AppendCounts(std::string& out,
                  std::span<const std::pair<std::string_view, uint64_t>> labelled_counts);
// The default floating-point notation of the output: like printf's "%g" (6 significant digits).
void AppendGeneral(std::string& out, double value);
