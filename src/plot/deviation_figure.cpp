#include "plot/deviation_figure.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plot/figure.h"
#include "plot/scales.h"
#include "support/calendar.h"

namespace tovira {

namespace {

// Rows of the figure, top to bottom, in CSS pixels; coordinates of cells and
// bars are whole pixels.
constexpr int title_h = 36;
constexpr int marks_h = 26;
constexpr int map_top = title_h + marks_h;
constexpr int map_h = hours_per_day * cell_h;
constexpr int map_bottom = map_top + map_h;
constexpr int bars_top = map_bottom + 30;
constexpr int bars_h = 90;
constexpr int bars_bottom = bars_top + bars_h;
constexpr int legend_y = bars_bottom + 40;
constexpr int scale_w = 14;

// The colour code of every cell: a bin, or one of the two codes past them.
constexpr uint8_t missing_code = colour_bins, filled_code = colour_bins + 1;

std::vector<uint8_t> cell_codes(const element_year& y, float top) {
  std::vector<uint8_t> code(y.deviation.size());
  for (size_t c = 0; c < code.size(); ++c) {
    code[c] = y.kind[c] == missing  ? missing_code
              : y.kind[c] == filled ? filled_code
                                    : static_cast<uint8_t>(colour_bin(y.deviation[c], top));
  }
  return code;
}

// Per colour code, the path data of its vertical runs within days' columns.
std::array<std::string, colour_bins + 2> cell_runs(const element_year& y, float top) {
  std::vector<uint8_t> code = cell_codes(y, top);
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
void draw_cells(markup& m, const element_year& y, float top, const std::string& hatch_id) {
  std::array<std::string, colour_bins + 2> runs = cell_runs(y, top);
  std::string transform = "translate(" + number(plot_left + cell_w / 2.0, 1) + " " +
                          std::to_string(map_top) + ") scale(" + std::to_string(cell_w) + " " +
                          std::to_string(cell_h) + ")";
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
// pixels): dark lines at 45 degrees every 6 pixels on white, light on the
// whole beside the solid grey of the missing marker.
void define_hatch(markup& m, const std::string& id) {
  start(m, "defs");
  start(m, "pattern",
        {{"id", id}, {"patternUnits", "userSpaceOnUse"}, {"width", 2}, {"height", 1}});
  leaf(m, "rect", {{"width", 2}, {"height", 1}, {"fill", "#ffffff"}});
  leaf(m, "path",
       {{"d", "M-2 1L0 0M0 1L2 0M2 1L4 0"}, {"stroke", "#303030"}, {"stroke-width", "0.3"}});
  end(m);
  end(m);
}

void draw_month_axis(markup& m, const element_year& y, int tick_top, int tick_bottom, int label_y) {
  for (int32_t k = 0; k <= 12; ++k) {
    int x = day_x(y.month_first[static_cast<size_t>(k)]);
    line(m, x, tick_top, x, tick_bottom, "tick");
    if (k < 12) {
      double mid = (x + day_x(y.month_first[static_cast<size_t>(k + 1)])) / 2.0;
      label(m, mid, label_y, months[static_cast<size_t>(k)], {}, "middle");
    }
  }
}

// A circle of radius 3 (as two arcs) for a Q-day, a triangle pointing down
// for a D-day, centred on the day's column.
void append_qd_mark(std::string& p, double x, int y, bool quiet) {
  p += 'M';
  if (quiet) {
    append_decimal(p, x - 3, 1);
    p += ' ';
    append_integer(p, y);
    p += "a3 3 0 1 0 6 0a3 3 0 1 0 -6 0";
  } else {
    append_decimal(p, x - 3.5, 1);
    p += ' ';
    append_integer(p, y - 3);
    p += "h7l-3.5 6z";
  }
}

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
      double x = day_x(row[static_cast<size_t>(k)] - 1) + cell_w / 2.0;
      bool quiet = k < days_per_set;
      append_qd_mark(quiet ? q_path : d_path, x, quiet ? q_y : d_y, quiet);
    }
  }
  leaf(m, "path", {{"class", "qmark"}, {"d", q_path}});
  leaf(m, "path", {{"class", "dmark"}, {"d", d_path}});
}

void draw_colour_scale(markup& m, size_t element, float top, bool clipped) {
  int x = day_x(366) + 16;
  double bin_h = static_cast<double>(map_h) / colour_bins;
  for (int b = 0; b < colour_bins; ++b) {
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
    std::string head = "M";
    append_integer(head, x);
    head += ' ';
    append_integer(head, map_top - 1);
    head += 'h';
    append_integer(head, scale_w);
    head += "l-7 -9z";
    leaf(m, "path", {{"d", head}, {"class", bin_class(colour_bins - 1)}});
    label(m, x + scale_w + 4, map_top - 2, "\u2265 99th pct", "small");
  }
}

void draw_map(markup& m, const element_year& y, const year_qd_days& qd, float top, bool clipped,
              const std::string& hatch_id) {
  draw_qd_marks(m, y, qd);
  draw_cells(m, y, top, hatch_id);
  // A frame one pixel outside the cells.
  leaf(m, "rect",
       {{"x", decimal{plot_left - 0.5, 1}},
        {"y", decimal{map_top - 0.5, 1}},
        {"width", cell_w * y.days + 1},
        {"height", map_h + 1},
        {"class", "frame"}});
  for (int32_t h = 0; h < hours_per_day; h += 6) {
    int ty = map_top + h * cell_h + cell_h / 2;
    line(m, plot_left - 4, ty, plot_left - 1, ty, "tick");
    std::string hour = h < 10 ? "0" : "";
    hour += std::to_string(h);
    label(m, plot_left - 6, ty + 4, hour, "small", "end");
  }
  vertical_label(m, 20, map_top + map_h / 2, "hour of day (UT)");
  draw_month_axis(m, y, map_bottom + 1, map_bottom + 5, map_bottom + 17);
  draw_colour_scale(m, y.element, top, clipped);
}

ticks day_sum_ticks(const element_year& y) {
  float most = largest_day_sum(y);
  return nice_ticks(0, most > 0 ? most : 1, 3);
}

// The top of the day-sum axis: the first tick at or above the largest sum.
double day_sum_axis_top(const element_year& y) {
  ticks t = day_sum_ticks(y);
  double most = largest_day_sum(y);
  double top = t.at.back();
  while (top < most) top += t.step;
  return top;
}

// The bars of the day sums: one path per kind of day, a stroke per day.
void draw_bars(markup& m, const element_year& y, double axis_top) {
  std::string plain, with_filled, absent;
  for (int32_t d = 0; d < y.days; ++d) {
    size_t k = static_cast<size_t>(d);
    std::string& p = y.day_kind[k] == missing  ? absent
                     : y.day_kind[k] == filled ? with_filled
                                               : plain;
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
  std::string transform = "translate(" + std::to_string(plot_left + 1) + " 0)";
  start(m, "g", {{"class", "bars"}, {"transform", transform}});
  if (!absent.empty()) leaf(m, "path", {{"class", "bar-missing"}, {"d", absent}});
  if (!plain.empty()) leaf(m, "path", {{"class", "bar"}, {"d", plain}});
  if (!with_filled.empty()) leaf(m, "path", {{"class", "bar-filled"}, {"d", with_filled}});
  end(m);
}

void draw_day_sums(markup& m, const element_year& y, const std::vector<int32_t>& largest,
                   const std::string& unit) {
  ticks t = day_sum_ticks(y);
  double axis_top = day_sum_axis_top(y);
  for (double v : t.at) {
    int ty = bars_bottom - static_cast<int>(std::lround(v / axis_top * bars_h));
    line(m, plot_left - 4, ty, day_x(y.days), ty, "grid");
    label(m, plot_left - 6, ty + 4, number(v, t.decimals), "small", "end");
  }
  draw_bars(m, y, axis_top);
  line(m, plot_left, bars_bottom, day_x(y.days), bars_bottom, "axis-line");
  vertical_label(m, 20, bars_top + bars_h / 2, "day sum (" + unit + ")");
  draw_month_axis(m, y, bars_bottom, bars_bottom + 4, bars_bottom + 16);
  for (size_t k = 0; k < largest.size(); ++k) {
    int32_t d = largest[k];
    int bx = day_x(d) + 2;
    int bar_top = bars_bottom - static_cast<int>(std::lround(y.day_sum[static_cast<size_t>(d)] /
                                                             day_sum_axis_top(y) * bars_h));
    label(m, bx, bar_top - 3, std::to_string(k + 1), "small", "middle");
  }
}

// The legend's entries, left to right: the key drawn at x (its baseline at
// legend_y), its text 16 pixels right of x, and the room the entry takes.
enum class key { missing_cell, filled_cell, q_mark, d_mark, bar, filled_bar, missing_bar };

struct legend_entry {
  key shown;
  const char* text;
  int width;
};

constexpr legend_entry legend[] = {
    {key::missing_cell, "missing marker (9999): no figure", 200},
    {key::filled_cell, "filled hour (a gap filled with the value before it)", 290},
    {key::q_mark, "Q-day", 60},
    {key::d_mark, "D-day", 60},
    {key::bar, "day sum", 70},
    {key::filled_bar, "day sum over filled hours", 170},
    {key::missing_bar, "day sum missing", 0},
};

// The hatch drawn in the map's units, so that it shows as the map shows it.
void hatch_swatch(markup& m, int x, int ly, const std::string& hatch_id) {
  start(
      m, "g",
      {{"transform", "translate(" + std::to_string(x) + " " + std::to_string(ly - 9) + ") scale(" +
                         std::to_string(cell_w) + " " + std::to_string(cell_h) + ")"}});
  leaf(m, "rect",
       {{"width", 4}, {"height", decimal{10.0 / cell_h, 3}}, {"fill", "url(#" + hatch_id + ")"}});
  end(m);
  leaf(m, "rect", {{"x", x}, {"y", ly - 9}, {"width", 12}, {"height", 10}, {"class", "outline"}});
}

void draw_key(markup& m, key shown, int x, int ly, const std::string& hatch_id) {
  switch (shown) {
    case key::missing_cell:
      return swatch(m, x, ly, "cm");
    case key::filled_cell:
      return hatch_swatch(m, x, ly, hatch_id);
    case key::q_mark:
      leaf(m, "circle", {{"cx", x + 6}, {"cy", ly - 4}, {"r", 3}, {"class", "qmark"}});
      return;
    case key::d_mark: {
      std::string mark = "M";
      append_integer(mark, x + 2);
      mark += ' ';
      append_integer(mark, ly - 7);
      mark += "h7l-3.5 6z";
      leaf(m, "path", {{"d", mark}, {"class", "dmark"}});
      return;
    }
    case key::bar:
      return swatch(m, x, ly, "bar-swatch");
    case key::filled_bar:
      return swatch(m, x, ly, "bar-filled-swatch");
    case key::missing_bar:
      return swatch(m, x, ly, "bar-missing-swatch");
  }
}

void draw_legend(markup& m, const std::string& hatch_id) {
  int x = plot_left;
  for (const legend_entry& entry : legend) {
    draw_key(m, entry.shown, x, legend_y, hatch_id);
    label(m, x + 16, legend_y, entry.text, "small");
    x += entry.width;
  }
}

std::string scale_note(float top, bool clipped, size_t measured_count, const std::string& unit) {
  if (measured_count == 0) return "No measured hour: the map shows only filled or missing hours.";
  std::string note = "Colour scale 0 to " + report_figure(top) + " " + unit;
  note += clipped ? ": the 99th percentile of the year's measured hours; the hours above "
                    "it (at most 1 %) take the top colour."
                  : " (the largest deviation of the year's measured hours).";
  return note;
}

std::string largest_note(const element_year& y, const std::vector<int32_t>& largest,
                         const std::string& unit) {
  std::string note = largest.empty() ? "No day sum above 0." : "Largest day sums:";
  for (size_t k = 0; k < largest.size(); ++k) {
    int32_t d = largest[k];
    note += ' ';
    note += std::to_string(k + 1);
    note += ". " + day_date(y, d) + ": " + report_figure(y.day_sum[static_cast<size_t>(d)]) + " " +
            unit + (k + 1 < largest.size() ? ";" : ".");
  }
  return note;
}

}  // namespace

void draw_deviation_figure(markup& m, const element_year& y, const year_qd_days& qd,
                           const std::string& heading) {
  std::string letter(components[y.element]);
  std::string unit(unit_of(y.element));
  bool clipped = false;
  size_t measured_count = 0;
  float top = colour_top(y, clipped, measured_count);
  std::string title =
      heading + ": hourly deviation from the quiet level (" + unit + "), and day sums";
  start_figure(m, "map-" + letter, bars_bottom + 100, title);
  std::string hatch_id = "filled-" + letter;
  define_hatch(m, hatch_id);
  label(m, plot_left, 22, title, "title");
  draw_map(m, y, qd, top, clipped, hatch_id);
  std::vector<int32_t> largest = largest_days(y);
  draw_day_sums(m, y, largest, unit);
  draw_legend(m, hatch_id);
  label(m, plot_left, legend_y + 20, scale_note(top, clipped, measured_count, unit), "small");
  label(m, plot_left, legend_y + 38, largest_note(y, largest, unit), "small");
  end(m);
}

}  // namespace tovira
