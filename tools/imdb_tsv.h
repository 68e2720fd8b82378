// Field-level parsing of the IMDb dataset files: tab-separated lines without quoting, "\N" for a
// null field, identifiers such as "tt0000001" and "nm0000001" whose number is the id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace imdb {

inline constexpr std::string_view kNull = "\\N";

// Splits `line` at every tab into `fields`. Returns the number of fields the line has; `fields`
// is filled only when that number equals fields.size().
std::size_t SplitFields(std::string_view line, std::span<std::string_view> fields);

// A non-empty run of decimal digits that fits in a 32-bit signed int, nothing else.
std::optional<std::int32_t> ParseInt32(std::string_view digits);

// "tt0000123" with prefix "tt" -> 123; a wrong prefix or a number too large for int32 -> nullopt.
std::optional<std::int32_t> ParseId(std::string_view text, std::string_view prefix);

}  // namespace imdb
