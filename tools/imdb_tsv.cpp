// Field splitting and strict decimal parsing, both by plain byte loops.
#include "imdb_tsv.h"

#include <cstdint>

namespace imdb {

std::size_t SplitFields(std::string_view line, std::span<std::string_view> fields) {
  // A plain loop: fields are short, so a memchr call per field would cost more than it saves.
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\t') continue;
    if (count < fields.size()) fields[count] = line.substr(start, i - start);
    ++count;
    start = i + 1;
  }
  if (count < fields.size()) fields[count] = line.substr(start);
  return count + 1;
}

std::optional<std::int32_t> ParseInt32(std::string_view digits) {
  // At most 10 digits fit; accumulating in 64 bits leaves no room for overflow before the check.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseId(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return ParseInt32(text.substr(prefix.size()));
}

}  // namespace imdb
