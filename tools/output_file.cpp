// Temporary-file-then-rename output; rename(2) within one directory replaces the target at once.
#include "output_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace tools {

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  // Sits beside the target since a rename cannot cross file systems; the process id separates
  // concurrent runs: "out/a.html" in process 42 gives "out/.a.html.tmp-42".
  temporary_ = target_.parent_path() /
               ("." + target_.filename().string() + ".tmp-" + std::to_string(getpid()));
  if (!target_.parent_path().empty()) std::filesystem::create_directories(target_.parent_path());
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) fail();
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  // Output abandoned before the rename, as after an exception, leaves the old target as it was.
  if (!placed_) std::remove(temporary_.c_str());
}

void OutputFile::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail();
}

void OutputFile::write_int(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void OutputFile::close() {
  const int status = std::fclose(file_);
  // Cleared before the check: even a failed fclose ends the stream, and the destructor must not
  // close it again.
  file_ = nullptr;
  if (status != 0) fail();
}

void OutputFile::rename_into_place() {
  // Call after close(), which flushes the buffered bytes; renaming earlier could expose a partial
  // file.
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail();
  placed_ = true;
}

void OutputFile::fail() const {
  throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(errno));
}

}  // namespace tools
