// The console writer that every stage prints through, and the text formatting they share.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The one writer for console output. Each Write puts its bytes out whole, in one piece that no
// other Write's bytes split, in the order of the calls, waiting while a non-blocking descriptor is
// full. One thread at a time writes to the descriptor: a Write made meanwhile hands its bytes to
// that thread and returns, and the writing thread puts out everything handed to it, in one write
// where it can, before its own Write returns. So the bytes of every Write that has returned are on
// the file once no Write is under way (at the latest when the threads that print have ended), and
// threads printing at a high rate neither queue up on the descriptor nor make a system call each.
// While a slow reader lets the handed bytes pile up past a bound, a Write waits instead.
// A failing descriptor (closed pipe, full disk) loses the bytes quietly. Tests capture the output
// in a string instead.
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
  // Puts the bytes on the descriptor, however many writes it takes.
  void WriteAll(std::string_view bytes) const;
  // Waits until the descriptor takes more bytes; false when it cannot be waited for.
  bool AwaitWritable() const;

  int fd_ = -1;
  std::string* capture_ = nullptr;
  std::mutex mutex_;
  bool writing_ = false;                // a thread is writing, and takes what is handed over
  std::string handed_;                  // bytes handed to the writing thread, in call order
  std::string sending_;                 // the writing thread's batch (kept for its capacity)
  std::condition_variable handed_out_;  // the handed bytes went out, or the writer is done
};

// Text formatting shared by every stage that prints.
void AppendInt(std::string& out, int64_t value);
void AppendUnsigned(std::string& out, uint64_t value);
// Each label followed by its count, as in "label 1, label 2".
void AppendCounts(std::string& out,
                  std::span<const std::pair<std::string_view, uint64_t>> labelled_counts);
// The default floating-point notation of the output: like printf's "%g" (6 significant digits).
void AppendGeneral(std::string& out, double value);
