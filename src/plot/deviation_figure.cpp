#include "plot/deviation_figure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plot/figure.h"
#include "plot/findings.h"
#include "plot/scales.h"
#include "support/calendar.h"
#include "support/diagnostic.h"

namespace tovira {

namespace {

// Rows of the figure, top to bottom, in CSS pixels; coordinates of cells and
// bars are whole pixels. Text rows keep 14 pixels apart, the height of a
// line of 11- and 12-pixel text, so that no two labels touch.
constexpr int title_h = 36;
constexpr int q_row = title_h + 2, d_row = title_h + 16;  // tops of the 7-pixel marks
constexpr int map_top = title_h + 32;
constexpr int map_h = hours_per_day * cell_h;
constexpr int map_bottom = map_top + map_h;
constexpr int bars_top = map_bottom + 52;
constexpr int bars_h = 90;
constexpr int bars_bottom = bars_top + bars_h;
constexpr int legend_y = bars_bottom + 50;  // baseline of the legend's first row
constexpr int scale_x = 10, scale_w = 14;   // the colour bar, left of the hour axis
constexpr int axis_name_x = 80;             // the hour axis's name

// The colour code of every cell: a bin, or one of the two codes past them.
constexpr uint8_t missing_code = colour_bins, filled_code = colour_bins + 1;

// Per colour code, the path data of its vertical runs within days' columns.
std::array<std::string, colour_bins + 2> cell_runs(const element_year& y, int64_t top) {
  std::vector<uint8_t> code(y.exact_deviation.size());
  float top_at = static_cast<float>(top);
  for (size_t c = 0; c < code.size(); ++c) {
    float at = static_cast<float>(y.exact_deviation[c]);
    code[c] = y.kind[c] == missing  ? missing_code
              : y.kind[c] == filled ? filled_code
                                    : static_cast<uint8_t>(colour_bin(at, top_at));
  }
  std::array<std::string, colour_bins + 2> runs;
  for (std::string& r : runs) r.reserve(2048);
  for (int32_t day = 0; day < y.days; ++day) {
    const uint8_t* column = code.data() + static_cast<size_t>(day) * hours_per_day;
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
      runs[column[h]].append(segment, static_cast<size_t>(q - segment));
      h = end;
    }
  }
  return runs;
}

// The cells of the map: one path per colour, each a list of vertical runs
// of equal colour within a day's column. In the map's group one unit is one
// cell, and a run is a stroke one unit wide along the column's middle, so it
// covers exactly the cells of the run.
void draw_cells(markup& m, const element_year& y, int64_t top, const std::string& hatch_id) {
  std::array<std::string, colour_bins + 2> runs = cell_runs(y, top);
  std::string transform = "translate(";
  append_decimal(transform, plot_left + cell_w / 2.0, 1);
  transform += ' ';
  append_integer(transform, map_top);
  transform += ") scale(";
  append_integer(transform, cell_w);
  transform += ' ';
  append_integer(transform, cell_h);
  transform += ')';
  start(m, "g", {{"class", "map"}, {"transform", transform}});
  for (int k = 0; k < colour_bins + 2; ++k) {
    const std::string& r = runs[static_cast<size_t>(k)];
    if (r.empty()) continue;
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
// pixels): dark lines at 45 degrees every 6 pixels on white, thick enough to
// survive printing, light on the whole beside the dark grey of missing hours.
void define_hatch(markup& m, const std::string& id) {
  start(m, "defs");
  start(m, "pattern",
        {{"id", id}, {"patternUnits", "userSpaceOnUse"}, {"width", 2}, {"height", 1}});
  leaf(m, "rect", {{"width", 2}, {"height", 1}, {"fill", "#ffffff"}});
  leaf(m, "path",
       {{"d", "M-2 1L0 0M0 1L2 0M2 1L4 0"}, {"stroke", "#303030"}, {"stroke-width", "0.45"}});
  end(m);
  end(m);
}

// Month boundaries as ticks, days 10 and 20 of each month as shorter ticks
// with their numbers, and the months' names in a row below them.
void draw_month_axis(markup& m, const element_year& y, int axis_y) {
  for (int32_t k = 0; k <= 12; ++k) {
    int x = day_x(y.month_first[static_cast<size_t>(k)]);
    line(m, x, axis_y, x, axis_y + 5, "tick");
    if (k == 12) break;
    for (int32_t day : {10, 20}) {
      int dx = day_x(y.month_first[static_cast<size_t>(k)] + day - 1) + 1;
      line(m, dx, axis_y, dx, axis_y + 3, "tick");
      label(m, dx, axis_y + 14, std::to_string(day), "tiny", "middle");
    }
    double mid = (x + day_x(y.month_first[static_cast<size_t>(k + 1)])) / 2.0;
    label(m, mid, axis_y + 28, months[static_cast<size_t>(k)], {}, "middle");
  }
}

// A mark 2 pixels wide in the day's 3-pixel column, so that the marks of
// consecutive days stay apart.
void append_day_mark(std::string& p, int32_t day, int top) {
  p += 'M';
  append_integer(p, day_x(day) + 1);
  p += ' ';
  append_integer(p, top);
  p += "h2v7h-2z";
}

void draw_qd_marks(markup& m, const element_year& y, const year_qd_days& qd) {
  label(m, plot_left - 8, q_row + 8, "Q", "small", "end");
  label(m, plot_left - 8, d_row + 8, "D", "small", "end");
  for (int32_t k = 0; k <= 12; ++k) {
    int x = day_x(y.month_first[static_cast<size_t>(k)]);
    line(m, x, title_h, x, map_top, "grid");
  }
  std::string q_path, d_path;
  for (const auto& row : qd) {
    for (int32_t k = 0; k < 2 * days_per_set; ++k) {
      bool quiet = k < days_per_set;
      append_day_mark(quiet ? q_path : d_path, row[static_cast<size_t>(k)] - 1,
                      quiet ? q_row : d_row);
    }
  }
  leaf(m, "path", {{"class", "qmark"}, {"d", q_path}});
  leaf(m, "path", {{"class", "dmark"}, {"d", d_path}});
}

// An arrow head on one end of the colour bar: the end colour stands for
// every hour beyond the scale on that side.
void scale_arrow(markup& m, bool top_end) {
  std::string d = "M";
  append_integer(d, scale_x);
  d += ' ';
  append_integer(d, top_end ? map_top - 1 : map_bottom + 1);
  d += 'h';
  append_integer(d, scale_w);
  d += top_end ? "l-7 -8z" : "l-7 8z";
  leaf(m, "path", {{"d", d}, {"class", bin_class(top_end ? colour_bins - 1 : 0)}});
}

// The colour bar beside the map, -top to +top in the unit shown, and under
// it the largest deviation, the hours beyond the scale and where it clips.
void draw_colour_scale(markup& m, const element_year& y, const colour_scale& scale) {
  display_unit unit = unit_shown(y.element);
  double bin_h = static_cast<double>(map_h) / colour_bins;
  for (int b = 0; b < colour_bins; ++b) {
    leaf(m, "rect",
         {{"x", scale_x},
          {"y", decimal{map_bottom - (b + 1) * bin_h, 3}},
          {"width", scale_w},
          {"height", decimal{bin_h, 3}},
          {"class", bin_class(b)}});
  }
  leaf(m, "rect",
       {{"x", scale_x},
        {"y", map_top},
        {"width", scale_w},
        {"height", map_h},
        {"class", "outline"}});
  double top = exact_shown(scale.top, y.element);
  ticks t = nice_ticks(-top, top, 4);
  for (double v : t.at) {
    double ty = map_top + (top - v) / (2 * top) * map_h;
    leaf(m, "line",
         {{"x1", scale_x + scale_w},
          {"y1", decimal{ty, 1}},
          {"x2", scale_x + scale_w + 4},
          {"y2", decimal{ty, 1}},
          {"class", "tick"}});
    label(m, scale_x + scale_w + 6, ty + 4, signed_figure(v, t.decimals), "small");
  }
  label(m, scale_x, title_h - 4, "clip: " + std::to_string(clip_percentile) + "th pct", "small");
  label(m, scale_x, title_h + 12, unit.long_name, "small");
  if (scale.beyond > scale.below) scale_arrow(m, true);
  if (scale.below > 0) scale_arrow(m, false);
  int sy = map_bottom + 22;
  label(
      m, scale_x, sy,
      "largest " +
          signed_figure(exact_shown(scale.largest, y.element), exact_unit_of(y.element).decimals) +
          " " + std::string(unit.name),
      "small");
  label(m, scale_x, sy + 14, std::to_string(scale.beyond) + " h beyond", "small");
}

// A ring round cells `first` to `first + count - 1` of one day's column: one
// pixel of near black just outside them in a halo of white two pixels wide.
void draw_fault_ring(markup& m, int32_t first, int32_t count) {
  int x = day_x(first / hours_per_day);
  int y = map_top + first % hours_per_day * cell_h;
  int h = count * cell_h;
  leaf(m, "rect",
       {{"x", x - 2},
        {"y", y - 2},
        {"width", cell_w + 4},
        {"height", h + 4},
        {"class", "fault-halo"}});
  leaf(m, "rect",
       {{"x", decimal{x - 0.5, 1}},
        {"y", decimal{y - 0.5, 1}},
        {"width", cell_w + 1},
        {"height", h + 1},
        {"class", "fault-ink"}});
}

// Each fault's cells ringed, run by run within a day's column, with its
// words as the ring's title.
void draw_fault_marks(markup& m, const element_year& y) {
  for (size_t k = 0; k < marks_drawn(y); ++k) {
    const fault_mark& f = y.faults[k];
    start(m, "g", {{"class", "fault-cells"}});
    element(m, "title", {}, std::string(components[y.element]) + ": " + f.text);
    size_t i = 0;
    while (i < f.cells.size()) {
      size_t j = i + 1;
      while (j < f.cells.size() && f.cells[j] == f.cells[j - 1] + 1 &&
             f.cells[j] % hours_per_day != 0) {
        ++j;
      }
      draw_fault_ring(m, f.cells[i], static_cast<int32_t>(j - i));
      i = j;
    }
    end(m);
  }
}

void draw_map(markup& m, const element_year& y, const year_qd_days& qd, const colour_scale& scale,
              const std::string& hatch_id) {
  draw_qd_marks(m, y, qd);
  draw_cells(m, y, scale.top, hatch_id);
  // A frame one pixel outside the cells.
  leaf(m, "rect",
       {{"x", decimal{plot_left - 0.5, 1}},
        {"y", decimal{map_top - 0.5, 1}},
        {"width", cell_w * y.days + 1},
        {"height", map_h + 1},
        {"class", "frame"}});
  draw_fault_marks(m, y);
  for (int32_t h = 0; h < hours_per_day; h += 6) {
    int ty = map_top + h * cell_h + cell_h / 2;
    line(m, plot_left - 4, ty, plot_left - 1, ty, "tick");
    std::string hour = h < 10 ? "0" : "";
    hour += std::to_string(h);
    label(m, plot_left - 6, ty + 4, hour, "small", "end");
  }
  vertical_label(m, axis_name_x, map_top + map_h / 2, "hour of day (UT)");
  draw_month_axis(m, y, map_bottom + 1);
  draw_colour_scale(m, y, scale);
}

// The day sums' axis in the unit shown: ticks and the top, the first tick
// at or above the largest sum.
struct sum_axis {
  ticks t;
  double top = 1;
  double factor = 1;
  int y(double report_value) const {
    return bars_bottom - static_cast<int>(std::lround(report_value * factor / top * bars_h));
  }
};

sum_axis day_sum_axis(const element_year& y) {
  sum_axis a;
  a.factor = unit_shown(y.element).factor;
  double most = static_cast<double>(largest_day_sum(y)) * a.factor;
  a.t = nice_ticks(0, most > 0 ? most : 1, 3);
  a.top = a.t.at.back();
  while (a.top < most) a.top += a.t.step;
  return a;
}

// The bars of the day sums, one path per kind of day, a stroke per day; a
// missing day sum is a short mark under the axis, not a bar.
void draw_bars(markup& m, const element_year& y, const sum_axis& a) {
  std::string plain, with_filled, absent;
  for (int32_t d = 0; d < y.days; ++d) {
    size_t k = static_cast<size_t>(d);
    bool is_missing = y.day_kind[k] == missing;
    std::string& p = is_missing ? absent : y.day_kind[k] == filled ? with_filled : plain;
    int from = is_missing ? bars_bottom + 2 : bars_bottom;
    int to = is_missing ? bars_bottom + 7 : a.y(y.day_sum[k]);
    if (to == from) continue;
    p += 'M';
    append_integer(p, cell_w * d);
    p += ' ';
    append_integer(p, from);
    p += 'V';
    append_integer(p, to);
  }
  std::string transform = "translate(" + std::to_string(plot_left + 1) + " 0)";
  start(m, "g", {{"class", "bars"}, {"transform", transform}});
  if (!absent.empty()) leaf(m, "path", {{"class", "bar-missing"}, {"d", absent}});
  if (!plain.empty()) leaf(m, "path", {{"class", "bar"}, {"d", plain}});
  if (!with_filled.empty()) leaf(m, "path", {{"class", "bar-filled"}, {"d", with_filled}});
  end(m);
}

// The ranks of the largest day sums over their bars; a rank that would
// touch one already placed moves right until it does not.
void draw_ranks(markup& m, const element_year& y, const std::vector<int32_t>& largest,
                const sum_axis& a) {
  struct placed {
    double x;
    int y;
  };
  std::vector<placed> done;
  for (size_t k = 0; k < largest.size(); ++k) {
    int32_t d = largest[k];
    double x = day_x(d) + 2;
    int ly = a.y(y.day_sum[static_cast<size_t>(d)]) - 3;
    for (bool moved = true; moved;) {
      moved = false;
      for (const placed& p : done) {
        if (std::abs(p.y - ly) < 14 && std::fabs(p.x - x) < 10) {
          x = p.x + 10;
          moved = true;
        }
      }
    }
    done.push_back({x, ly});
    label(m, x, ly, std::to_string(k + 1), "small", "middle");
  }
}

void draw_day_sums(markup& m, const element_year& y, const std::vector<int32_t>& largest) {
  sum_axis a = day_sum_axis(y);
  for (double v : a.t.at) {
    int ty = bars_bottom - static_cast<int>(std::lround(v / a.top * bars_h));
    line(m, plot_left - 4, ty, day_x(y.days), ty, "grid");
    label(m, plot_left - 6, ty + 4, number(v, a.t.decimals), "small", "end");
  }
  draw_bars(m, y, a);
  line(m, plot_left, bars_bottom, day_x(y.days), bars_bottom, "axis-line");
  std::string unit(unit_shown(y.element).name);
  vertical_label(m, 20, bars_top + bars_h / 2, "day sum (" + unit + ")");
  draw_month_axis(m, y, bars_bottom);
  draw_ranks(m, y, largest, a);
}

// The legend's entries: the key drawn at x (its baseline on the row's), its
// text 16 pixels right of x; the entries of a row follow each other, each
// as wide as its text needs.
enum class key {
  below,
  above,
  missing_cell,
  filled_cell,
  q_mark,
  d_mark,
  bar,
  filled_bar,
  missing_bar,
  fault
};

struct legend_entry {
  int row;
  key shown;
  const char* text;
};

constexpr legend_entry legend[] = {
    {0, key::below, "below the quiet level"},
    {0, key::above, "above the quiet level"},
    {0, key::missing_cell, "missing: the report's marker (9999), or no measured hour in the month"},
    {0, key::filled_cell, "filled hour (a gap filled with the value before it)"},
    {1, key::q_mark, "Q-day"},
    {1, key::d_mark, "D-day"},
    {1, key::bar, "day sum"},
    {1, key::filled_bar, "day sum over filled hours"},
    {1, key::missing_bar, "day sum missing (mark under the axis)"},
    {1, key::fault, "fault found: step, spike or stuck run"},
};

// The hatch drawn in the map's units, so that it shows as the map shows it.
void hatch_swatch(markup& m, int x, int ly, const std::string& hatch_id) {
  std::string transform = "translate(" + std::to_string(x) + " " + std::to_string(ly - 9) +
                          ") scale(" + std::to_string(cell_w) + " " + std::to_string(cell_h) + ")";
  start(m, "g", {{"transform", transform}});
  leaf(m, "rect",
       {{"width", 4}, {"height", decimal{10.0 / cell_h, 3}}, {"fill", "url(#" + hatch_id + ")"}});
  end(m);
  leaf(m, "rect", {{"x", x}, {"y", ly - 9}, {"width", 12}, {"height", 10}, {"class", "outline"}});
}

void draw_key(markup& m, key shown, int x, int ly, const std::string& hatch_id) {
  switch (shown) {
    case key::below:
      return swatch(m, x, ly, "c6");
    case key::above:
      return swatch(m, x, ly, "c57");
    case key::missing_cell:
      return swatch(m, x, ly, "cm");
    case key::filled_cell:
      return hatch_swatch(m, x, ly, hatch_id);
    case key::q_mark:
    case key::d_mark:
      leaf(m, "rect",
           {{"x", x + 5},
            {"y", ly - 8},
            {"width", 2},
            {"height", 7},
            {"class", shown == key::q_mark ? "qmark" : "dmark"}});
      return;
    case key::bar:
      return swatch(m, x, ly, "bar-swatch");
    case key::filled_bar:
      return swatch(m, x, ly, "bar-filled-swatch");
    case key::missing_bar:
      leaf(m, "rect",
           {{"x", x + 5},
            {"y", ly - 5},
            {"width", 2},
            {"height", 5},
            {"class", "bar-missing-swatch"}});
      return;
    case key::fault:
      leaf(m, "rect",
           {{"x", x + 1}, {"y", ly - 9}, {"width", 10}, {"height", 10}, {"class", "c6"}});
      leaf(m, "rect",
           {{"x", x + 2}, {"y", ly - 8}, {"width", 8}, {"height", 8}, {"class", "fault-halo"}});
      leaf(m, "rect",
           {{"x", decimal{x + 3.5, 1}},
            {"y", decimal{ly - 6.5, 1}},
            {"width", 5},
            {"height", 5},
            {"class", "fault-ink"}});
      return;
  }
}

void draw_legend(markup& m, const std::string& hatch_id) {
  std::array<int, 2> x = {plot_left, plot_left};
  for (const legend_entry& entry : legend) {
    int& at = x[static_cast<size_t>(entry.row)];
    int ly = legend_y + 18 * entry.row;
    draw_key(m, entry.shown, at, ly, hatch_id);
    label(m, at + 16, ly, entry.text, "small");
    at += legend_entry_width(entry.text);
  }
}

}  // namespace

std::string scale_note(const element_year& y, const colour_scale& scale) {
  display_unit unit = unit_shown(y.element);
  std::string name(unit.name);
  if (scale.measured == 0) return "No measured hour: the map shows only filled or missing hours.";
  int decimals = exact_unit_of(y.element).decimals;
  std::string top = number(exact_shown(scale.top, y.element), decimals);
  std::string note = "Colour scale \u2212" + top + " to +" + top + " " + name +
                     ", symmetric about the quiet level: the " + std::to_string(clip_percentile) +
                     "th percentile of |deviation| over the year's measured hours. ";
  if (scale.at_clip > 0) {
    bool one = scale.at_clip == 1;
    note += std::to_string(scale.at_clip) + (one ? " hour lies" : " hours lie") +
            " exactly at \u00b1" + top + (one ? " and counts" : " and count") +
            " as within the scale. ";
  }
  if (scale.beyond == 0) return note + "No hour lies beyond it.";
  size_t c = static_cast<size_t>(scale.largest_at);
  return note + std::to_string(scale.beyond) + " hours lie beyond it (" +
         std::to_string(scale.beyond - scale.below) + " above, " + std::to_string(scale.below) +
         " below) and take the end colours; the largest deviation is " +
         signed_figure(exact_shown(scale.largest, y.element), decimals) + " " + name + ", on " +
         day_date(y, static_cast<int32_t>(c / hours_per_day)) + " at " +
         std::to_string(c % hours_per_day) + " UT.";
}

std::string faults_note(const element_year& y) {
  if (y.faults.empty()) return "No step, spike or stuck run was found in the data.";
  return "Ringed on the map at their hours: " + faults_words(y) + ".";
}

std::string largest_note(const element_year& y, const std::vector<int32_t>& largest) {
  display_unit unit = unit_shown(y.element);
  std::string note = largest.empty() ? "No day sum above 0." : "Largest day sums:";
  for (size_t k = 0; k < largest.size(); ++k) {
    size_t d = static_cast<size_t>(largest[k]);
    note += ' ';
    note += std::to_string(k + 1);
    note += ". " + day_date(y, largest[k]) + ": " + report_figure(y.day_sum[d]) + " " +
            std::string(unit_of(y.element));
    if (unit.factor != 1) {
      note += " (" + number(static_cast<double>(y.day_sum[d]) * unit.factor, 1) +
              std::string(unit.name) + ")";
    }
    note += k + 1 < largest.size() ? ";" : ".";
  }
  return note;
}

void draw_deviation_figure(markup& m, const element_year& y, const year_qd_days& qd,
                           const colour_scale& scale, const std::string& heading) {
  std::string letter(components[y.element]);
  std::string unit(unit_shown(y.element).name);
  std::string title =
      heading + ": hourly deviation from the quiet level (" + unit + "), and day sums";
  std::vector<int32_t> largest = largest_days(y);
  start_figure(m, "map-" + letter, legend_y + 60, title,
               scale_note(y, scale) + " " + largest_note(y, largest) + " " + faults_note(y));
  std::string hatch_id = "filled-" + letter;
  define_hatch(m, hatch_id);
  label(m, plot_left, 22, title, "title");
  draw_map(m, y, qd, scale, hatch_id);
  draw_day_sums(m, y, largest);
  draw_legend(m, hatch_id);
  label(m, plot_left, legend_y + 40, largest_note(y, largest), "small");
  end(m);
}

void draw_no_data_panel(markup& m, const element_year& y, const std::string& heading) {
  std::string letter(components[y.element]);
  std::string title = heading + ": no data";
  start_figure(m, "map-" + letter, 120, title,
               "Every hour of element " + letter +
                   " is missing in the file: there is no map, no day sum and no quiet curve.");
  label(m, plot_left, 22, title, "title");
  leaf(m, "rect",
       {{"x", plot_left},
        {"y", 36},
        {"width", cell_w * y.days},
        {"height", 70},
        {"class", "nodata"}});
  label(m, plot_left + cell_w * y.days / 2.0, 76, "No data in this file", "nodata-text", "middle");
  end(m);
}

}  // namespace tovira
