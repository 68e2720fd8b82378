// Text as a terminal shows it: the columns a UTF-8 string takes (one per character, two for the
// East Asian wide ones), a string cut to a number of columns, and text wrapped at a width.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The width of the program's messages and help texts: a terminal's default.
inline constexpr int kMessageColumns = 80;

// Columns of `text` on a terminal: one per UTF-8 character, two for East Asian wide ones.
int TextColumns(std::string_view text);

// `text` cut to at most `columns` columns, never inside a UTF-8 character.
std::string_view CutToColumns(std::string_view text, int columns);

// `text` (one paragraph) broken at spaces into lines of at most `columns` columns, each ending in
// a line feed, the lines after the first starting with `indent`. A word wider than a line stands
// whole on a line of its own.
std::string WrapText(std::string_view text, int columns = kMessageColumns,
                     std::string_view indent = "  ");

}  // namespace tools
