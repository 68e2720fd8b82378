// Field splitting with memchr and strict decimal parsing with std::from_chars.
#include "imdb_tsv.h"

#include <charconv>
#include <cstring>

namespace imdb {

std::size_t split_fields(std::string_view line, std::span<std::string_view> fields) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const void* tab = std::memchr(line.data() + start, '\t', line.size() - start);
    const std::size_t end =
        tab != nullptr ? static_cast<std::size_t>(static_cast<const char*>(tab) - line.data())
                       : line.size();
    if (count < fields.size()) fields[count] = line.substr(start, end - start);
    ++count;
    if (tab == nullptr) return count;
    start = end + 1;
  }
}

std::optional<std::int32_t> parse_int32(std::string_view digits) {
  // from_chars alone would accept a leading '-'.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parse_id(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return parse_int32(text.substr(prefix.size()));
}

}  // namespace imdb
