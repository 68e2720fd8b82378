// UTF-8 validation by the well-formed byte ranges of Unicode's table 3-7, one code point at a time.
#include "html_text.h"

#include <cstdint>

namespace tools {

namespace {

// Turns raw bytes into text fit for HTML in three stages: repair to valid UTF-8, cut by code
// points, escape markup. Shorten relies on the repair, since it finds characters merely by
// skipping continuation bytes. Escaping comes last because a later cut could split an entity and
// would count its letters as characters.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed sequence at the start of `rest`, or 0 when there is none.
std::size_t SequenceLength(std::string_view rest, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 80 to F0 8F would encode values below U+10000, which have shorter forms.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The size test must come first: it keeps byte(1) and the loop below inside `rest`.
  if (rest.size() < length || byte(1) < low || byte(1) > high) return 0;
  // Keeps the lead's payload bits: E2 80 A6 gives 2, then 0x80, then 0x2026.
  code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  return length;
}

bool IsUnwantedControl(std::uint32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::uint32_t code_point = 0;
    const std::size_t length = SequenceLength(bytes, code_point);
    if (length == 0 || IsUnwantedControl(code_point)) {
      text += kReplacement;
      // A bad sequence gives up one byte, so the next is tried as a start: E2 80 41 becomes two
      // replacements and "A".
      bytes.remove_prefix(length == 0 ? 1 : length);
    } else {
      text += bytes.substr(0, length);
      bytes.remove_prefix(length);
    }
  }
  return text;
}

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Going bytewise is fine, as bytes of multi-byte sequences are all 0x80 or above.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Shorten(std::string_view text, std::size_t max_characters) {
  std::size_t characters = 0;
  std::size_t cut = text.size();  // byte offset after max_characters - 1 code points
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    // Leaves room for the ellipsis: with a limit of 3, "abcd" becomes "ab…", while "abc" is
    // returned whole.
    if (characters + 1 == max_characters) cut = i;
    if (++characters > max_characters) return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

std::string HtmlLabel(std::string_view bytes, std::size_t max_characters) {
  return EscapeHtml(Shorten(ValidUtf8(bytes), max_characters));
}

}  // namespace tools
