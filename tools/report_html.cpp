// Rendering of the report page.
//
// Ranks are competition ranks (equal exact values share a rank), in every table and chart; the
// lists come in the order of the ranks. Names are
// shown with the actor's id beside them, since different people often share a name.
// Dot plots: one row per ranked actor, a dot at the value on an axis that spans the values of the
// list, from the lowest rounded down to the highest rounded up (steps of 1, 2, 2.5 or 5 times a
// power of ten), so that the differences between ranks show; the axis starts at zero only when the
// values come near it, and the chart says so when it does not. The value is printed in a column
// after the plot as it stands in the result file. A chart is cut into SVG blocks of 25 rows that
// join seamlessly on screen and let a printed page break between blocks.
// Rank comparison: a slope chart of the top 20 of each list, joining each actor's closeness rank
// (left) to its harmonic rank (right); an actor in one top 20 only gets a hollow dot and a short
// stub giving its rank in the other list.
#include "report_html.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "html_text.h"

namespace tools {

namespace {

// Dot plot geometry, in SVG user units (CSS pixels at scale 1).
constexpr int kChartWidth = 560;
// A row holds a dot 10 units across (twice kDotRadius) and text of 11 or 12 pixels, so a smaller
// height would make neighbouring dots touch. The offsets y + 8 for the middle and y + 12 for the
// text baseline in DotPlot are written for this height and must change with it.
constexpr int kRowHeight = 16;
constexpr std::size_t kRowsPerBlock = 25;
constexpr int kAxisHeight = 22;
// This and the next two are right edges: rank, id and name are anchored at their end, so each text
// grows leftwards from its edge, and a long one runs into the column before it rather than into
// the plot.
constexpr int kRankRight = 24;
constexpr int kIdRight = 82;
constexpr int kNameRight = 262;
constexpr int kPlotLeft = 272;
// With the present numbers the plot is 560 - 272 - 76 = 212 units wide, from 272 to 484. The value
// column then starts at 496 and has 64 units left for its text.
constexpr int kPlotRoom = kChartWidth - kPlotLeft - 76;  // the value column comes after the plot
constexpr int kValueLeft = kPlotLeft + kPlotRoom + 12;
constexpr int kDotRadius = 5;
constexpr std::size_t kBarNameCharacters = 25;

// Slope chart geometry.
constexpr std::size_t kSlopePlaces = 20;
constexpr int kSlopeWidth = 1000;
constexpr int kSlopeTop = 44;
constexpr int kSlopeRow = 20;
constexpr int kLeftDot = 330;
// Mirrors the left dots about the middle of the chart: 1000 - 330 = 670. Names get the same 330
// units on either side, and the lines cross the 340 units between.
constexpr int kRightDot = kSlopeWidth - kLeftDot;
constexpr int kStub = 36;
constexpr std::size_t kSlopeNameCharacters = 30;

// Distances listed one by one in the harmonic table before the rest are summed up.
constexpr std::size_t kProfileDistances = 6;

// The class names here are the ones the functions below write into their tags, so a renamed class
// has to change in both places. The 560px column minimum equals kChartWidth: two plots and the
// 40px gap take 1160 pixels, which fits the body's 1180.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; color: #222; background: #fff;
       max-width: 1180px; margin: 24px auto; padding: 0 16px; line-height: 1.4; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 6px; }
h3 { font-size: 14px; margin: 14px 0 4px; display: inline; }
p { margin: 4px 0 10px; }
.source, .note { color: #555; font-size: 13px; }
.warning { color: #a33; font-size: 13px; }
.columns { display: grid; grid-template-columns: repeat(auto-fit, minmax(560px, 1fr));
           gap: 0 40px; align-items: start; }
svg { display: block; max-width: 100%; height: auto; }
svg text { font-size: 12px; fill: #222; }
svg .rank, svg .tick { fill: #666; font-size: 11px; }
svg .id, .id { fill: #777; color: #777; font-size: 11px; }
svg .grid { stroke: #e2e2e2; stroke-width: 1; }
svg .guide { stroke: #f0f0f0; stroke-width: 1; }
svg .axis-note { fill: #a33; font-size: 11px; font-style: italic; }
svg .only { fill: #888; font-style: italic; }
svg .elsewhere { fill: #777; font-size: 11px; font-style: italic; paint-order: stroke;
                 stroke: #fff; stroke-width: 3px; }
.closeness .dot, .dot-c { fill: #2f6db5; }
.harmonic .dot, .dot-h { fill: #d9731a; }
.hollow { fill: #fff; stroke: #888; stroke-width: 1.2; }
.up { stroke: #d9731a; } .down { stroke: #2f6db5; } .same { stroke: #999; }
.slope line { stroke-width: 1.4; stroke-opacity: 0.8; }
.slope line.stub { stroke: #aaa; stroke-dasharray: 3 2; }
.swatch { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 10px; }
.swatch.up { background: #d9731a; } .swatch.down { background: #2f6db5; }
.swatch.same { background: #999; }
table { border-collapse: collapse; width: 100%; font-size: 13px; }
th, td { padding: 3px 8px; border-bottom: 1px solid #ddd; text-align: left; vertical-align: top; }
th { border-bottom: 2px solid #bbb; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.num { white-space: nowrap; }
td.differs { color: #a33; }
table.facts { width: auto; }
table.facts th { border-bottom: 1px solid #ddd; font-weight: normal; color: #555; }
.films { font-size: 12px; color: #333; margin: 4px 0 10px; }
details { margin: 6px 0; }
summary { cursor: pointer; font-size: 13px; }
table.top { width: auto; min-width: 60%; }
@media print {
  body { max-width: none; margin: 0; padding: 0; }
  .columns { display: block; }
  section, table, svg { break-inside: avoid; }
  .chart, .slope { break-before: page; }
  section.films-of { break-before: page; break-inside: auto; }
}
)";

// Formats onto the end of `out` through a fixed buffer, so one call adds at most 1023 bytes and
// cuts off the rest. Names, titles and paths of unknown length are therefore appended with +=
// between calls. The attribute lets the compiler check the arguments against the format.
[[gnu::format(printf, 2, 3)]] void Append(std::string& out, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which can exceed the buffer, hence
  // the minimum; the last byte of the buffer is the terminator and is not copied. A negative
  // result is a formatting error and adds nothing.
  if (length > 0) out.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// The ends are whole multiples of `step`, so the number of steps between them is an integer up to
// rounding, which DotPlot relies on when it counts its ticks.
struct Axis {
  double low;
  double high;
  double step;
};

// An axis from `lowest` rounded down to `highest` rounded up, in about four nice steps. It starts
// at 0 when the values reach down to within one step of it.
Axis NiceAxis(double lowest, double highest) {
  // Without a range the rough step would be zero and its logarithm useless. A lone value of 2000
  // gets the range 1900 to 2100; a list of zeros gets 0 to 1.
  if (!(highest > lowest)) {  // one value, or all equal: a small range around it
    const double pad = highest > 0 ? highest * 0.05 : 1;
    lowest = std::max(0.0, lowest - pad);
    highest += pad;
  }
  // The step is the smallest nice number not below a quarter of the range. For values from 9100 to
  // 12300 the quarter is 800 and the magnitude 100; 100, 200, 250 and 500 are all too small, so
  // the step stays at its preset of 1000 and the axis runs from 9000 to 13000.
  const double rough_step = (highest - lowest) / 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough_step)));
  double step = 10 * magnitude;
  for (const double multiple : {1.0, 2.0, 2.5, 5.0}) {
    if (multiple * magnitude >= rough_step) {
      step = multiple * magnitude;
      break;
    }
  }
  // The small tolerance keeps a value that lies on a multiple of the step from being pushed a
  // whole step outwards when the division comes out a hair below or above the integer.
  double low = std::floor(lowest / step + 1e-9) * step;
  // For values from 12 to 40 the step is 10 and the rounded low end is 10, not more than one step
  // from zero, so the axis starts at 0 instead. This can add one more step to the axis.
  if (low <= step) low = 0;
  return {low, std::ceil(highest / step - 1e-9) * step, step};
}

// Competition rank of each actor id in `list`; an id listed twice keeps its better rank.
std::map<std::int32_t, std::size_t> RanksById(const std::vector<RankedActor>& list) {
  std::map<std::int32_t, std::size_t> ranks;
  // emplace leaves an existing entry alone, so the first occurrence wins; that is the better rank
  // because the list comes in rank order.
  for (const RankedActor& actor : list) ranks.emplace(actor.id, actor.rank);
  return ranks;
}

// 19870 as "19,870".
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an inserted comma never shifts the positions still to be visited.
  // 1234567 gets a comma at 4, then at 1, giving "1,234,567"; three digits or fewer stay as they
  // are.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "1 actor", "19,870 actors".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1 ? one : many);
}

// `value` with ten significant digits, at least four after the point, and its whole part grouped:
// "12,189.66667", "1,234,567.8333", "5.733333333".
std::string GroupedFixed(double value) {
  // Counts the digits before the point, with 1 for values below ten, zero included. 12189.66667
  // has five, leaving 10 - 5 = 5 decimals; a seven-digit number would be left with three and gets
  // the minimum of four.
  int whole_digits = 1;
  for (double rest = std::fabs(value); rest >= 10; rest /= 10) ++whole_digits;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::max(4, 10 - whole_digits), value);
  std::string fixed = text;
  // The commas go in front of the point only, so the search for places starts there; a text
  // without a point is grouped from its end.
  const std::size_t point = std::min(fixed.find('.'), fixed.size());
  for (std::size_t at = point; at > 3; at -= 3) fixed.insert(at - 3, ",");
  return fixed;
}

// The value as the program prints it (6 significant digits).
std::string AsPrinted(double value) {
  // ExactCell compares this text with the value text of the result file, so the format has to stay
  // the one the result files are written with; another precision would mark cells as differing
  // when they agree.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// An empty whole gives "0.0%" instead of a division by zero, as happens for the share of the
// others reached when the data set has a single actor. Otherwise 1 of 8 gives "12.5%".
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%",
                whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// The exact value computed from the lists, in a table cell; marked when it does not round to the
// value in the result file (the lists changed after the run, or belong to another one).
std::string ExactCell(const std::string& exact, double value, const RankedActor& actor) {
  // The test compares texts, not numbers, since the file holds only the rounded value. `exact` is
  // the same number as `value`, already formatted for display, and goes into the cell as it is,
  // whereas the text from the file is escaped.
  if (AsPrinted(value) == actor.value_text) return "<td class=\"num\">" + exact + "</td>";
  return "<td class=\"num differs\" title=\"the result file has " + HtmlText(actor.value_text) +
         "\">" + exact + " &#8800;</td>";
}

// Goes over the list twice: first for the range of the values, which fixes the axis shared by all
// blocks, then block by block to draw the rows. `kind` is the style class that gives the dots
// their colour; `measure` is the word shown to the reader.
void DotPlot(std::string& out, const std::vector<RankedActor>& list, const char* kind,
             const char* measure) {
  Append(out, "<section class=\"chart %s\">\n<h2>Top %zu by %s centrality</h2>\n", kind,
         list.size(), measure);
  if (list.empty()) {
    out += "<p class=\"note\">No actor in this list.</p>\n</section>\n";
    return;
  }
  // Reading the front is allowed because an empty list has returned above, with its section
  // closed.
  double lowest = list.front().value;
  double highest = lowest;
  for (const RankedActor& actor : list) {
    lowest = std::min(lowest, actor.value);
    highest = std::max(highest, actor.value);
  }
  const Axis axis = NiceAxis(lowest, highest);
  // The quotient is a whole number in principle but may come out as 3.9999999; rounding keeps the
  // last grid line, where a plain cast would drop it.
  const int ticks = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
  // Puts axis.low at 272 and axis.high at 484; a value halfway lands on 378. NiceAxis gives a high
  // end above the low one, so the divisor is not zero.
  auto x_of = [&](double value) {
    return kPlotLeft + (value - axis.low) / (axis.high - axis.low) * kPlotRoom;
  };
  if (axis.low > 0) {
    Append(out,
           "<p class=\"note\">One dot per actor (rank, id, name, value), on an axis from %g to %g "
           "that does not start at zero: the gaps between the dots show the differences between "
           "the ranks.</p>\n",
           axis.low, axis.high);
  } else {
    out +=
        "<p class=\"note\">One dot per actor (rank, id, name, value), on an axis from zero.</p>\n";
  }

  for (std::size_t start = 0; start < list.size(); start += kRowsPerBlock) {
    const std::size_t end = std::min(list.size(), start + kRowsPerBlock);
    // Only the first block has the strip for tick labels, and only the last gets 6 units below its
    // rows. A list of 60 is cut into 25, 25 and 10 rows with heights 422, 400 and 166; extra space
    // anywhere else would show as a gap at the joins.
    const int top = start == 0 ? kAxisHeight : 0;
    const int height =
        top + static_cast<int>(end - start) * kRowHeight + (end == list.size() ? 6 : 0);
    Append(out,
           "<svg class=\"dots\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" role=\"img\" "
           "aria-label=\"%s centrality, entries %zu to %zu, axis from %g to %g\">\n",
           kChartWidth, height, kChartWidth, height, measure, start + 1, end, axis.low, axis.high);
    // Grid lines are drawn again in each block from its first row to its bottom edge, so they run
    // on across the joins. Each position is computed from the low end, not from the previous tick,
    // so rounding errors do not add up.
    for (int k = 0; k <= ticks; ++k) {
      const double x = x_of(axis.low + k * axis.step);
      Append(out, "<line class=\"grid\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>\n", x, top, x,
             height);
      // More than five ticks are too close for a label each: every other one is labelled.
      if (start == 0 && (ticks < 5 || k % 2 == 0)) {
        Append(out, "<text class=\"tick\" x=\"%.1f\" y=\"14\" text-anchor=\"middle\">%g</text>\n",
               x, axis.low + k * axis.step);
      }
    }
    // The note sits in the label strip to the left of the plot and ends 22 units before it, which
    // leaves room for the left half of the first tick label, centred on the plot's edge.
    if (start == 0 && axis.low > 0) {
      Append(out,
             "<text class=\"axis-note\" x=\"%d\" y=\"14\" text-anchor=\"end\">axis starts at "
             "%g, not 0 &#8594;</text>\n",
             kPlotLeft - 22, axis.low);
    }
    for (std::size_t i = start; i < end; ++i) {
      const RankedActor& actor = list[i];
      const int y = top + static_cast<int>(i - start) * kRowHeight;
      // The printed value is the text from the result file, while the dot is placed by the numeric
      // `value`; actors with the same text can therefore have dots at slightly different places.
      const std::string value = HtmlText(actor.value_text);
      // The title gives the row a tooltip with the full name. The name is appended separately,
      // escaped, because it may contain markup characters and has no length limit that Append's
      // buffer could count on.
      Append(out, "<g><title>%zu. ", actor.rank);
      out += HtmlText(actor.name);
      Append(out, " (id %d): ", actor.id);
      out += value + "</title>";
      Append(out, "<text class=\"rank\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%zu</text>",
             kRankRight, y + 12, actor.rank);
      Append(out, "<text class=\"id\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%d</text>", kIdRight,
             y + 12, actor.id);
      Append(out, "<text class=\"name\" x=\"%d\" y=\"%d\" text-anchor=\"end\">", kNameRight,
             y + 12);
      out += HtmlLabel(actor.name, kBarNameCharacters) + "</text>";
      // SVG paints in document order, so the guide line has to come before the circle or it would
      // cross the dot.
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

// Draws the connecting lines first and the two columns of dots and labels after them, so that the
// lines stay underneath. Vertical places follow the row in the list, not the rank: actors who
// share a rank still get a row each, with the same number printed beside both.
void SlopeChart(std::string& out, const std::vector<RankedActor>& closeness,
                const std::vector<RankedActor>& harmonic) {
  // The two counts are kept apart because the lists can have different lengths; the chart is as
  // high as the longer side needs. With 20 and 22 rows that is 44 + 22 * 20 + 8 = 492 units.
  const std::size_t left_rows = TopCount(closeness, kSlopePlaces);
  const std::size_t right_rows = TopCount(harmonic, kSlopePlaces);
  // Row of each actor on each side, and its rank in each whole list.
  std::map<std::int32_t, std::size_t> left_row, right_row;
  for (std::size_t i = 0; i < left_rows; ++i) left_row.emplace(closeness[i].id, i);
  for (std::size_t i = 0; i < right_rows; ++i) right_row.emplace(harmonic[i].id, i);
  // The row maps cover only the charted places, so these ranks from the whole lists are needed to
  // label the stubs of actors who stand further down in the other list.
  const auto closeness_rank = RanksById(closeness);
  const auto harmonic_rank = RanksById(harmonic);
  const std::size_t rows = std::max(left_rows, right_rows);
  const int height = kSlopeTop + static_cast<int>(rows) * kSlopeRow + 8;
  // The vertical middle of a row: 54 for the first, 74 for the second. Lines, stubs and dots all
  // use it, so that they meet.
  auto center = [](std::size_t row) {
    return kSlopeTop + static_cast<int>(row) * kSlopeRow + kSlopeRow / 2;
  };

  out +=
      "<section class=\"slope\">\n<h2>The top 20: rank by closeness against rank by harmonic "
      "centrality</h2>\n";
  out +=
      "<p class=\"note\">Each line joins an actor's closeness rank (left) to its harmonic rank "
      "(right). Line colour: <span class=\"swatch up\"></span>ranked higher by harmonic "
      "<span class=\"swatch down\"></span>ranked higher by closeness "
      "<span class=\"swatch same\"></span>same rank. A hollow dot with a dashed stub: not in the "
      "other top 20; the stub gives its rank there.</p>\n";
  Append(out,
         "<svg viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" role=\"img\" aria-label=\"Rank "
         "comparison of the top 20\">\n",
         kSlopeWidth, height, kSlopeWidth, height);
  Append(out, "<text x=\"%d\" y=\"18\" text-anchor=\"end\" font-weight=\"bold\">Closeness</text>\n",
         kLeftDot - 8);
  Append(out, "<text x=\"%d\" y=\"18\" font-weight=\"bold\">Harmonic</text>\n", kRightDot + 8);

  for (std::size_t i = 0; i < left_rows; ++i) {
    const auto other = right_row.find(closeness[i].id);
    // An actor missing on the right gets no line here; its stub is drawn by `side`. The second
    // test passes over a repeated id in the left list, which would otherwise send two lines to the
    // same right-hand dot.
    if (other == right_row.end() || left_row.at(closeness[i].id) != i) continue;
    const std::size_t from = closeness[i].rank, to = harmonic[other->second].rank;
    // A smaller number is the better rank: closeness rank 7 and harmonic rank 3 give "up", the
    // colour for actors ranked higher by harmonic centrality.
    const char* direction = to < from ? "up" : to > from ? "down" : "same";
    Append(out, "<line class=\"%s\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"><title>", direction,
           kLeftDot, center(i), kRightDot, center(other->second));
    out += HtmlText(closeness[i].name);
    Append(out, " (id %d): closeness rank %zu, harmonic rank %zu</title></line>\n", closeness[i].id,
           from, to);
  }

  // Draws one column, with `left` mirroring the offsets and text anchors. The maps must be those
  // of the opposite side: `other_rows` decides between a filled and a hollow dot, `other_ranks`
  // supplies the text of the stub.
  auto side = [&](const std::vector<RankedActor>& list, std::size_t count,
                  const std::map<std::int32_t, std::size_t>& other_rows,
                  const std::map<std::int32_t, std::size_t>& other_ranks, const char* other_measure,
                  bool left) {
    for (std::size_t i = 0; i < count; ++i) {
      const RankedActor& actor = list[i];
      const bool in_both = other_rows.contains(actor.id);
      const int y = center(i);
      const int dot = left ? kLeftDot : kRightDot;
      const char* anchor = left ? "end" : "start";
      if (!in_both) {
        // Stubs point inwards: on the left from 330 to 366 with the text starting at 370, on the
        // right from 670 to 634 with the text ending at 630.
        const int stub_end = left ? dot + kStub : dot - kStub;
        const auto rank = other_ranks.find(actor.id);
        Append(out,
               "<line class=\"stub\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>"
               "<text class=\"elsewhere\" x=\"%d\" y=\"%d\" text-anchor=\"%s\">",
               dot, y, stub_end, y, left ? stub_end + 4 : stub_end - 4, y + 4,
               left ? "start" : "end");
        // Being outside the other top 20 does not mean being outside the other list, so the two
        // cases get different words.
        if (rank != other_ranks.end()) {
          Append(out, "%s rank %zu</text>", other_measure, rank->second);
        } else {
          Append(out, "not in the %s list</text>", other_measure);
        }
      }
      // Drawn after the stub, so that the white fill of a hollow dot covers the start of the
      // dashed line.
      Append(out, "<circle class=\"%s\" cx=\"%d\" cy=\"%d\" r=\"3\"/>",
             in_both ? (left ? "dot-c" : "dot-h") : "hollow", dot, y);
      Append(out, "<text class=\"rank\" x=\"%d\" y=\"%d\" text-anchor=\"%s\">%zu</text>",
             left ? dot - 8 : dot + 8, y + 4, anchor, actor.rank);
      Append(out, "<text class=\"%s\" x=\"%d\" y=\"%d\" text-anchor=\"%s\"><title>",
             in_both ? "name" : "name only", left ? dot - 34 : dot + 34, y + 4, anchor);
      out += HtmlText(actor.name);
      Append(out, " (id %d)</title>", actor.id);
      out += HtmlLabel(actor.name, kSlopeNameCharacters);
      Append(out, " <tspan class=\"id\">%d</tspan></text>\n", actor.id);
    }
  };
  // Each side gets the other side's maps and name: the closeness column looks its actors up in the
  // harmonic rows and ranks, and the other way round.
  side(closeness, left_rows, right_row, harmonic_rank, "harmonic", true);
  side(harmonic, right_rows, left_row, closeness_rank, "closeness", false);
  out += "</svg>\n</section>\n";
}

// "5,233 · 13,907 · 727 · +3 at 7 to 9": the actors at distance 1, 2, 3, ...
std::string ProfileText(const DistanceProfile& profile) {
  // The result is HTML, with the separators as entities, and goes into a cell without further
  // escaping.
  std::string text;
  // One more than the greatest distance, since the vector starts at distance 0. That entry is the
  // actor itself, and the loop skips it by starting at 1.
  const std::size_t last = profile.at_distance.size();
  for (std::size_t d = 1; d < last && d <= kProfileDistances; ++d) {
    if (d > 1) text += " &#183; ";
    text += Grouped(profile.at_distance[d]);
  }
  // True once distance 7 exists. With entries for distances 0 to 9, the first six distances are
  // listed and the counts at 7, 8 and 9 are added up into one figure.
  if (last > kProfileDistances + 1) {
    std::uint64_t further = 0;
    for (std::size_t d = kProfileDistances + 1; d < last; ++d) further += profile.at_distance[d];
    Append(text, " &#183; +%s at %zu to %zu", Grouped(further).c_str(), kProfileDistances + 1,
           last - 1);
  }
  // A profile holding only distance 0 leaves the text empty: the actor has no co-actors.
  return text.empty() ? "nobody" : text;
}

// What a top table shows of one measure: its columns after the value, and their cells.
struct MeasureColumns {
  // The three texts go into the page unescaped, so they are written as HTML with entities.
  const char* title;
  const char* note;
  const char* headings;  // the <th> of the exact value and what follows it
  // Must agree with what `cells_of` writes, because TopTable fills that many columns with dashes
  // when it has no profile. It is one less than the headings, the first of which stands over the
  // value from the file.
  std::size_t cells;     // how many cells they are
  // A plain function pointer, which lets the two column sets below be constants. Both functions
  // share the signature, though only the closeness cells need the number of actors.
  std::string (*cells_of)(const RankedActor& actor, const DistanceProfile& profile,
                          std::uint64_t actor_count);
};

// For an actor who reaches two of the four others at a total distance of 3, the closeness is 2 * 2
// / (4 * 3), about 0.3333; the average distance is 1.5000 and the last cell reads "2 (50.0%)".
// Both counts must be at least 1, as the subtractions are unsigned; a profile counts its own
// source, so `reached` is.
std::string ClosenessCells(const RankedActor& actor, const DistanceProfile& profile,
                           std::uint64_t actor_count) {
  char text[64];
  // Ten significant digits for the reader; ExactCell does its comparison on the unrounded number
  // passed beside the text.
  std::snprintf(text, sizeof text, "%.10g", profile.closeness);
  std::string cells = ExactCell(text, profile.closeness, actor);
  std::snprintf(text, sizeof text, "%.4f", profile.average_distance);
  cells += "<td class=\"num\">" + std::string(text) + "</td><td class=\"num\">" +
           Grouped(profile.reached - 1) + " (" + Percent(profile.reached - 1, actor_count - 1) +
           ")</td>";
  return cells;
}

// With two actors at distance 1 and three at distance 2 the sum is 2 + 3 / 2, shown as
// "3.500000000", and the second cell lists the counts 2 and 3.
std::string HarmonicCells(const RankedActor& actor, const DistanceProfile& profile, std::uint64_t) {
  return ExactCell(GroupedFixed(profile.harmonic), profile.harmonic, actor) + "<td class=\"num\">" +
         ProfileText(profile) + "</td>";
}

constexpr MeasureColumns kClosenessColumns = {
    "closeness",
    "Closeness is (r &#8722; 1)&#178; / ((|A| &#8722; 1) &#183; S) for an actor who reaches r "
    "of the |A| actors at a total distance S: for an actor who reaches everybody, one over the "
    "average distance to the others. Distances count films: a co-actor is at distance 1, a "
    "co-actor of a co-actor at 2. Actors reached: the others in the actor's component, and their "
    "share of all the others.",
    "<th class=\"num\">Closeness</th><th class=\"num\">Exact value</th>"
    "<th class=\"num\">Average distance</th><th class=\"num\">Actors reached</th>",
    3, ClosenessCells};
constexpr MeasureColumns kHarmonicColumns = {
    "harmonic centrality",
    "Harmonic centrality is the sum of 1/d over the actors at distance d: each co-actor counts "
    "1, each actor at distance 2 counts &#189;, at 3 &#8531;, and so on.",
    "<th class=\"num\">Harmonic</th><th class=\"num\">Exact value</th>"
    "<th class=\"num\">Actors at distance 1 &#183; 2 &#183; 3 &#8230;</th>",
    2, HarmonicCells};

// The top 10 of `list` (ties at the 10th place included): rank, name, id, the value as in the
// file, the measure's columns from the lists, the films and the rank in the `other` list.
void TopTable(std::string& out, const ReportContent& content, const std::vector<RankedActor>& list,
              const std::vector<RankedActor>& other, const char* other_measure,
              const MeasureColumns& columns) {
  // Taken from the whole other list, so an actor far outside its top places still shows a rank
  // there.
  const auto other_rank = RanksById(other);
  Append(out, "<section>\n<h2>Top %zu by %s</h2>\n<p class=\"note\">%s</p>\n", kTopTable,
         columns.title, columns.note);
  Append(out,
         "<table class=\"top\"><thead><tr><th class=\"num\">Rank</th><th>Actor</th>"
         "<th class=\"num\">Id</th>%s<th class=\"num\">Films</th><th class=\"num\">%s rank</th>"
         "</tr></thead>\n<tbody>\n",
         columns.headings, other_measure);
  for (std::size_t i = 0; i < TopCount(list, kTopTable); ++i) {
    const RankedActor& actor = list[i];
    Append(out, "<tr><td class=\"num\">%zu</td><td>", actor.rank);
    out += HtmlText(actor.name);
    Append(out, "</td><td class=\"num id\">%d</td><td class=\"num\">", actor.id);
    out += HtmlText(actor.value_text) + "</td>";
    const auto details = content.top_actors.find(actor.id);
    if (details != content.top_actors.end()) {
      // An entry in `top_actors` must come with a `data_set`, whose actor count is read here.
      out += columns.cells_of(actor, details->second.profile, content.data_set->actors);
      out += "<td class=\"num\">" + Grouped(details->second.films.size()) + "</td>";
    } else {
      // The loop runs once more than `cells` to cover the column of film counts too: four dashes
      // for closeness, three for harmonic. Fewer would shift the rank in the other list under a
      // wrong heading.
      for (std::size_t cell = 0; cell <= columns.cells; ++cell) {
        out += "<td class=\"num\">&mdash;</td>";
      }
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

// The rows about the graph need the loaded lists; the paths, the result files and the time of the
// run are shown in either case, so a report without lists still says where it comes from.
void DataSetFacts(std::string& out, const ReportContent& content) {
  out += "<section>\n<h2>The data set</h2>\n<table class=\"facts\"><tbody>\n";
  // `html` is inserted unescaped, which allows markup in a row; callers therefore pass paths and
  // other outside text through HtmlText first.
  auto row = [&](const char* label, const std::string& html) {
    out += "<tr><th>";
    out += label;
    out += "</th><td>" + html + "</td></tr>\n";
  };
  if (content.data_set) {
    const DataSetSummary& data = *content.data_set;
    row("Actors", Grouped(data.actors));
    row("Films", Grouped(data.films));
    std::string relations = Grouped(data.relations) + " (film and actor pairs, repeats included)";
    if (data.dropped_relations > 0) {
      relations += "; " + Grouped(data.dropped_relations) +
                   (data.dropped_relations == 1
                        ? " more names a film or an actor that is not listed and does not count"
                        : " more name a film or an actor that is not listed and do not count");
    }
    row("Relations", relations);
    const Components& parts = data.components;
    std::string components = Grouped(parts.count);
    if (parts.single_actors > 0) {
      components +=
          ", " + Grouped(parts.single_actors) + " of them a single actor without co-actors";
    }
    row("Connected components", components);
    row("Largest component", Counted(parts.largest, "actor", "actors") + " (" +
                                 Percent(parts.largest, data.actors) + ")");
  }
  const char* const list_names[] = {"Actor list", "Film list", "Relation list"};
  // The names and the paths share an index, so the paths must come in the order actors, films,
  // relations, and there can be no more than three.
  for (std::size_t i = 0; i < content.input_paths.size(); ++i) {
    row(list_names[i], HtmlText(content.input_paths[i]));
  }
  row("Result files", HtmlText(content.source) + " (top_actors_c.txt, top_actors_h.txt)");
  row("Run", "results written " + HtmlText(content.results_written) +
                 " (the time the result files were last modified)");
  out += "</tbody></table>\n";
  // The two kinds of message exclude each other: without lists only the reason for that is given,
  // while skipped lines and later changes matter only when figures were computed from the lists.
  if (!content.data_set) {
    out += "<p class=\"warning\">The input lists could not be read (" +
           HtmlText(content.lists_problem) +
           "), so the data set, the distances and the films are left out.</p>\n";
  } else {
    if (content.data_set->unreadable_lines > 0) {
      const std::uint64_t lines = content.data_set->unreadable_lines;
      out += "<p class=\"note\">" + Counted(lines, "line", "lines") +
             " of the lists could not be read; the program skips them too.</p>\n";
    }
    if (content.lists_changed_later) {
      out +=
          "<p class=\"warning\">An input list has changed since the result files were written: "
          "the figures computed from the lists may not be those of the run.</p>\n";
    }
  }
  out += "</section>\n";
}

// Writes nothing at all when there are no details, as a heading and note without entries would
// mislead.
void FilmsOfTopActors(std::string& out, const ReportContent& content) {
  if (content.top_actors.empty()) return;
  out +=
      "<section class=\"films-of\">\n<h2>Films of the top actors</h2>\n"
      "<p class=\"note\">The distinct films of each actor of either top 10, titles as in the "
      "film list, by the year that ends a title (titles without one last), then "
      "alphabetically.</p>\n";
  const auto closeness_rank = RanksById(content.closeness);
  const auto harmonic_rank = RanksById(content.harmonic);
  // Holds pointers into the two lists of `content`, which stay unchanged while the page is
  // rendered. The order is the closeness top first, then those who appear only in the harmonic
  // top.
  std::vector<const RankedActor*> shown;
  for (const auto* list : {&content.closeness, &content.harmonic}) {
    for (std::size_t i = 0; i < TopCount(*list, kTopTable); ++i) {
      const RankedActor& actor = (*list)[i];
      // An actor in both tops is shown once, at its closeness place. The linear search is enough
      // for the few dozen entries at most that two short tops give.
      const bool seen = std::any_of(shown.begin(), shown.end(), [&](const RankedActor* other) {
        return other->id == actor.id;
      });
      // The test for details here is what allows the loop below to use `at` without a missing key
      // throwing.
      if (!seen && content.top_actors.contains(actor.id)) shown.push_back(&actor);
    }
  }
  for (const RankedActor* actor : shown) {
    const TopActor& details = content.top_actors.at(actor->id);
    out += "<details open><summary><h3>" + HtmlText(actor->name) + "</h3>";
    Append(out, " <span class=\"id\">id %d</span> &#8212; ", actor->id);
    // The pairs hold pointers because the elements of a braced list are copies, and whole maps
    // would be copied for each actor. Each rank found ends in a comma, which fits since the film
    // count follows in every case: "closeness rank 3, harmonic rank 5, 42 films".
    for (const auto& [measure, ranks] :
         {std::pair{"closeness", &closeness_rank}, std::pair{"harmonic", &harmonic_rank}}) {
      const auto rank = ranks->find(actor->id);
      if (rank != ranks->end()) Append(out, "%s rank %zu, ", measure, rank->second);
    }
    out += Counted(details.films.size(), "film", "films") + "</summary>\n<p class=\"films\">";
    for (std::size_t i = 0; i < details.films.size(); ++i) {
      if (i > 0) out += " &#183; ";
      out += HtmlText(details.films[i]);
    }
    out += "</p></details>\n";
  }
  out += "</section>\n";
}

}  // namespace

// Builds the whole page in one string, each section function appending its own closed part, so the
// order of the calls is the order on the page. The text adapts to whether the input lists could be
// loaded, and the charts need only the two ranked lists.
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
  // Going over the maps instead of the lists counts a repeated id once; `count` gives 1 for an
  // actor who is also in the harmonic list and 0 otherwise.
  for (const auto& [id, rank] : RanksById(content.closeness)) in_both += harmonic_rank.count(id);
  out += "<p class=\"source\">The most central actors of a film database: " +
         Counted(content.closeness.size(), "actor", "actors") +
         " ranked by closeness centrality, " + Grouped(content.harmonic.size()) +
         " by harmonic centrality, " + Grouped(in_both) +
         " in both lists. Both measure how near an actor is to the others in the co-appearance "
         "graph (actors are adjacent when they play in the same film); higher is more central. ";
  // The explanation of ties has two versions because ranks can follow the exact values only when
  // the lists are there to compute them from.
  out += content.data_set
             ? "The exact values, distances and films are computed from the input lists, with a "
               "breadth-first search from each actor of the top 10s and from each actor whose "
               "value, as printed in the result files (six significant digits), another shares. "
               "Ranks follow the exact values, so that values which print alike are told apart; "
               "equal exact values share a rank (1, 2, 2, 4).</p>\n"
             : "Equal values, as printed in the result files, share a rank (1, 2, 2, 4).</p>\n";
  DataSetFacts(out, content);
  TopTable(out, content, content.closeness, content.harmonic, "Harmonic", kClosenessColumns);
  TopTable(out, content, content.harmonic, content.closeness, "Closeness", kHarmonicColumns);
  // The wrapper puts the two plots side by side where the window is wide enough and one below the
  // other where it is not; the slope chart stays outside because it needs the full width.
  out += "<div class=\"columns\">\n";
  DotPlot(out, content.closeness, "closeness", "closeness");
  DotPlot(out, content.harmonic, "harmonic", "harmonic");
  out += "</div>\n";
  SlopeChart(out, content.closeness, content.harmonic);
  FilmsOfTopActors(out, content);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tools
