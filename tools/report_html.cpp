// Rendering of the report page.
//
// Dot plots: one row per ranked actor, a dot at the value on an axis that spans the values of the
// list, from the lowest rounded down to the highest rounded up (steps of 1, 2, 2.5 or 5 times a
// power of ten), so that the differences between ranks show; the axis starts at zero only when the
// values come near it, and the chart says so when it does not. The value is printed in a column
// after the plot as it stands in the result file. A chart is cut into SVG blocks of 25 rows that
// join seamlessly on screen and let a printed page break between blocks.
// Rank comparison: a slope chart joining each actor's closeness rank (left) to its harmonic rank
// (right); actors found in one list only get a hollow dot and a grey name.
#include "report_html.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "html_text.h"

namespace tools {

namespace {

// Bar chart geometry, in SVG user units (CSS pixels at scale 1).
constexpr int kChartWidth = 540;
constexpr int kRowHeight = 16;
constexpr std::size_t kRowsPerBlock = 25;
constexpr int kAxisHeight = 22;
constexpr int kRankRight = 28;
constexpr int kNameRight = 234;
constexpr int kPlotLeft = 246;
constexpr int kPlotRoom = kChartWidth - kPlotLeft - 76;  // the value column comes after the plot
constexpr int kValueLeft = kPlotLeft + kPlotRoom + 12;
constexpr int kDotRadius = 5;
constexpr std::size_t kBarNameCharacters = 25;

// Slope chart geometry.
constexpr int kSlopeWidth = 1000;
constexpr int kSlopeTop = 44;
constexpr int kSlopeRow = 14;
constexpr int kLeftDot = 342;
constexpr int kRightDot = kSlopeWidth - kLeftDot;
constexpr std::size_t kSlopeNameCharacters = 40;

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; color: #222; background: #fff;
       max-width: 1140px; margin: 24px auto; padding: 0 16px; line-height: 1.4; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 6px; }
p { margin: 4px 0 10px; }
.source, .note { color: #555; font-size: 13px; }
.columns { display: grid; grid-template-columns: repeat(auto-fit, minmax(540px, 1fr));
           gap: 0 40px; align-items: start; }
svg { display: block; max-width: 100%; height: auto; }
svg text { font-size: 12px; fill: #222; }
svg .rank, svg .tick { fill: #666; font-size: 11px; }
svg .grid { stroke: #e2e2e2; stroke-width: 1; }
svg .guide { stroke: #f0f0f0; stroke-width: 1; }
svg .axis-note { fill: #a33; font-size: 11px; font-style: italic; }
svg .only { fill: #888; font-style: italic; }
.closeness .dot, .dot-c { fill: #2f6db5; }
.harmonic .dot, .dot-h { fill: #d9731a; }
.hollow { fill: #fff; stroke: #888; stroke-width: 1.2; }
.up { stroke: #d9731a; } .down { stroke: #2f6db5; } .same { stroke: #999; }
.slope line { stroke-width: 1.2; stroke-opacity: 0.75; }
.swatch { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 10px; }
.swatch.up { background: #d9731a; } .swatch.down { background: #2f6db5; }
.swatch.same { background: #999; }
table { border-collapse: collapse; width: 100%; font-size: 13px; }
th, td { padding: 3px 8px; border-bottom: 1px solid #ddd; text-align: left; vertical-align: top; }
th { border-bottom: 2px solid #bbb; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.num { white-space: nowrap; }
td:nth-child(2) { width: 45%; }
@media print {
  body { max-width: none; margin: 0; padding: 0; }
  .columns { display: block; }
  section, table, svg { break-inside: avoid; }
  .chart, .slope { break-before: page; }
  .slope svg { width: auto; height: 225mm; }
}
)";

[[gnu::format(printf, 2, 3)]] void Append(std::string& out, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length > 0) out.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

struct Axis {
  double low;
  double high;
  double step;
};

// An axis from `lowest` rounded down to `highest` rounded up, in about four nice steps. It starts
// at 0 when the values reach down to within one step of it.
Axis NiceAxis(double lowest, double highest) {
  if (!(highest > lowest)) {  // one value, or all equal: a small range around it
    const double pad = highest > 0 ? highest * 0.05 : 1;
    lowest = std::max(0.0, lowest - pad);
    highest += pad;
  }
  const double rough_step = (highest - lowest) / 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough_step)));
  double step = 10 * magnitude;
  for (const double multiple : {1.0, 2.0, 2.5, 5.0}) {
    if (multiple * magnitude >= rough_step) {
      step = multiple * magnitude;
      break;
    }
  }
  double low = std::floor(lowest / step + 1e-9) * step;
  if (low <= step) low = 0;
  return {low, std::ceil(highest / step - 1e-9) * step, step};
}

// Rank (1-based) of each actor id in `list`; an id listed twice keeps its better rank.
std::map<std::int32_t, std::size_t> RanksById(const std::vector<RankedActor>& list) {
  std::map<std::int32_t, std::size_t> ranks;
  for (std::size_t i = 0; i < list.size(); ++i) ranks.emplace(list[i].id, i + 1);
  return ranks;
}

void DotPlot(std::string& out, const std::vector<RankedActor>& list, const char* kind,
             const char* measure) {
  Append(out, "<section class=\"chart %s\">\n<h2>Top %zu by %s centrality</h2>\n", kind,
         list.size(), measure);
  if (list.empty()) {
    out += "<p class=\"note\">No actor in this list.</p>\n</section>\n";
    return;
  }
  double lowest = list.front().value;
  double highest = lowest;
  for (const RankedActor& actor : list) {
    lowest = std::min(lowest, actor.value);
    highest = std::max(highest, actor.value);
  }
  const Axis axis = NiceAxis(lowest, highest);
  const int ticks = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
  auto x_of = [&](double value) {
    return kPlotLeft + (value - axis.low) / (axis.high - axis.low) * kPlotRoom;
  };
  if (axis.low > 0) {
    Append(out,
           "<p class=\"note\">One dot per actor, on an axis from %g to %g that does not start "
           "at zero: the gaps between the dots show the differences between the ranks.</p>\n",
           axis.low, axis.high);
  } else {
    out += "<p class=\"note\">One dot per actor, on an axis from zero.</p>\n";
  }

  for (std::size_t start = 0; start < list.size(); start += kRowsPerBlock) {
    const std::size_t end = std::min(list.size(), start + kRowsPerBlock);
    const int top = start == 0 ? kAxisHeight : 0;
    const int height =
        top + static_cast<int>(end - start) * kRowHeight + (end == list.size() ? 6 : 0);
    Append(out,
           "<svg class=\"dots\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" role=\"img\" "
           "aria-label=\"%s centrality, ranks %zu to %zu, axis from %g to %g\">\n",
           kChartWidth, height, kChartWidth, height, measure, start + 1, end, axis.low, axis.high);
    for (int k = 0; k <= ticks; ++k) {
      const double x = x_of(axis.low + k * axis.step);
      Append(out, "<line class=\"grid\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>\n", x, top, x,
             height);
      if (start == 0) {
        Append(out, "<text class=\"tick\" x=\"%.1f\" y=\"14\" text-anchor=\"middle\">%g</text>\n",
               x, axis.low + k * axis.step);
      }
    }
    if (start == 0 && axis.low > 0) {
      Append(out,
             "<text class=\"axis-note\" x=\"%d\" y=\"14\" text-anchor=\"end\">axis starts at "
             "%g, not 0 &#8594;</text>\n",
             kPlotLeft - 22, axis.low);
    }
    for (std::size_t i = start; i < end; ++i) {
      const RankedActor& actor = list[i];
      const int y = top + static_cast<int>(i - start) * kRowHeight;
      const std::string value = HtmlText(actor.value_text);
      Append(out, "<g><title>%zu. ", i + 1);
      out += HtmlText(actor.name) + ": " + value + "</title>";
      Append(out, "<text class=\"rank\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%zu</text>",
             kRankRight, y + 12, i + 1);
      Append(out, "<text class=\"name\" x=\"%d\" y=\"%d\" text-anchor=\"end\">", kNameRight,
             y + 12);
      out += HtmlLabel(actor.name, kBarNameCharacters) + "</text>";
      Append(out, "<line class=\"guide\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>", kPlotLeft,
             y + 8, kPlotLeft + kPlotRoom, y + 8);
      Append(out, "<circle class=\"dot\" cx=\"%.1f\" cy=\"%d\" r=\"%d\"/>", x_of(actor.value),
             y + 8, kDotRadius);
      Append(out, "<text class=\"value\" x=\"%d\" y=\"%d\">", kValueLeft, y + 12);
      out += value + "</text></g>\n";
    }
    out += "</svg>\n";
  }
  out += "</section>\n";
}

void SlopeChart(std::string& out, const std::vector<RankedActor>& closeness,
                const std::vector<RankedActor>& harmonic) {
  const auto closeness_rank = RanksById(closeness);
  const auto harmonic_rank = RanksById(harmonic);
  const std::size_t rows = std::max(closeness.size(), harmonic.size());
  const int height = kSlopeTop + static_cast<int>(rows) * kSlopeRow + 8;
  auto center = [](std::size_t rank) {
    return kSlopeTop + static_cast<int>(rank - 1) * kSlopeRow + kSlopeRow / 2;
  };

  out +=
      "<section class=\"slope\">\n<h2>Rank by closeness against rank by harmonic centrality</h2>\n";
  out +=
      "<p class=\"note\">Each line joins an actor's closeness rank (left) to its harmonic rank "
      "(right). Line colour: <span class=\"swatch up\"></span>ranked higher by harmonic "
      "<span class=\"swatch down\"></span>ranked higher by closeness "
      "<span class=\"swatch same\"></span>same rank. Hollow dots and grey names: not in the "
      "other list.</p>\n";
  Append(out,
         "<svg viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" role=\"img\" aria-label=\"Rank "
         "comparison\">\n",
         kSlopeWidth, height, kSlopeWidth, height);
  Append(out, "<text x=\"%d\" y=\"18\" text-anchor=\"end\" font-weight=\"bold\">Closeness</text>\n",
         kLeftDot - 8);
  Append(out, "<text x=\"%d\" y=\"18\" font-weight=\"bold\">Harmonic</text>\n", kRightDot + 8);

  for (std::size_t i = 0; i < closeness.size(); ++i) {
    const auto other = harmonic_rank.find(closeness[i].id);
    if (other == harmonic_rank.end() || closeness_rank.at(closeness[i].id) != i + 1) continue;
    const std::size_t to = other->second;
    const char* direction = to < i + 1 ? "up" : to > i + 1 ? "down" : "same";
    Append(out, "<line class=\"%s\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"><title>", direction,
           kLeftDot, center(i + 1), kRightDot, center(to));
    out += HtmlText(closeness[i].name);
    Append(out, ": closeness rank %zu, harmonic rank %zu</title></line>\n", i + 1, to);
  }

  auto side = [&](const std::vector<RankedActor>& list,
                  const std::map<std::int32_t, std::size_t>& other_ranks, bool left) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const bool in_both = other_ranks.contains(list[i].id);
      const int y = center(i + 1);
      const int dot = left ? kLeftDot : kRightDot;
      const char* anchor = left ? "end" : "start";
      Append(out, "<circle class=\"%s\" cx=\"%d\" cy=\"%d\" r=\"3\"/>",
             in_both ? (left ? "dot-c" : "dot-h") : "hollow", dot, y);
      Append(out, "<text class=\"rank\" x=\"%d\" y=\"%d\" text-anchor=\"%s\">%zu</text>",
             left ? dot - 8 : dot + 8, y + 4, anchor, i + 1);
      Append(out, "<text class=\"%s\" x=\"%d\" y=\"%d\" text-anchor=\"%s\"><title>",
             in_both ? "name" : "name only", left ? dot - 34 : dot + 34, y + 4, anchor);
      out += HtmlText(list[i].name) + "</title>" + HtmlLabel(list[i].name, kSlopeNameCharacters) +
             "</text>\n";
    }
  };
  side(closeness, harmonic_rank, true);
  side(harmonic, closeness_rank, false);
  out += "</svg>\n</section>\n";
}

void TopTable(std::string& out, const ReportContent& content, const std::vector<RankedActor>& list,
              const std::vector<RankedActor>& other, const char* measure,
              const char* other_measure) {
  const auto other_rank = RanksById(other);
  const std::size_t shown = std::min<std::size_t>(10, list.size());
  Append(out, "<section>\n<h2>Top %zu by %s</h2>\n", shown, measure);
  Append(out,
         "<table><thead><tr><th class=\"num\">Rank</th><th>Actor</th><th class=\"num\">%s</th>"
         "<th class=\"num\">Films</th><th class=\"num\">Co-actors</th>"
         "<th class=\"num\">%s rank</th></tr></thead>\n<tbody>\n",
         measure, other_measure);
  for (std::size_t i = 0; i < shown; ++i) {
    const RankedActor& actor = list[i];
    Append(out, "<tr><td class=\"num\">%zu</td><td>", i + 1);
    out += HtmlText(actor.name) + "</td><td class=\"num\">" + HtmlText(actor.value_text) + "</td>";
    const auto counts = content.counts.find(actor.id);
    if (counts != content.counts.end()) {
      Append(out, "<td class=\"num\">%zu</td><td class=\"num\">%zu</td>", counts->second.films,
             counts->second.co_actors);
    } else {
      out += "<td class=\"num\">&mdash;</td><td class=\"num\">&mdash;</td>";
    }
    const auto rank = other_rank.find(actor.id);
    if (rank != other_rank.end()) {
      Append(out, "<td class=\"num\">%zu</td></tr>\n", rank->second);
    } else {
      out += "<td class=\"num\">not ranked</td></tr>\n";
    }
  }
  out += "</tbody></table>\n</section>\n";
}

}  // namespace

std::string RenderReport(const ReportContent& content) {
  std::string out;
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Actor centrality report</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>Actor centrality report</h1>\n";

  const auto harmonic_rank = RanksById(content.harmonic);
  std::size_t in_both = 0;
  for (const auto& [id, rank] : RanksById(content.closeness)) in_both += harmonic_rank.count(id);
  out += "<p class=\"source\">From " + HtmlText(content.source) + ": ";
  Append(out,
         "%zu actors ranked by closeness centrality, %zu by harmonic centrality, %zu in both "
         "lists. Both measure how near an actor is to the others in the co-appearance graph "
         "(actors are adjacent when they play in the same film); higher is more central.</p>\n",
         content.closeness.size(), content.harmonic.size(), in_both);
  if (content.counts.empty()) {
    out +=
        "<p class=\"note\">Films and co-actors are not shown: the input lists could not be "
        "read.</p>\n";
  } else {
    out +=
        "<p class=\"note\">Films: distinct films of the actor in the input lists. Co-actors: "
        "distinct other actors sharing at least one of those films.</p>\n";
  }

  out += "<div class=\"columns\">\n";
  TopTable(out, content, content.closeness, content.harmonic, "Closeness", "Harmonic");
  TopTable(out, content, content.harmonic, content.closeness, "Harmonic", "Closeness");
  out += "</div>\n<div class=\"columns\">\n";
  DotPlot(out, content.closeness, "closeness", "closeness");
  DotPlot(out, content.harmonic, "harmonic", "harmonic");
  out += "</div>\n";
  SlopeChart(out, content.closeness, content.harmonic);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tools
