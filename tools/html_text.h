// Text for HTML and inline SVG from raw bytes: invalid UTF-8 and control characters become
// U+FFFD so the page stays valid whatever the bytes, markup characters are escaped, and long
// labels are shortened by characters (never inside a UTF-8 sequence).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// `bytes` as valid UTF-8: each byte that does not start a well-formed sequence, and each control
// character other than tab, line feed and carriage return, is replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Escapes & < > " ' in valid UTF-8 text for element content and quoted attribute values.
std::string EscapeHtml(std::string_view text);

// Valid UTF-8 text cut to at most `max_characters` code points, ending in "…" when cut.
std::string Shorten(std::string_view text, std::size_t max_characters);

// The three steps for a label taken from a file: ValidUtf8, then Shorten, then EscapeHtml.
std::string HtmlLabel(std::string_view bytes, std::size_t max_characters);
inline std::string HtmlText(std::string_view bytes) { return EscapeHtml(ValidUtf8(bytes)); }

}  // namespace tools
