/*
 * Draws a year of one station as a self-contained HTML page with inline SVG figures, and an index
 * page over many such pages. draw_year_page runs analyse_element on each series that has values,
 * which gathers the twelve months' statistics and deviations into an element_year; the drawing
 * functions then read that structure and append to one markup object in page order. Its
 * page_summary carries the monthly sums on to draw_index_page. Colours reach the figures through
 * class names, so the bins chosen by colour_bin, the names from bin_class and the rules in
 * style_sheet have to agree.
 */
#include "analysis/plot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/deviations.h"
#include "analysis/month_stats.h"
#include "analysis/reports.h"
#include "support/calendar.h"
#include "support/format.h"
#include "support/markup.h"

namespace tovira {

namespace {

// A small table of control colours of a perceptually uniform sequential
// scale (dark blue-violet to yellow), readable with every common colour
// vision deficiency and in grey; the bins interpolate between them.
constexpr int control_rgb[][3] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},
                                  {49, 104, 142}, {38, 130, 142}, {31, 158, 137},
                                  {53, 183, 121}, {110, 206, 88}, {253, 231, 37}};
// Nine colours, so eight spans for bin_colour to interpolate over.
constexpr int control_count = sizeof control_rgb / sizeof control_rgb[0];

constexpr const char* missing_colour = "#9e9e9e";
// The .curve rule in style_sheet writes this same colour out by hand, so a change here reaches the
// Q-day marks but not the quiet-day curves.
constexpr const char* q_colour = "#0072b2";
constexpr const char* d_colour = "#d55e00";
constexpr const char* bar_colour = "#4d4d4d";
constexpr const char* filled_bar_colour = "#e69f00";
constexpr const char* missing_bar_colour = "#d9d9d9";

// Geometry of the deviation figure, in CSS pixels. A cell is one hour of one
// day; coordinates of cells and bars are whole pixels.
constexpr int cell_w = 3, cell_h = 6;
// The figure is stacked downwards from these values: the map runs from y 62 to 206 and the bars
// from 236 to 326. A year of 366 days ends at x 1170, which leaves 130 pixels of figure_w for the
// colour scale and its labels.
constexpr int plot_left = 72;
constexpr int title_h = 36;
constexpr int marks_h = 26;
constexpr int map_top = title_h + marks_h;
constexpr int map_h = hours_per_day * cell_h;
constexpr int map_bottom = map_top + map_h;
constexpr int bars_top = map_bottom + 30;
constexpr int bars_h = 90;
constexpr int bars_bottom = bars_top + bars_h;
constexpr int figure_w = 1300;
constexpr int scale_w = 14;

// Geometry of the quiet-day figure.
constexpr int panel_w = 84, panel_pitch = 92, panel_top = 50, panel_h = 100;

// For a whole day, missing outranks filled and filled outranks measured; see day_kind in
// analyse_element.
enum cell_kind : uint8_t { measured, filled, missing };

// Everything a page shows of one element, as the reports compute it.
struct element_year {
  size_t element = 0;
  int32_t days = 0;
  bool has_data = false;
  std::vector<float> deviation;  // day-major: 24 per day of the year
  // One cell_kind for each entry of deviation, at the same index. It has to be looked at before
  // the deviation is used, since a missing cell holds missing_value there.
  std::vector<uint8_t> kind;
  std::vector<float> day_sum;
  std::vector<uint8_t> day_kind;
  std::vector<int32_t> day_month, day_of_month;  // what the daily report line says
  // The thirteenth entry lets month k be read as the days from month_first[k] up to but not
  // including month_first[k + 1], December included.
  std::array<int32_t, 13> month_first{};         // first day (from 0) of each month, and the end
  std::array<month_figures, 12> figures{};
  std::array<bool, 12> incomplete{};
  std::array<bool, 12> sum_missing{};
  // Left empty when has_data is false.
  std::array<filled_days, 12> filled{};
  // Usable only where q_missing is false; otherwise the 24 levels and q_avg hold missing_value.
  std::array<std::array<float, hours_per_day>, 12> quiet{};
  std::array<float, 12> q_avg{};
  std::array<bool, 12> q_missing{};
};

// Joins the twelve months into arrays over the whole year. In each month the statistics come
// first, because daily_deviations needs their quiet levels and month start, and the summary
// figures need both. The day index is built once and serves all months.
element_year analyse_element(const hourly_series& s, size_t e, int32_t year,
                             const year_qd_days& qd) {
  element_year y;
  y.element = e;
  // This length has to equal the sum of the month lengths used below: the arrays are sized by it,
  // while the writes are placed by the running sum in first.
  y.days = is_loopy(static_cast<uint32_t>(year)) ? 366 : 365;
  size_t cells = static_cast<size_t>(y.days) * hours_per_day;
  y.deviation.assign(cells, 0.0f);
  y.kind.assign(cells, measured);
  y.day_sum.assign(static_cast<size_t>(y.days), 0.0f);
  y.day_kind.assign(static_cast<size_t>(y.days), measured);
  y.day_month.assign(static_cast<size_t>(y.days), 0);
  y.day_of_month.assign(static_cast<size_t>(y.days), 0);
  y.has_data = holds_data(s);
  day_starts index = index_days(s.days);
  // One object serves all months. daily_deviations rewrites only the rows of the current month, so
  // after a long month a short one leaves old rows behind, and loops must stop at dev.days.
  month_deviations dev;
  int32_t first = 0;
  for (int32_t month = 1; month <= 12; ++month) {
    size_t m = static_cast<size_t>(month - 1);
    const auto& row = qd[m];
    month_stats stats = compute_month_stats(s, index, year, month, row);
    daily_deviations(s.values, stats, dev);
    y.month_first[m] = first;
    y.figures[m] = summary_figures(e, stats, dev);
    y.incomplete[m] = is_incomplete(stats, dev);
    y.sum_missing[m] = dev.missing;
    // In an element without data every hour is marked missing, so the list would name each Q-day
    // and D-day the series holds; it is left empty instead.
    if (y.has_data) y.filled[m] = filled_qd_days(s, index, year, month, row);
    y.quiet[m] = stats.quiet_level;
    y.q_avg[m] = stats.q_avg;
    y.q_missing[m] = stats.q_missing;
    for (int32_t d = 0; d < dev.days; ++d) {
      size_t day = static_cast<size_t>(first + d);
      const day_row& r = dev.row[static_cast<size_t>(d)];
      // The same position that daily_deviations read the row from, so that marks and deviations
      // speak of the same hours. With no month start it would count from 0, but then each row is
      // missing and was_missing is not asked.
      size_t base = static_cast<size_t>(stats.month_start) + static_cast<size_t>(d) * hours_per_day;
      bool any_filled = false;
      for (int32_t h = 0; h < hours_per_day; ++h) {
        size_t c = day * hours_per_day + static_cast<size_t>(h);
        y.deviation[c] = r.deviation[static_cast<size_t>(h)];
        if (r.missing) {
          y.kind[c] = missing;
        } else if (was_missing(s, base + static_cast<size_t>(h))) {
          y.kind[c] = filled;
          any_filled = true;
        }
      }
      y.day_sum[day] = r.day_sum;
      // A single filled hour is enough to mark the day's sum as resting on filled values.
      y.day_kind[day] = r.missing ? missing : any_filled ? filled : measured;
      y.day_month[day] = month;
      y.day_of_month[day] = d + 1;
    }
    // January puts its rows at days 0 to 30 and leaves 31 here, the place of the first of
    // February.
    first += dev.days;
  }
  y.month_first[12] = first;
  return y;
}

// Axis ticks: multiples of a step of 1, 2 or 5 times a power of ten, about
// `count` of them over lo..hi, with the decimals their labels need.
struct ticks {
  double step = 1;
  int decimals = 0;
  std::vector<double> at;
};

// For 0 to 70 and a count of 4 the raw step is 17.5, that is 1.75 times 10; the factor becomes 2,
// the step 20, and the ticks are 0, 20, 40 and 60. The last tick can thus lie below hi, and
// callers that need the axis to cover hi must extend it themselves.
ticks nice_ticks(double lo, double hi, int count) {
  ticks t;
  double raw = (hi - lo) / count;
  // Written as a negation so that NaN is caught along with an empty or reversed range; the
  // logarithm below needs a positive number.
  if (!(raw > 0)) raw = 1;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  double factor = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
  t.step = factor * magnitude;
  // A step of 0.5 has a logarithm of about -0.3, whose floor of -1 gives one decimal. The small
  // addend keeps a step such as 0.1 from falling to the next lower power through rounding.
  t.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(t.step) + 1e-9)));
  double first = std::ceil(lo / t.step - 1e-9);
  // Each tick is a whole multiple of the step rather than a running sum, so rounding errors do not
  // pile up and zero comes out as exactly 0. The tolerance keeps a tick that lands on hi.
  for (double k = first; k * t.step <= hi + t.step * 1e-9; k += 1) t.at.push_back(k * t.step);
  return t;
}

// The report's writing of a figure (2 decimals, as in the daily report, or
// the given decimals), without its padding.
std::string report_figure(float value, int decimals = 2) {
  char text[max_field_chars];
  char* end = put_fixed(text, value, 0, decimals);
  return std::string(text, end);
}

std::string number(double value, int decimals) {
  std::string out;
  append_decimal(out, value, decimals);
  return out;
}

std::string_view unit_of(size_t element) {
  return is_angle(element) ? "degrees" : "nT";
}

// Writes `n` (0 to 9999) in decimal at `out`; returns the end.
char* put_small(char* out, int32_t n) {
  // Larger digits are written only when they exist, so there are no leading zeros, and no
  // terminator is added: the caller continues at the returned end. Negative numbers are not
  // handled.
  if (n >= 1000) *out++ = static_cast<char>('0' + n / 1000);
  if (n >= 100) *out++ = static_cast<char>('0' + n / 100 % 10);
  if (n >= 10) *out++ = static_cast<char>('0' + n / 10 % 10);
  *out++ = static_cast<char>('0' + n % 10);
  return out;
}

// The style class of colour bin `bin`.
std::string bin_class(int bin) {
  // The name has to match the rule style_sheet writes for the same bin.
  std::string name = "c";
  name += std::to_string(bin);
  return name;
}

// x of the left edge of day `day` (from 0) of the year.
int day_x(int32_t day) {
  // Passing the number of days in the year gives the right edge of the last day, which the axes
  // rely on.
  return plot_left + cell_w * day;
}

// A null class or anchor means that the attribute is left out altogether, hence one call for each
// combination. y is the text's baseline, not its top.
void label(markup& m, double x, double y, std::string_view content, const char* cls = nullptr,
           const char* anchor = nullptr) {
  if (cls != nullptr && anchor != nullptr) {
    element(m, "text",
            {{"x", decimal{x, 1}}, {"y", decimal{y, 1}}, {"class", cls}, {"text-anchor", anchor}},
            content);
  } else if (anchor != nullptr) {
    element(m, "text", {{"x", decimal{x, 1}}, {"y", decimal{y, 1}}, {"text-anchor", anchor}},
            content);
  } else if (cls != nullptr) {
    element(m, "text", {{"x", decimal{x, 1}}, {"y", decimal{y, 1}}, {"class", cls}}, content);
  } else {
    element(m, "text", {{"x", decimal{x, 1}}, {"y", decimal{y, 1}}}, content);
  }
}

void vertical_label(markup& m, int x, int y, std::string_view content) {
  // Moving the origin to the point first and turning afterwards makes the text turn about its own
  // anchor; with the middle anchor it is centred on y and reads upwards.
  std::string transform =
      "translate(" + std::to_string(x) + " " + std::to_string(y) + ") rotate(-90)";
  element(m, "text", {{"transform", transform}, {"text-anchor", "middle"}, {"class", "axis"}},
          content);
}

void line(markup& m, int x1, int y1, int x2, int y2, const char* cls) {
  leaf(m, "line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"class", cls}});
}

// The cells of the map: one path per colour, each a list of vertical runs
// of equal colour within a day's column. In the map's group one unit is one
// cell, and a run is a stroke one unit wide along the column's middle, so it
// covers exactly the cells of the run.
void draw_cells(markup& m, const element_year& y, float top, const std::string& hatch_id) {
  // The two codes follow the colour bins and are stored in bytes, so colour_bins must stay below
  // 255.
  constexpr uint8_t missing_code = colour_bins, filled_code = colour_bins + 1;
  std::vector<uint8_t> code(y.deviation.size());
  for (size_t c = 0; c < code.size(); ++c) {
    // The kind is tested before the value, because the deviation of a missing cell is the marker
    // and would otherwise take the top colour as if it were measured.
    code[c] = y.kind[c] == missing  ? missing_code
              : y.kind[c] == filled ? filled_code
                                    : static_cast<uint8_t>(colour_bin(y.deviation[c], top));
  }
  std::array<std::string, colour_bins + 2> runs;
  for (std::string& r : runs) r.reserve(2048);
  for (int32_t day = 0; day < y.days; ++day) {
    const uint8_t* column = code.data() + static_cast<size_t>(day) * hours_per_day;
    // The day's prefix is written once and kept, while the part after it is overwritten for each
    // run. Hours 6 to 8 of day 41 give M41 6v3. The longest segment has 9 characters.
    char segment[24];
    segment[0] = 'M';
    char* after_day = put_small(segment + 1, day);
    *after_day++ = ' ';
    int32_t h = 0;
    while (h < hours_per_day) {
      int32_t end = h + 1;
      while (end < hours_per_day && column[end] == column[h]) ++end;
      char* q = put_small(after_day, h);
      *q++ = 'v';
      q = put_small(q, end - h);
      // Every segment starts with its own absolute move, so the runs of one colour can be joined
      // in a single path whatever lies between them.
      runs[column[h]].append(segment, static_cast<size_t>(q - segment));
      h = end;
    }
  }
  // The origin sits half a cell to the right of the plot's edge, at x 73.5. Day d is therefore
  // stroked from 72 + 3d to 75 + 3d, while a run's ends fall on the edges between hours.
  std::string transform = "translate(" + number(plot_left + cell_w / 2.0, 1) + " " +
                          std::to_string(map_top) + ") scale(" + std::to_string(cell_w) + " " +
                          std::to_string(cell_h) + ")";
  start(m, "g", {{"class", "map"}, {"transform", transform}});
  for (int k = 0; k < colour_bins + 2; ++k) {
    const std::string& r = runs[static_cast<size_t>(k)];
    if (r.empty()) continue;
    // Filled hours are stroked with the pattern from define_hatch, which has an id of its own in
    // each figure; the other codes take their colour from the style sheet.
    if (k == filled_code) {
      leaf(m, "path", {{"stroke", "url(#" + hatch_id + ")"}, {"d", r}});
    } else {
      std::string cls = k == missing_code ? "cm" : bin_class(k);
      leaf(m, "path", {{"class", cls}, {"d", r}});
    }
  }
  end(m);
}

// The hatch of filled hours, in the map's units (a cell is 1 x 1, 3 x 6
// pixels): dark lines at 45 degrees every 6 pixels on white, light on the
// whole beside the solid grey of the missing marker.
void define_hatch(markup& m, const std::string& id) {
  start(m, "defs");
  start(m, "pattern",
        {{"id", id}, {"patternUnits", "userSpaceOnUse"}, {"width", 2}, {"height", 1}});
  leaf(m, "rect", {{"width", 2}, {"height", 1}, {"fill", "#ffffff"}});
  // The first and last strokes touch the tile only with their width. They fill the corners that
  // the middle stroke leaves open, so that the lines join from one tile to the next.
  leaf(m, "path",
       {{"d", "M-2 1L0 0M0 1L2 0M2 1L4 0"}, {"stroke", "#303030"}, {"stroke-width", "0.3"}});
  end(m);
  end(m);
}

// Thirteen ticks for twelve months: the last closes December and has no label. A name is centred
// between two ticks, for January at 118.5, halfway from 72 to 165.
void draw_month_axis(markup& m, const element_year& y, int tick_top, int tick_bottom, int label_y) {
  for (int32_t k = 0; k <= 12; ++k) {
    int x = day_x(y.month_first[static_cast<size_t>(k)]);
    line(m, x, tick_top, x, tick_bottom, "tick");
    if (k < 12) {
      double mid = (x + day_x(y.month_first[static_cast<size_t>(k + 1)])) / 2.0;
      label(m, mid, label_y, months[static_cast<size_t>(k)], nullptr, "middle");
    }
  }
}

// Within a row of qd the Q-days come first and the D-days after them, so k alone decides the shape
// and the path a mark goes to.
void draw_qd_marks(markup& m, const element_year& y, const year_qd_days& qd) {
  int q_y = title_h + 8, d_y = title_h + 19;
  label(m, plot_left - 8, q_y + 4, "Q", "axis", "end");
  label(m, plot_left - 8, d_y + 4, "D", "axis", "end");
  for (int32_t k = 0; k <= 12; ++k) {
    int x = day_x(y.month_first[static_cast<size_t>(k)]);
    line(m, x, title_h, x, map_top, "grid");
  }
  std::string q_path, d_path;
  for (const auto& row : qd) {
    for (int32_t k = 0; k < 2 * days_per_set; ++k) {
      // The table counts days from 1 and day_x from 0. Day 45 is centred at 72 + 3 * 44 + 1.5,
      // which is 205.5.
      double x = day_x(row[static_cast<size_t>(k)] - 1) + cell_w / 2.0;
      std::string& p = k < days_per_set ? q_path : d_path;
      if (k < days_per_set) {
        // A circle of radius 3, as two arcs.
        p += 'M';
        append_decimal(p, x - 3, 1);
        p += ' ';
        append_integer(p, q_y);
        p += "a3 3 0 1 0 6 0a3 3 0 1 0 -6 0";
      } else {
        // A triangle pointing down.
        p += 'M';
        // The top edge is 7 wide and starts 3.5 left of the centre, so the tip ends on the day's
        // middle, 3 pixels below d_y.
        append_decimal(p, x - 3.5, 1);
        p += ' ';
        append_integer(p, d_y - 3);
        p += "h7l-3.5 6z";
      }
    }
  }
  leaf(m, "path", {{"class", "qmark"}, {"d", q_path}});
  leaf(m, "path", {{"class", "dmark"}, {"d", d_path}});
}

// Shows the bins of colour_bin from bottom to top, with ticks in the element's unit. top must be
// positive, as colour_top makes it, because the tick positions divide by it.
void draw_colour_scale(markup& m, size_t element, float top, bool clipped) {
  // Placed after 366 days in any year, so that the scale stands at the same x on all pages.
  int x = day_x(366) + 16;
  double bin_h = static_cast<double>(map_h) / colour_bins;
  for (int b = 0; b < colour_bins; ++b) {
    // y grows downwards, so bin b has its upper edge b + 1 bin heights above the map's bottom.
    double y = map_bottom - (b + 1) * bin_h;
    leaf(m, "rect",
         {{"x", x},
          {"y", decimal{y, 3}},
          {"width", scale_w},
          {"height", decimal{bin_h, 3}},
          {"class", bin_class(b)}});
  }
  leaf(m, "rect",
       {{"x", x}, {"y", map_top}, {"width", scale_w}, {"height", map_h}, {"class", "outline"}});
  ticks t = nice_ticks(0, top, 4);
  for (double v : t.at) {
    double y = map_bottom - v / top * map_h;
    leaf(m, "line",
         {{"x1", x + scale_w},
          {"y1", decimal{y, 1}},
          {"x2", x + scale_w + 4},
          {"y2", decimal{y, 1}},
          {"class", "tick"}});
    label(m, x + scale_w + 6, y + 4, number(v, t.decimals), "small");
  }
  label(m, x, title_h + 4, unit_of(element), "small");
  if (clipped) {
    // An arrow head on top of the bar: the top colour stands for everything
    // above the scale.
    leaf(m, "path",
         {{"d", "M" + std::to_string(x) + " " + std::to_string(map_top - 1) + "h" +
                    std::to_string(scale_w) + "l-7 -9z"},
          {"class", bin_class(colour_bins - 1)}});
    label(m, x + scale_w + 4, map_top - 2, "\u2265 99th pct", "small");
  }
}

// The largest day sum that is not the missing marker, 0 for none.
float largest_day_sum(const element_year& y) {
  // Missing days are left out because their sum is the marker, which would set the height of the
  // axis.
  float most = 0;
  for (int32_t d = 0; d < y.days; ++d) {
    if (y.day_kind[static_cast<size_t>(d)] != missing)
      most = std::max(most, y.day_sum[static_cast<size_t>(d)]);
  }
  return most;
}

ticks day_sum_ticks(const element_year& y) {
  float most = largest_day_sum(y);
  // A year without a positive sum still gets an axis from 0 to 1, so the bar heights have
  // something to divide by.
  return nice_ticks(0, most > 0 ? most : 1, 3);
}

// The top of the day-sum axis: the first tick at or above the largest sum.
double day_sum_axis_top(const element_year& y) {
  ticks t = day_sum_ticks(y);
  double most = largest_day_sum(y);
  // There is always a tick at 0, so back() has an element. With a largest sum of 70 the step is 20
  // and the last tick 60; the loop raises the top to 80, which keeps the tallest bar inside the
  // plot.
  double top = t.at.back();
  while (top < most) top += t.step;
  return top;
}

void draw_day_sums(markup& m, const element_year& y) {
  ticks t = day_sum_ticks(y);
  double axis_top = day_sum_axis_top(y);
  for (double v : t.at) {
    // Ticks and bars use the same rounding to whole pixels, so a bar equal to a tick's value ends
    // exactly on its line.
    int ty = bars_bottom - static_cast<int>(std::lround(v / axis_top * bars_h));
    line(m, plot_left - 4, ty, day_x(y.days), ty, "grid");
    label(m, plot_left - 6, ty + 4, number(v, t.decimals), "small", "end");
  }
  std::string plain, with_filled, absent;
  for (int32_t d = 0; d < y.days; ++d) {
    size_t k = static_cast<size_t>(d);
    std::string& p = y.day_kind[k] == missing  ? absent
                     : y.day_kind[k] == filled ? with_filled
                                               : plain;
    // A missing day gets a bar of full height in its own colour, so that it cannot be mistaken for
    // a day with a sum of 0, which has no bar.
    int top = y.day_kind[k] == missing
                  ? bars_top
                  : bars_bottom - static_cast<int>(std::lround(y.day_sum[k] / axis_top * bars_h));
    if (top == bars_bottom) continue;
    p += 'M';
    append_integer(p, cell_w * d);
    p += ' ';
    append_integer(p, bars_bottom);
    p += 'V';
    append_integer(p, top);
  }
  // The strokes are 2 pixels wide and centred one pixel inside the day's column: day d covers 72 +
  // 3d to 74 + 3d and leaves a gap of one pixel before the next bar.
  std::string transform = "translate(" + std::to_string(plot_left + 1) + " 0)";
  start(m, "g", {{"class", "bars"}, {"transform", transform}});
  if (!absent.empty()) leaf(m, "path", {{"class", "bar-missing"}, {"d", absent}});
  if (!plain.empty()) leaf(m, "path", {{"class", "bar"}, {"d", plain}});
  if (!with_filled.empty()) leaf(m, "path", {{"class", "bar-filled"}, {"d", with_filled}});
  end(m);
  line(m, plot_left, bars_bottom, day_x(y.days), bars_bottom, "axis-line");
}

// The three largest day sums, largest first (the earlier day on a tie).
std::vector<int32_t> largest_days(const element_year& y) {
  // Days that are missing or sum to 0 do not compete, so fewer than three may come back, or none.
  std::vector<int32_t> days;
  for (int32_t d = 0; d < y.days; ++d) {
    size_t k = static_cast<size_t>(d);
    if (y.day_kind[k] != missing && y.day_sum[k] > 0) days.push_back(d);
  }
  size_t n = std::min<size_t>(3, days.size());
  // Only the first n places are put in order. Comparing the day number on equal sums makes the
  // order complete, so the ranks do not depend on how the sort works.
  std::partial_sort(days.begin(), days.begin() + static_cast<std::ptrdiff_t>(n), days.end(),
                    [&](int32_t a, int32_t b) {
                      float sa = y.day_sum[static_cast<size_t>(a)];
                      float sb = y.day_sum[static_cast<size_t>(b)];
                      return sa > sb || (sa == sb && a < b);
                    });
  days.resize(n);
  return days;
}

std::string day_date(const element_year& y, int32_t d) {
  size_t k = static_cast<size_t>(d);
  return std::to_string(y.day_of_month[k]) + " " +
         std::string(months[static_cast<size_t>(y.day_month[k] - 1)]);
}

void swatch(markup& m, int x, int y, const char* cls) {
  // y is the baseline of the text beside it: the box reaches from 9 pixels above it to 1 below.
  leaf(m, "rect", {{"x", x}, {"y", y - 9}, {"width", 12}, {"height", 10}, {"class", cls}});
}

// Filled and missing hours have no say in the scale. The result is always positive, which
// draw_colour_scale and colour_bin count on. clipped tells whether measured hours lie above the
// result.
float colour_top(const element_year& y, bool& clipped, size_t& measured_count) {
  std::vector<float> values;
  values.reserve(y.deviation.size());
  float most = 0;
  for (size_t c = 0; c < y.deviation.size(); ++c) {
    if (y.kind[c] != measured) continue;
    values.push_back(y.deviation[c]);
    most = std::max(most, y.deviation[c]);
  }
  measured_count = values.size();
  float top = percentile_99(values);
  // Decided before the fallback below changes top, since a scale that reaches the largest value
  // clips nothing.
  clipped = top > 0 && most > top;
  // The percentile can be 0 although some hours are not: of 8760 measured hours with 8700 zeros,
  // the one of rank 8673 is 0. The largest value then takes over, or 1 when all are zero.
  if (!(top > 0)) top = most > 0 ? most : 1.0f;
  return top;
}

void draw_deviation_figure(markup& m, const element_year& y, const year_qd_days& qd,
                           const std::string& heading) {
  std::string letter(components[y.element]);
  std::string unit(unit_of(y.element));
  bool clipped = false;
  size_t measured_count = 0;
  // Also sets clipped and measured_count, which the arrow on the scale and the note below the
  // legend need.
  float top = colour_top(y, clipped, measured_count);
  int height = bars_bottom + 100;
  start(m, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"class", "figure"},
         {"id", "map-" + letter},
         {"width", figure_w},
         {"height", height},
         {"viewBox", "0 0 " + std::to_string(figure_w) + " " + std::to_string(height)},
         {"role", "img"}});
  std::string title =
      heading + ": hourly deviation from the quiet level (" + unit + "), and day sums";
  element(m, "title", {}, title);
  // SVG ids share one namespace across the page, so the element's letter goes into this id and
  // into that of the figure.
  std::string hatch_id = "filled-" + letter;
  define_hatch(m, hatch_id);
  label(m, plot_left, 22, title, "title");

  draw_qd_marks(m, y, qd);
  // What is drawn later covers what was drawn earlier, so the cells come before the frame and the
  // ticks.
  draw_cells(m, y, top, hatch_id);
  // A frame one pixel outside the cells.
  leaf(m, "rect",
       {{"x", decimal{plot_left - 0.5, 1}},
        {"y", decimal{map_top - 0.5, 1}},
        {"width", cell_w * y.days + 1},
        {"height", map_h + 1},
        {"class", "frame"}});
  for (int32_t h = 0; h < hours_per_day; h += 6) {
    // The tick points at the middle of the hour's row, not at its start: hour 6 has its tick at y
    // 101, within the row from 98 to 104.
    int ty = map_top + h * cell_h + cell_h / 2;
    line(m, plot_left - 4, ty, plot_left - 1, ty, "tick");
    std::string hour = (h < 10 ? "0" : "") + std::to_string(h);
    label(m, plot_left - 6, ty + 4, hour, "small", "end");
  }
  vertical_label(m, 20, map_top + map_h / 2, "hour of day (UT)");
  draw_month_axis(m, y, map_bottom + 1, map_bottom + 5, map_bottom + 17);
  draw_colour_scale(m, y.element, top, clipped);

  draw_day_sums(m, y);
  vertical_label(m, 20, bars_top + bars_h / 2, "day sum (" + unit + ")");
  draw_month_axis(m, y, bars_bottom, bars_bottom + 4, bars_bottom + 16);
  std::vector<int32_t> largest = largest_days(y);
  for (size_t k = 0; k < largest.size(); ++k) {
    int32_t d = largest[k];
    int bx = day_x(d) + 2;
    // Repeats the height computed in draw_day_sums, rounding included; both have to change
    // together or the rank will no longer sit above its bar. The numbers are those of the list
    // under the legend.
    int bar_top = bars_bottom - static_cast<int>(std::lround(y.day_sum[static_cast<size_t>(d)] /
                                                             day_sum_axis_top(y) * bars_h));
    label(m, bx, bar_top - 3, std::to_string(k + 1), "small", "middle");
  }

  // The legend.
  int ly = bars_bottom + 40;
  // Legend entries are placed by fixed steps of x, without measuring the text, so a longer label
  // needs a larger step after it.
  int x = plot_left;
  swatch(m, x, ly, "cm");
  label(m, x + 16, ly, "missing marker (9999): no figure", "small");
  x += 200;
  // Drawn in the map's units, so that it shows the hatch as the map does.
  start(
      m, "g",
      {{"transform", "translate(" + std::to_string(x) + " " + std::to_string(ly - 9) + ") scale(" +
                         std::to_string(cell_w) + " " + std::to_string(cell_h) + ")"}});
  // In cell units, 4 by 1.667 gives the 12 by 10 pixels of the other swatches. The outline is
  // drawn outside the scaled group, which would stretch its stroke.
  leaf(m, "rect",
       {{"width", 4}, {"height", decimal{10.0 / cell_h, 3}}, {"fill", "url(#" + hatch_id + ")"}});
  end(m);
  leaf(m, "rect", {{"x", x}, {"y", ly - 9}, {"width", 12}, {"height", 10}, {"class", "outline"}});
  label(m, x + 16, ly, "filled hour (a gap filled with the value before it)", "small");
  x += 290;
  leaf(m, "circle", {{"cx", x + 6}, {"cy", ly - 4}, {"r", 3}, {"class", "qmark"}});
  label(m, x + 16, ly, "Q-day", "small");
  x += 60;
  leaf(m, "path",
       {{"d", "M" + std::to_string(x + 2) + " " + std::to_string(ly - 7) + "h7l-3.5 6z"},
        {"class", "dmark"}});
  label(m, x + 16, ly, "D-day", "small");
  x += 60;
  swatch(m, x, ly, "bar-swatch");
  label(m, x + 16, ly, "day sum", "small");
  x += 70;
  swatch(m, x, ly, "bar-filled-swatch");
  label(m, x + 16, ly, "day sum over filled hours", "small");
  x += 170;
  swatch(m, x, ly, "bar-missing-swatch");
  label(m, x + 16, ly, "day sum missing", "small");

  std::string scale_note;
  // With no measured hour colour_top returns its fallback of 1, which is not a figure of the year
  // and must not be quoted as one.
  if (measured_count == 0) {
    scale_note = "No measured hour: the map shows only filled or missing hours.";
  } else {
    scale_note = "Colour scale 0 to " + report_figure(top) + " " + unit;
    scale_note += clipped ? ": the 99th percentile of the year's measured hours; the hours above "
                            "it (at most 1 %) take the top colour."
                          : " (the largest deviation of the year's measured hours).";
  }
  label(m, plot_left, ly + 20, scale_note, "small");
  std::string largest_note = largest.empty() ? "No day sum above 0." : "Largest day sums:";
  for (size_t k = 0; k < largest.size(); ++k) {
    int32_t d = largest[k];
    largest_note += " " + std::to_string(k + 1) + ". " + day_date(y, d) + ": " +
                    report_figure(y.day_sum[static_cast<size_t>(d)]) + " " + unit +
                    (k + 1 < largest.size() ? ";" : ".");
  }
  label(m, plot_left, ly + 38, largest_note, "small");
  end(m);
}

// Finds the lowest and highest level over the months that have Q-days, rounds them outwards to an
// axis shared by all panels, and then draws the months side by side.
void draw_quiet_figure(markup& m, const element_year& y, const std::string& heading) {
  std::string letter(components[y.element]);
  std::string unit(unit_of(y.element));
  double lo = 0, hi = 0;
  bool any = false;
  for (size_t k = 0; k < 12; ++k) {
    if (y.q_missing[k]) continue;
    for (float level : y.quiet[k]) {
      // Taken in double so that the small difference of two large levels is not rounded again. The
      // curve below repeats the subtraction and so stays within this range.
      double v = static_cast<double>(level) - static_cast<double>(y.q_avg[k]);
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  // True for levels that do not vary and for a year without Q-days; widening the range gives to_y
  // a height to divide by.
  if (!(hi - lo > 0)) {
    lo -= 1;
    hi += 1;
  }
  ticks t = nice_ticks(lo, hi, 4);
  // Levels from -13 to 22 have a step of 10, so the axis runs from -20 to 30 and no curve leaves
  // its panel.
  double axis_lo = std::floor(lo / t.step - 1e-9) * t.step;
  double axis_hi = std::ceil(hi / t.step - 1e-9) * t.step;
  if (axis_hi <= axis_lo) axis_hi = axis_lo + t.step;
  // The wider range may call for another step, so the ticks are made again for the final ends.
  t = nice_ticks(axis_lo, axis_hi, 4);
  // The top of the axis maps to y 50 and its lower end to 150.
  auto to_y = [&](double v) { return panel_top + (axis_hi - v) / (axis_hi - axis_lo) * panel_h; };

  int height = panel_top + panel_h + 44;
  start(m, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"class", "figure"},
         {"id", "quiet-" + letter},
         {"width", figure_w},
         {"height", height},
         {"viewBox", "0 0 " + std::to_string(figure_w) + " " + std::to_string(height)},
         {"role", "img"}});
  std::string title = heading +
                      ": quiet level of each hour, per month, minus the month's Q "
                      "average (" +
                      unit + ")";
  element(m, "title", {}, title);
  label(m, plot_left, 22, title, "title");
  vertical_label(m, 20, panel_top + panel_h / 2, "level \u2212 Q average (" + unit + ")");
  for (size_t k = 0; k < 12; ++k) {
    // The panels start 92 pixels apart and are 84 wide, so the last one runs from 1084 to 1168.
    int px = plot_left + static_cast<int>(k) * panel_pitch;
    leaf(
        m, "rect",
        {{"x", px}, {"y", panel_top}, {"width", panel_w}, {"height", panel_h}, {"class", "panel"}});
    label(m, px + panel_w / 2.0, panel_top - 6, months[k], nullptr, "middle");
    for (double v : t.at) {
      double ty = to_y(v);
      leaf(m, "line",
           {{"x1", px},
            {"y1", decimal{ty, 1}},
            {"x2", px + panel_w},
            {"y2", decimal{ty, 1}},
            {"class", v == 0 ? "zero" : "grid"}});
      if (k == 0) label(m, px - 4, ty + 4, number(v, t.decimals), "small", "end");
    }
    for (int h : {6, 18}) {
      // Hours 0 and 23 lie on the panel's two edges, so 24 points make 23 intervals; the curve
      // below uses the same formula.
      double hx = px + h * panel_w / 23.0;
      label(m, hx, panel_top + panel_h + 13, std::to_string(h), "small", "middle");
    }
    // The panel, its grid and the hour labels are already there, so the month keeps its place;
    // only the curve is left out, since its levels are all the marker.
    if (y.q_missing[k]) {
      label(m, px + panel_w / 2.0, panel_top + panel_h / 2.0, "no Q-days", "small", "middle");
      continue;
    }
    std::string points;
    for (int32_t h = 0; h < hours_per_day; ++h) {
      double v =
          static_cast<double>(y.quiet[k][static_cast<size_t>(h)]) - static_cast<double>(y.q_avg[k]);
      if (h > 0) points += ' ';
      append_decimal(points, px + h * panel_w / 23.0, 1);
      points += ',';
      append_decimal(points, to_y(v), 1);
    }
    leaf(m, "polyline", {{"points", points}, {"class", "curve"}});
  }
  label(m, plot_left, panel_top + panel_h + 32,
        "hour of day (UT); one scale for all twelve months, so the seasonal change of the daily "
        "variation shows",
        "small");
  end(m);
}

void draw_month_table(markup& m, const element_year& y, const std::string& heading,
                      const std::string& summary_name) {
  start(m, "table", {{"class", "months"}});
  element(m, "caption", {}, heading + ": the month lines of " + summary_name);
  start(m, "thead");
  start(m, "tr");
  // The four figure headings stand in the order of month_figures::value, which is written out
  // below without names, so a change of order there has to be made here too.
  for (const char* h : {"MONTH", "SUM OF DELTA", "Q AVERAGES", "D AVERAGES", "A AVERAGES",
                        "Q/D days with filled hours", "note"}) {
    element(m, "th", {}, h);
  }
  end(m);
  end(m);
  start(m, "tbody");
  for (size_t k = 0; k < 12; ++k) {
    start(m, "tr");
    element(m, "th", {}, months[k]);
    const month_figures& f = y.figures[k];
    for (size_t i = 0; i < f.value.size(); ++i) {
      // Each figure brings its own number of decimals.
      element(m, "td", {{"class", "num"}}, report_figure(f.value[i], f.decimals[i]));
    }
    std::string days;
    for (int32_t i = 0; i < y.filled[k].count; ++i) {
      if (i > 0) days += ' ';
      days += std::to_string(y.filled[k].day[static_cast<size_t>(i)]);
    }
    element(m, "td", {}, days);
    element(m, "td", {}, y.incomplete[k] ? "incomplete data" : "");
    end(m);
  }
  end(m);
  end(m);
}

// The page carries all its styles itself. A class name used by a drawing function has no effect
// without a rule here, and the map and preview rules hold a stroke width of one cell that the path
// coordinates rely on.
std::string style_sheet() {
  std::string css =
      "body{font-family:sans-serif;margin:16px;color:#111;background:#fff;max-width:1320px}"
      "h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:24px 0 6px}"
      "p{margin:4px 0}nav a{margin-right:10px}"
      "svg.figure{display:block;max-width:100%;height:auto;margin:6px 0}"
      "svg text{font-family:sans-serif;font-size:12px;fill:#111}"
      "svg text.title{font-size:14px;font-weight:bold}svg text.small{font-size:11px}"
      "svg text.axis{font-size:12px}p.warning{color:#a00000;font-weight:bold}"
      ".map{shape-rendering:crispEdges}.map path{fill:none;stroke-width:1}"
      ".bars{shape-rendering:crispEdges}.bars path{fill:none;stroke-width:2}"
      ".bar{stroke:" +
      std::string(bar_colour) + "}.bar-filled{stroke:" + filled_bar_colour +
      "}.bar-missing{stroke:" + missing_bar_colour + "}.bar-swatch{fill:" + bar_colour +
      "}.bar-filled-swatch{fill:" + filled_bar_colour +
      "}.bar-missing-swatch{fill:" + missing_bar_colour + "}.qmark{fill:" + q_colour +
      "}.dmark{fill:" + d_colour + "}.cm{stroke:" + missing_colour + ";fill:" + missing_colour +
      "}"
      ".frame{fill:none;stroke:#000;stroke-width:1;shape-rendering:crispEdges}"
      ".outline{fill:none;stroke:#666;stroke-width:0.5}"
      ".tick{stroke:#333;stroke-width:1}.grid{stroke:#ccc;stroke-width:1}"
      ".zero{stroke:#888;stroke-width:1}.axis-line{stroke:#333;stroke-width:1}"
      ".panel{fill:#fafafa;stroke:#999;stroke-width:1}"
      ".curve{fill:none;stroke:#0072b2;stroke-width:1.5}"
      ".pv{shape-rendering:crispEdges}.pv path{fill:none;stroke-width:1}"
      "table{border-collapse:collapse;font-size:13px;margin:8px 0 16px}"
      "caption{text-align:left;font-weight:bold;padding:4px 0}"
      "th,td{border:1px solid #bbb;padding:2px 8px}td.num{font-family:monospace;text-align:right}"
      "tbody th{text-align:left;font-weight:normal}"
      "@page{size:A4;margin:12mm}"
      "@media print{body{margin:0;max-width:none;font-size:10pt}nav{display:none}"
      "section.element{break-before:page}section.element:first-of-type{break-before:auto}"
      "svg.figure{width:100%;height:auto;break-inside:avoid}table{break-inside:avoid}}";
  for (int b = 0; b < colour_bins; ++b) {
    std::string colour = bin_colour(b);
    // Both properties are set because the map strokes a bin's colour while the scale's boxes and
    // arrow fill with it. In the map and the preview the more specific path rule turns the fill
    // off.
    css += ".c" + std::to_string(b) + "{stroke:" + colour + ";fill:" + colour + "}";
  }
  return css;
}

// Leaves html and body open for the page's content. The callers end with page_foot and finish and
// write no end of their own for these two.
void start_page(markup& m, const std::string& title) {
  trusted(m, "<!DOCTYPE html>\n");
  start(m, "html", {{"xmlns", "http://www.w3.org/1999/xhtml"}, {"lang", "en"}});
  start(m, "head");
  leaf(m, "meta", {{"charset", "utf-8"}});
  leaf(m, "meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
  element(m, "title", {}, title);
  start(m, "style");
  // The style text is put together from constants alone, so no station code or file name passes
  // through trusted.
  trusted(m, style_sheet());
  end(m);
  end(m);
  start(m, "body");
}

void page_foot(markup& m, std::string_view version) {
  start(m, "footer");
  element(m, "p", {{"class", "small"}},
          "Made by tovira-plot " + std::string(version) +
              " from the same computation as tovira's reports.");
  end(m);
}

}  // namespace

std::string bin_colour(int bin) {
  // A bin out of range takes the nearest end colour.
  bin = std::clamp(bin, 0, colour_bins - 1);
  // The middle of the bin, on the table's piecewise linear scale.
  double t = (bin + 0.5) / colour_bins * (control_count - 1);
  // Keeps i + 1 within the table. At t = 0.5 the colour lies halfway between the first two
  // entries: 70, 20.5 rounded to 21, and 102, written #461566.
  int i = std::min(static_cast<int>(t), control_count - 2);
  double f = t - i;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "#";
  for (int c = 0; c < 3; ++c) {
    double v = control_rgb[i][c] + (control_rgb[i + 1][c] - control_rgb[i][c]) * f;
    int n = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    out += hex[n >> 4];
    out += hex[n & 15];
  }
  return out;
}

int colour_bin(float value, float top) {
  // As a negation this also sends NaN to the top bin, together with values equal to top or above
  // it.
  if (!(value < top)) return colour_bins - 1;
  if (!(value > 0)) return 0;
  // Here value is above 0 and below top, so top is positive and the quotient lies between 0 and 1.
  // A value of half the top lands in the middle of the scale.
  int bin = static_cast<int>(static_cast<double>(value) / static_cast<double>(top) * colour_bins);
  return std::clamp(bin, 0, colour_bins - 1);
}

float percentile_99(const std::vector<float>& values) {
  // Zero for no values leads colour_top to its own fallback.
  if (values.empty()) return 0;
  // Nearest rank: the smallest value with at least 99 % of the values at or
  // below it.
  size_t rank = (values.size() * 99 + 99) / 100;
  size_t at = rank == 0 ? 0 : rank - 1;
  // A radix select over keys that order as the floats do: three counting
  // passes of 11, 11 and 10 bits, each over the values that share the bits
  // found so far. It runs for every element of every page, some three times
  // faster than nth_element.
  auto key = [](float f) {
    uint32_t u = std::bit_cast<uint32_t>(f);
    // Flipping all bits of a negative number reverses its order, and setting the top bit places
    // the others above it: -1 becomes 0x407FFFFF and 1 becomes 0xBF800000.
    return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
  };
  std::vector<uint32_t> keys(values.size());
  for (size_t i = 0; i < values.size(); ++i) keys[i] = key(values[i]);
  uint32_t found = 0;
  // The passes cover bits 31 to 21, 20 to 10 and 9 to 0, so the three parts make up the whole key
  // without overlap.
  constexpr int shifts[] = {21, 10, 0};
  constexpr int widths[] = {11, 11, 10};
  std::array<uint32_t, 2048> counts;
  for (int pass = 0; pass < 3; ++pass) {
    int shift = shifts[pass];
    uint32_t mask = (1u << widths[pass]) - 1;
    counts.fill(0);
    for (uint32_t k : keys) ++counts[(k >> shift) & mask];
    uint32_t bucket = 0;
    while (at >= counts[bucket]) at -= counts[bucket++];
    // The walk above has taken the smaller buckets' counts off at, which is now the rank within
    // this bucket. It stops in time because the counts add up to the number of keys, and at is
    // below that.
    found |= bucket << shift;
    if (pass == 2) break;
    // Keep the keys of that bucket only.
    size_t kept = 0;
    for (uint32_t k : keys) {
      // Compacting in place is possible because kept never runs ahead of the key being read.
      if (((k >> shift) & mask) == bucket) keys[kept++] = k;
    }
    keys.resize(kept);
  }
  // Undoes the key: a set top bit means a number that was not negative.
  uint32_t u = (found & 0x80000000u) != 0 ? found & 0x7FFFFFFFu : ~found;
  return std::bit_cast<float>(u);
}

std::string page_name(const std::string& station_code, int32_t file_year) {
  std::string report = summary_report_name("", station_code, file_year);
  // Replaces the last four characters of the report's name, which must have at least that many;
  // draw_year_page forms the name of the daily report in the same way.
  return report.substr(0, report.size() - 4) + ".html";
}

// Analyses all elements before writing anything, because the header already lists their letters
// and links to their sections.
year_page draw_year_page(const year_file& file, const std::string& file_name,
                         std::string_view version) {
  year_page page;
  page_summary& summary = page.summary;
  const std::string& code = file.id.station_code;
  int32_t year = file.id.file_year;
  summary.page_name = page_name(code, year);
  summary.station_code = code;
  summary.file_year = year;
  summary.file_name = file_name;

  std::vector<element_year> elements;
  for (size_t e = 0; e < file.series.size(); ++e) {
    // Elements without values are skipped, so places in elements no longer match those in
    // file.series; element_year keeps the original number for its letter and unit.
    if (file.series[e].values.empty()) continue;
    elements.push_back(analyse_element(file.series[e], e, year, file.qd_days));
    // One letter for each entry of month_sum and month_sum_missing, in the same order:
    // draw_index_page uses a single row number for all three.
    summary.elements += components[e];
    std::array<float, 12> sums{};
    std::array<bool, 12> sums_missing{};
    for (size_t k = 0; k < 12; ++k) {
      // The first of the month's figures is the one the month table heads SUM OF DELTA.
      sums[k] = elements.back().figures[k].value[0];
      sums_missing[k] = elements.back().sum_missing[k];
    }
    summary.month_sum.push_back(sums);
    summary.month_sum_missing.push_back(sums_missing);
  }

  std::string station_year = code + " " + std::to_string(year);
  std::string summary_name = summary_report_name("", code, year);
  std::string daily_name = summary_name.substr(0, summary_name.size() - 4) + "_dh.txt";
  markup m;
  m.text.reserve(800 * 1024);
  start_page(m, station_year + ": deviations from the quiet level");
  start(m, "header");
  element(m, "h1", {}, station_year);
  std::string letters;
  for (char c : summary.elements) {
    if (!letters.empty()) letters += ", ";
    letters += c;
  }
  element(m, "p", {},
          "From " + file_name + ". Elements: " + (letters.empty() ? "none" : letters) +
              ". The figures are those of " + summary_name + " and " + daily_name +
              ": per element and month, the quiet level of each hour of the day is the mean of "
              "that hour over the month's five Q-days, and every hour's deviation is its "
              "distance from it.");
  if (!elements.empty()) {
    start(m, "nav");
    for (const element_year& y : elements) {
      std::string letter(components[y.element]);
      // The target has to match the id given to the element's section below.
      element(m, "a", {{"href", "#e-" + letter}}, "element " + letter);
    }
    end(m);
  } else {
    element(m, "p", {}, "The file holds no record of any element.");
  }
  end(m);

  for (const element_year& y : elements) {
    std::string letter(components[y.element]);
    std::string heading = station_year + ", element " + letter;
    start(m, "section", {{"class", "element"}, {"id", "e-" + letter}});
    element(m, "h2", {}, heading + " (" + std::string(unit_of(y.element)) + ")");
    // The figures follow even so; the warning comes first because zeros would otherwise read as a
    // very quiet year.
    if (!y.has_data) {
      element(m, "p", {{"class", "warning"}},
              "No data: every hour of element " + letter +
                  " is missing in the file. Its deviations are zero and its averages the "
                  "missing marker as computed; they mean nothing.");
    }
    draw_deviation_figure(m, y, file.qd_days, heading);
    draw_quiet_figure(m, y, heading);
    draw_month_table(m, y, heading, summary_name);
    end(m);
  }
  page_foot(m, version);
  page.html = finish(m);
  return page;
}

// Writes one table row per page, in the order given, with a small preview drawn from the summary
// alone; the year files are not needed again.
std::string draw_index_page(const std::vector<page_summary>& pages, std::string_view version) {
  markup m;
  start_page(m, "tovira-plot: " + std::to_string(pages.size()) + " pages");
  element(m, "h1", {}, "Pages of this run");
  element(m, "p", {},
          "One page per WDC file. The preview shows each element's SUM OF DELTA per month, "
          "January to December, coloured from 0 to the element's largest month; grey is the "
          "missing marker.");
  if (pages.empty()) {
    element(m, "p", {}, "No page was written.");
  } else {
    start(m, "table", {{"class", "index"}});
    start(m, "thead");
    start(m, "tr");
    for (const char* h : {"page", "station", "year", "file", "elements", "monthly sums"}) {
      element(m, "th", {}, h);
    }
    end(m);
    end(m);
    start(m, "tbody");
    for (const page_summary& p : pages) {
      start(m, "tr");
      start(m, "td");
      // The link goes through url_path, while the visible text shows the name as it is.
      element(m, "a", {{"href", url_path(p.page_name)}}, p.page_name);
      end(m);
      element(m, "td", {}, p.station_code);
      element(m, "td", {}, std::to_string(p.file_year));
      element(m, "td", {}, p.file_name);
      element(m, "td", {}, p.elements);
      start(m, "td");
      int rows = static_cast<int>(p.elements.size());
      // 14 pixels for the letter, then twelve months of 9 pixels; each element takes 8 pixels in
      // height. A page without elements still gets the height of one row.
      int w = 14 + 12 * 9, h = std::max(1, rows) * 8;
      start(m, "svg",
            {{"xmlns", "http://www.w3.org/2000/svg"},
             {"width", w},
             {"height", h},
             {"viewBox", "0 0 " + std::to_string(w) + " " + std::to_string(h)}});
      // The extra entry at the end collects the missing months, whatever row they are in.
      std::array<std::string, colour_bins + 1> runs;
      for (int r = 0; r < rows; ++r) {
        const std::array<float, 12>& sums = p.month_sum[static_cast<size_t>(r)];
        const std::array<bool, 12>& absent = p.month_sum_missing[static_cast<size_t>(r)];
        // Each element has its own scale, so colours can be compared along a row but not between
        // rows. A row without a positive sum uses 1 as its top.
        float most = 0;
        for (size_t k = 0; k < 12; ++k) {
          if (!absent[k]) most = std::max(most, sums[k]);
        }
        for (size_t k = 0; k < 12; ++k) {
          int code = absent[k] ? colour_bins : colour_bin(sums[k], most > 0 ? most : 1.0f);
          std::string& run = runs[static_cast<size_t>(code)];
          run += 'M';
          append_integer(run, static_cast<int64_t>(k));
          run += ' ';
          append_integer(run, r);
          run += "h1";
        }
        element(m, "text",
                {{"x", 0}, {"y", r * 8 + 7}, {"style", "font-size:8px;font-family:monospace"}},
                std::string(1, p.elements[static_cast<size_t>(r)]));
      }
      // One unit is one month wide and one row high, and the shift by 4 puts a stroke on the
      // middle of its row. March in the second row, M2 1h1, covers x 32 to 41 and y 8 to 16.
      start(m, "g", {{"class", "pv"}, {"transform", "translate(14 4) scale(9 8)"}});
      for (int code = 0; code <= colour_bins; ++code) {
        const std::string& run = runs[static_cast<size_t>(code)];
        if (run.empty()) continue;
        leaf(m, "path", {{"class", code == colour_bins ? "cm" : bin_class(code)}, {"d", run}});
      }
      // The four ends close the group, the preview, its table cell and the row.
      end(m);
      end(m);
      end(m);
      end(m);
    }
    end(m);
    end(m);
  }
  page_foot(m, version);
  return finish(m);
}

}  // namespace tovira
