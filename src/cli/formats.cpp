// Delimited text with minimal quoting, JSON through nlohmann::json, and the terminal table with
// its columns sized by the widest cell (in terminal columns, for names in any script).
#include "formats.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "progress_bar.h"  // tools::TextColumns

namespace actor_rank {

namespace {

// `field` as one field between `delimiter`s: quoted, its quotes doubled, when it holds the
// delimiter, a quote or a line end.
void AppendField(std::string& out, std::string_view field, char delimiter) {
  if (field.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::array<std::string, std::size(kColumns)> Cells(const Row& row) {
  return {std::string(row.measure),
          std::to_string(row.rank),
          std::to_string(row.id),
          std::string(row.name),
          ShortestText(row.score),
          std::to_string(row.reach),
          row.average_distance ? ShortestText(*row.average_distance) : std::string(),
          row.tied_with_kth ? "true" : "false"};
}

std::string Delimited(std::span<const Row> rows, char delimiter) {
  std::string out;
  for (const std::string_view column : kColumns) {
    if (column != kColumns[0]) out += delimiter;
    out += column;
  }
  out += '\n';
  for (const Row& row : rows) {
    bool first = true;
    for (const std::string& cell : Cells(row)) {
      if (!first) out += delimiter;
      first = false;
      AppendField(out, cell, delimiter);
    }
    out += '\n';
  }
  return out;
}

std::string Json(std::span<const Row> rows) {
  std::string out = "[";
  for (const Row& row : rows) {
    nlohmann::ordered_json record;
    record["measure"] = row.measure;
    record["rank"] = row.rank;
    record["id"] = row.id;
    record["name"] = row.name;
    record["score"] = row.score;
    record["reach"] = row.reach;
    record["average_distance"] =
        row.average_distance ? nlohmann::ordered_json(*row.average_distance) : nullptr;
    record["tied_with_kth"] = row.tied_with_kth;
    out += &row == rows.data() ? "\n" : ",\n";
    // Names are bytes as the lists hold them: one that is not UTF-8 gets U+FFFD in place of
    // each bad byte, as JSON text must be UTF-8.
    out += record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

// One block per ranking: its name, then the columns but the measure's, aligned; a tie with the
// k-th score is marked in the last column.
std::string Table(std::span<const Row> rows) {
  constexpr std::array<std::string_view, 7> kHeader = {
      "rank", "id", "name", "score", "reach", "average distance", "tie"};
  constexpr std::array<bool, 7> kRightAligned = {true, true, false, true, true, true, false};
  std::string out;
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin;
    while (end < rows.size() && rows[end].measure == rows[begin].measure) ++end;
    std::vector<std::array<std::string, 7>> lines;
    lines.push_back({});
    std::copy(kHeader.begin(), kHeader.end(), lines.back().begin());
    for (std::size_t i = begin; i < end; ++i) {
      const std::array<std::string, std::size(kColumns)> cells = Cells(rows[i]);
      std::string name = cells[3];
      std::replace_if(
          name.begin(), name.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
          ' ');
      char distance[32] = "";
      if (rows[i].average_distance) {
        std::snprintf(distance, sizeof distance, "%.4f", *rows[i].average_distance);
      }
      lines.push_back({cells[1], cells[2], name, cells[4], cells[5], distance,
                       rows[i].tied_with_kth ? "= k-th" : ""});
    }
    std::array<int, 7> widths{};
    for (const auto& line : lines) {
      for (std::size_t c = 0; c < line.size(); ++c) {
        widths[c] = std::max(widths[c], tools::TextColumns(line[c]));
      }
    }
    if (begin > 0) out += '\n';
    out += rows[begin].measure;
    out += '\n';
    for (const auto& line : lines) {
      std::string text;
      for (std::size_t c = 0; c < line.size(); ++c) {
        const auto padding = static_cast<std::size_t>(widths[c] - tools::TextColumns(line[c]));
        if (c > 0) text += "  ";
        if (kRightAligned[c]) text.append(padding, ' ');
        text += line[c];
        if (!kRightAligned[c]) text.append(padding, ' ');
      }
      while (text.ends_with(' ')) text.pop_back();
      out += text;
      out += '\n';
    }
    begin = end;
  }
  return out;
}

}  // namespace

std::string Render(std::span<const Row> rows, Format format) {
  switch (format) {
    case Format::kTsv:
      return Delimited(rows, '\t');
    case Format::kCsv:
      return Delimited(rows, ',');
    case Format::kJson:
      return Json(rows);
    case Format::kTable:
      return Table(rows);
  }
  return {};
}

}  // namespace actor_rank
