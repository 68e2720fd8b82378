// The console writer and the shared text formatting.
#include "console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

bool Console::AwaitWritable() const {
  pollfd request{fd_, POLLOUT, 0};
  for (;;) {
    if (::poll(&request, 1, -1) >= 0) return true;  // a hang-up or error shows at the next write
    if (errno != EINTR) return false;
  }
}

namespace {

// Bytes handed to the writing thread beyond which a Write waits: the output of a stalled reader
// does not pile up in memory.
constexpr size_t kMostHanded = size_t{1} << 20;

}  // namespace

void Console::Write(std::string_view bytes) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (capture_ != nullptr) {
    capture_->append(bytes);
    return;
  }
  if (writing_) {
    handed_out_.wait(hold, [&] { return !writing_ || handed_.size() < kMostHanded; });
    if (writing_) {
      handed_.append(bytes);
      return;
    }
  }
  writing_ = true;
  hold.unlock();
  WriteAll(bytes);
  hold.lock();
  while (!handed_.empty()) {
    sending_.swap(handed_);
    hold.unlock();
    handed_out_.notify_all();  // room for the Writes waiting on a full hand-over
    WriteAll(sending_);
    sending_.clear();
    hold.lock();
  }
  writing_ = false;
  hold.unlock();
  handed_out_.notify_all();
}

void Console::WriteAll(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // A descriptor in non-blocking mode (a reader may set it on a shared pipe) takes no more
      // for now: wait until it does, so that nothing is dropped.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitWritable()) continue;
      return;  // a closed or failing console cannot be reported anywhere
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

Console& Console::Out() {
  static Console out(STDOUT_FILENO);
  return out;
}

Console& Console::Err() {
  static Console err(STDERR_FILENO);
  return err;
}

void AppendInt(std::string& out, int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendUnsigned(std::string& out, uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendCounts(std::string& out,
                  std::span<const std::pair<std::string_view, uint64_t>> labelled_counts) {
  for (const auto& [label, count] : labelled_counts) {
    out += label;
    AppendUnsigned(out, count);
  }
}

// The text of printf's "%g" (6 significant digits, the shorter of fixed and exponent forms),
// without printf's parsing of a format and its locale lookups: a value is printed for every
// source of every ranking.
void AppendGeneral(std::string& out, double value) {
  char digits[40];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
  out.append(digits, result.ptr);
}
