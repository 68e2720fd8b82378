// Display width of UTF-8 text and word wrapping by it.
#include "text_width.h"

namespace tools {

namespace {

// Whether the code point is drawn two columns wide (the East Asian wide and fullwidth blocks).
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int TextColumns(std::string_view text) {
  int columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    char32_t c = byte;
    if (byte >= 0xC0) {
      const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
      c = byte & (0x3F >> extra);
      for (int k = 1; k <= extra && i + k < text.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    columns += IsWide(c) ? 2 : 1;
  }
  return columns;
}

std::string_view CutToColumns(std::string_view text, int columns) {
  int used = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const int width = TextColumns(text.substr(i, next - i));
    if (used + width > columns) return text.substr(0, i);
    used += width;
    i = next;
  }
  return text;
}

std::string WrapText(std::string_view text, int columns, std::string_view indent) {
  std::string wrapped;
  int used = 0;            // columns of the line being filled
  bool line_empty = true;  // no word on it yet
  for (;;) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    const int width = TextColumns(word);
    if (!line_empty && used + 1 + width > columns) {
      wrapped += '\n';
      wrapped += indent;
      used = TextColumns(indent);
    } else if (!line_empty) {
      wrapped += ' ';
      ++used;
    }
    wrapped += word;
    used += width;
    line_empty = false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return wrapped + '\n';
}

}  // namespace tools
