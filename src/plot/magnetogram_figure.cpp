#include "plot/magnetogram_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "plot/figure.h"
#include "plot/findings.h"
#include "plot/scales.h"
#include "support/calendar.h"

namespace tovira {

namespace {

constexpr int strips_top = 40;
constexpr int strip_h = 70, strip_pitch = strip_h + 34;
constexpr int columns_per_day = cell_w;  // a pixel column is 8 hours
constexpr int hours_per_column = hours_per_day / columns_per_day;

// The range of the values held, in the unit shown; false when none is.
bool value_range(const element_year& y, double& lo, double& hi) {
  bool any = false;
  double factor = unit_shown(y.element).factor;
  for (size_t c = 0; c < y.value.size(); ++c) {
    if (y.value_kind[c] == missing) continue;
    double v = static_cast<double>(y.value[c]) * factor;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  return any;
}

struct strip_axis {
  int top = 0;
  double lo = 0, hi = 1, factor = 1;
  double per_pixel = 1;  // in the unit shown
  ticks t;
  double y(double shown) const { return top + (hi - shown) / (hi - lo) * strip_h; }
};

// The span of the values an element holds, in the unit shown; 0 for none.
double value_span_of(const element_year& y) {
  double lo = 0, hi = 0;
  return value_range(y, lo, hi) ? hi - lo : 0;
}

// The least of 1, 1.5, 2, 2.5, 3, 4, 5, 6 and 8 times a power of ten units
// per pixel at which `span` fits a strip with 2 pixels to spare at each
// side; 1 for a span of nothing.
double per_pixel_for(double span) {
  constexpr double multiples[] = {1, 1.5, 2, 2.5, 3, 4, 5, 6, 8};
  double needed = span / (strip_h - 4);
  if (!(needed > 0)) return 1;
  double magnitude = std::pow(10.0, std::floor(std::log10(needed)));
  for (;; magnitude *= 10) {
    for (double k : multiples) {
      if (k * magnitude >= needed * (1 - 1e-12)) return k * magnitude;
    }
  }
}

// A strip at `per_pixel` units shown per pixel, its values centred in it and
// its bottom on a whole number of pixels' worth.
strip_axis strip_scale(const element_year& y, int top, double per_pixel) {
  strip_axis a;
  a.top = top;
  a.factor = unit_shown(y.element).factor;
  a.per_pixel = per_pixel;
  double lo = 0, hi = 0;
  value_range(y, lo, hi);
  double mid = (lo + hi) / 2;
  a.lo = std::floor((mid - per_pixel * strip_h / 2) / per_pixel) * per_pixel;
  a.hi = a.lo + per_pixel * strip_h;
  a.t = nice_ticks(a.lo, a.hi, 3);
  return a;
}

// A column's span from y1 down to y2, whole pixels (the strip is drawn with
// crisp edges), at least one pixel long.
void append_segment(std::string& p, int x, double y1, double y2) {
  int top = static_cast<int>(std::floor(y1));
  int bottom = std::max(top + 1, static_cast<int>(std::ceil(y2)));
  p += 'M';
  append_integer(p, x);
  p += ' ';
  append_integer(p, top);
  p += 'V';
  append_integer(p, bottom);
}

// The span of some values of a column, in the unit shown.
struct value_span {
  double lo = 0, hi = 0;
  bool any = false;
  void take(double v) {
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
};

// The kinds of hour a strip draws, each as its own path, in drawing order:
// the filled hours over the measured ones, so that a column with both shows
// each.
struct trace_kind {
  uint8_t kind;
  const char* cls;
};
constexpr trace_kind trace_kinds[] = {{measured, "hourly"}, {filled, "hourly-filled"}};

// Per pixel column and kind of hour, the span of the column's hours of that
// kind: one path per kind.
void draw_values(markup& m, const element_year& y, const strip_axis& a) {
  std::string paths[std::size(trace_kinds)];
  paths[0].reserve(16 * 1024);
  for (int32_t col = 0; col < y.days * columns_per_day; ++col) {
    value_span spans[std::size(trace_kinds)];
    for (int h = 0; h < hours_per_column; ++h) {
      size_t c = static_cast<size_t>(col * hours_per_column + h);
      for (size_t k = 0; k < std::size(trace_kinds); ++k) {
        if (y.value_kind[c] == trace_kinds[k].kind)
          spans[k].take(static_cast<double>(y.value[c]) * a.factor);
      }
    }
    for (size_t k = 0; k < std::size(trace_kinds); ++k) {
      if (spans[k].any)
        append_segment(paths[k], plot_left + col, a.y(spans[k].hi), a.y(spans[k].lo));
    }
  }
  start(m, "g", {{"class", "trace"}, {"transform", "translate(0.5 0)"}});
  for (size_t k = 0; k < std::size(trace_kinds); ++k) {
    if (!paths[k].empty()) leaf(m, "path", {{"class", trace_kinds[k].cls}, {"d", paths[k]}});
  }
  end(m);
}

// The daily means of the measured hours, as a line broken where a day has
// none.
void draw_daily_mean(markup& m, const element_year& y, const strip_axis& a) {
  std::string d;
  bool pen_down = false;
  for (int32_t day = 0; day < y.days; ++day) {
    double sum = 0;
    int n = 0;
    for (size_t h = 0; h < hours_per_day; ++h) {
      size_t c = static_cast<size_t>(day) * hours_per_day + h;
      if (y.value_kind[c] != measured) continue;
      sum += static_cast<double>(y.value[c]);
      ++n;
    }
    if (n == 0) {
      pen_down = false;
      continue;
    }
    d += pen_down ? 'L' : 'M';
    append_decimal(d, day_x(day) + cell_w / 2.0, 1);
    d += ' ';
    append_decimal(d, a.y(sum / n * a.factor), 1);
    pen_down = true;
  }
  if (!d.empty()) leaf(m, "path", {{"class", "mean"}, {"d", d}});
}

// The x of a cell's pixel column, on the trace's half-pixel grid.
double column_x(int32_t cell) {
  return plot_left + cell / hours_per_column + 0.5;
}

// One fault on the strip, with its words as its title: a step as a line
// through the strip under a triangle at its top, a spike as a ring round
// its value, a stuck run as a box round its held values.
void draw_fault(markup& m, const element_year& y, const strip_axis& a, const fault_mark& f) {
  start(m, "g", {{"class", "fault"}});
  element(m, "title", {}, std::string(components[y.element]) + ": " + f.text);
  double x = column_x(f.cells.front());
  double at = static_cast<double>(y.value[static_cast<size_t>(f.cells.front())]) * a.factor;
  if (f.kind == fault_kind::step) {
    std::string d = "M";
    append_decimal(d, x, 1);
    d += ' ';
    append_integer(d, a.top);
    d += 'V';
    append_integer(d, a.top + strip_h);
    d += "M";
    append_decimal(d, x - 4, 1);
    d += ' ';
    append_integer(d, a.top);
    d += "h8l-4 6z";
    leaf(m, "path", {{"d", d}});
  } else if (f.kind == fault_kind::spike) {
    leaf(m, "circle", {{"cx", decimal{x, 1}}, {"cy", decimal{a.y(at), 1}}, {"r", 4}});
  } else {
    double last = column_x(f.cells.back());
    leaf(m, "rect",
         {{"x", decimal{x - 2, 1}},
          {"y", decimal{a.y(at) - 3, 1}},
          {"width", decimal{last - x + 4, 1}},
          {"height", 6}});
  }
  end(m);
}

void draw_faults(markup& m, const element_year& y, const strip_axis& a) {
  for (size_t k = 0; k < marks_drawn(y); ++k) draw_fault(m, y, a, y.faults[k]);
}

// A number of units per pixel, with the decimals it needs.
std::string per_pixel_text(double per_pixel, std::string_view unit) {
  int decimals = 0;
  while (decimals < 4 && std::fabs(std::round(per_pixel * std::pow(10.0, decimals)) -
                                   per_pixel * std::pow(10.0, decimals)) > 1e-6) {
    ++decimals;
  }
  return number(per_pixel, decimals) + " " + std::string(unit);
}

// The scale of each strip: the nT elements share one, fitted to the largest
// span among them, so that a disturbance of one and of another look their
// true sizes; an angle has its own.
struct strip_scales {
  double shared = 1;    // nT per pixel of the nT elements
  std::string letters;  // the nT elements with data, in order
};

strip_scales shared_scale(const std::vector<element_year>& elements) {
  strip_scales s;
  double span = 0;
  for (const element_year& y : elements) {
    if (!y.has_data || is_angle(y.element)) continue;
    span = std::max(span, value_span_of(y));
    s.letters += components[y.element];
  }
  s.shared = per_pixel_for(span);
  return s;
}

double per_pixel_of(const element_year& y, const strip_scales& s) {
  return is_angle(y.element) ? per_pixel_for(value_span_of(y)) : s.shared;
}

// "X, Z and H"
std::string letters_words(const std::string& letters) {
  std::string words;
  for (size_t k = 0; k < letters.size(); ++k) {
    if (k > 0) words += k + 1 == letters.size() ? " and " : ", ";
    words += letters[k];
  }
  return words;
}

void draw_strip(markup& m, const element_year& y, int top, const strip_scales& scales) {
  std::string letter(components[y.element]);
  display_unit unit = unit_shown(y.element);
  label(m, plot_left, top - 8, letter + " (" + std::string(unit.long_name) + ")", "small");
  if (!y.has_data) {
    leaf(m, "rect",
         {{"x", plot_left},
          {"y", top},
          {"width", cell_w * y.days},
          {"height", strip_h},
          {"class", "nodata"}});
    label(m, plot_left + cell_w * y.days / 2.0, top + strip_h / 2.0 + 5, "No data in this file",
          "nodata-text", "middle");
    return;
  }
  strip_axis a = strip_scale(y, top, per_pixel_of(y, scales));
  std::string scale = per_pixel_text(a.per_pixel, unit.name) + " per pixel";
  if (is_angle(y.element)) {
    scale = "its own scale: " + scale;
  } else if (scales.letters.size() > 1) {
    scale = "one scale for " + letters_words(scales.letters) + ": " + scale;
  }
  label(m, day_x(y.days), top - 8, scale, "small", "end");
  for (double v : a.t.at) {
    double ty = a.y(v);
    leaf(m, "line",
         {{"x1", plot_left - 4},
          {"y1", decimal{ty, 1}},
          {"x2", day_x(y.days)},
          {"y2", decimal{ty, 1}},
          {"class", "grid"}});
    label(m, plot_left - 6, ty + 4, number(v, a.t.decimals), "small", "end");
  }
  for (int32_t k = 0; k <= 12; ++k) {
    int x = day_x(y.month_first[static_cast<size_t>(k)]);
    line(m, x, top, x, top + strip_h, "grid");
  }
  draw_values(m, y, a);
  draw_daily_mean(m, y, a);
  draw_faults(m, y, a);
}

// The legend under the strips: what each line and colour shows.
struct magnetogram_entry {
  const char* swatch;  // the key's style class
  bool is_line;        // a line across the key, not a block
  const char* text;
};
constexpr magnetogram_entry magnetogram_legend[] = {
    {"trace-swatch", false, "hourly values: the span of each 8 hours"},
    {"filled-swatch", false, "filled hours (a gap filled with the value before it)"},
    {"mean-swatch", true, "daily mean of the measured hours"},
    {"fault-swatch", false, "a fault found: step, spike or stuck run"},
};

void draw_magnetogram_legend(markup& m, int ly) {
  int x = plot_left;
  for (const magnetogram_entry& entry : magnetogram_legend) {
    if (entry.is_line) {
      leaf(m, "rect",
           {{"x", x}, {"y", ly - 5}, {"width", 12}, {"height", 2}, {"class", entry.swatch}});
    } else {
      leaf(m, "rect",
           {{"x", x + 4}, {"y", ly - 9}, {"width", 4}, {"height", 10}, {"class", entry.swatch}});
    }
    label(m, x + 16, ly, entry.text, "small");
    x += legend_entry_width(entry.text);
  }
}

}  // namespace

std::string magnetogram_scale_words(const std::vector<element_year>& elements) {
  const strip_scales scales = shared_scale(elements);
  std::string words;
  if (!scales.letters.empty()) {
    words = scales.letters.size() == 1
                ? "The strip of " + scales.letters + " is drawn at "
                : "The strips of " + letters_words(scales.letters) + " share one scale, ";
    words += per_pixel_text(scales.shared, "nT") + " per pixel";
    words += scales.letters.size() == 1 ? "" : ", so that each disturbance shows its true size";
  }
  for (const element_year& y : elements) {
    if (!y.has_data || !is_angle(y.element)) continue;
    words += words.empty() ? "" : "; ";
    words += std::string(components[y.element]) + " has its own scale, " +
             per_pixel_text(per_pixel_for(value_span_of(y)), unit_shown(y.element).name) +
             " per pixel";
  }
  return words.empty() ? words : words + ".";
}

void draw_magnetogram(markup& m, const std::vector<element_year>& elements,
                      const std::string& heading) {
  if (elements.empty()) return;
  int height = strips_top + static_cast<int>(elements.size()) * strip_pitch + 34;
  std::string title = heading + ": the hourly values over the year, one strip per element";
  start_figure(m, "magnetogram", height, title,
               "Per element, the span of the measured hourly values in each 8-hour column in dark "
               "grey and that of its filled hours in orange, with the daily mean of the "
               "measured hours as a blue line. " +
                   magnetogram_scale_words(elements) + " " + all_faults_words(elements));
  label(m, plot_left, 22, title, "title");
  const strip_scales scales = shared_scale(elements);
  for (size_t k = 0; k < elements.size(); ++k) {
    draw_strip(m, elements[k], strips_top + 14 + static_cast<int>(k) * strip_pitch, scales);
  }
  const element_year& first = elements.front();
  int axis_y = strips_top + 14 + static_cast<int>(elements.size() - 1) * strip_pitch + strip_h;
  for (int32_t k = 0; k < 12; ++k) {
    double mid = (day_x(first.month_first[static_cast<size_t>(k)]) +
                  day_x(first.month_first[static_cast<size_t>(k + 1)])) /
                 2.0;
    label(m, mid, axis_y + 14, months[static_cast<size_t>(k)], "small", "middle");
  }
  draw_magnetogram_legend(m, axis_y + 38);
  end(m);
}

}  // namespace tovira
