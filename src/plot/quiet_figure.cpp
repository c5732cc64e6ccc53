/*
 * Draws one element's year as twelve small panels side by side, with a 24-point line in each month
 * that has a curve. One value axis is fitted first to the months that can be drawn, then each
 * panel is scaled with it, so equal heights mean equal values. The same test admits a month to the
 * axis and to drawing.
 */
#include "plot/quiet_figure.h"

#include <algorithm>
#include <cmath>

#include "plot/figure.h"
#include "plot/scales.h"
#include "support/calendar.h"

namespace tovira {

namespace {

constexpr int panel_w = 84, panel_pitch = 92, panel_top = 50, panel_h = 100;

// The value axis shared by the twelve panels: whole ticks around every
// month's curve.
struct value_axis {
  ticks t;
  double lo = 0, hi = 0;
  // Runs downwards as the page does: on an axis of -10 to 10, 10 lands on 50, 0 on 100 and -10 on
  // 150. Needs hi above lo.
  double y(double v) const { return panel_top + (hi - v) / (hi - lo) * panel_h; }
};

// A month's curve: level minus Q average, in the unit shown.
double curve_value(const element_year& y, size_t k, size_t h) {
  return (static_cast<double>(y.quiet[k][h]) - static_cast<double>(y.q_avg[k])) *
         unit_shown(y.element).factor;
}

bool has_curve(const element_year& y, size_t k) {
  return !y.q_missing[k] && !y.month_without_data[k];
}

value_axis curves_axis(const element_year& y) {
  double lo = 0, hi = 0;
  bool any = false;
  for (size_t k = 0; k < 12; ++k) {
    if (!has_curve(y, k)) continue;
    for (size_t h = 0; h < hours_per_day; ++h) {
      double v = curve_value(y, k, h);
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  // Flat curves, or none at all, span nothing, so the range is opened by 1 each way; no curve
  // gives -1 to 1.
  if (!(hi - lo > 0)) {
    lo -= 1;
    hi += 1;
  }
  value_axis a;
  ticks t = nice_ticks(lo, hi, 4);
  a.lo = std::floor(lo / t.step - 1e-9) * t.step;
  a.hi = std::ceil(hi / t.step - 1e-9) * t.step;
  if (a.hi <= a.lo) a.hi = a.lo + t.step;
  // Picked again because the widened range can call for a larger step. Curves from -7 to 12 get
  // step 5 and an axis of -10 to 15.
  a.t = nice_ticks(a.lo, a.hi, 4);
  return a;
}

void draw_curve(markup& m, const element_year& y, size_t k, int px, const value_axis& a) {
  std::string points;
  for (int32_t h = 0; h < hours_per_day; ++h) {
    double v = curve_value(y, k, static_cast<size_t>(h));
    if (h > 0) points += ' ';
    // 24 hours have 23 gaps: hour 0 sits on the left edge, hour 23 on the right. The hour labels
    // in draw_panel repeat this formula and must change with it.
    append_decimal(points, px + h * panel_w / 23.0, 1);
    points += ',';
    append_decimal(points, a.y(v), 1);
  }
  leaf(m, "polyline", {{"points", points}, {"class", "curve"}});
}

void draw_panel(markup& m, const element_year& y, size_t k, const value_axis& a) {
  int px = plot_left + static_cast<int>(k) * panel_pitch;
  leaf(m, "rect",
       {{"x", px}, {"y", panel_top}, {"width", panel_w}, {"height", panel_h}, {"class", "panel"}});
  label(m, px + panel_w / 2.0, panel_top - 6, months[k], {}, "middle");
  for (double v : a.t.at) {
    double ty = a.y(v);
    leaf(m, "line",
         {{"x1", px},
          {"y1", decimal{ty, 1}},
          {"x2", px + panel_w},
          {"y2", decimal{ty, 1}},
          {"class", v == 0 ? "zero" : "grid"}});
    if (k == 0) label(m, px - 4, ty + 4, number(v, a.t.decimals), "small", "end");
  }
  for (int h : {6, 18}) {
    double hx = px + h * panel_w / 23.0;
    label(m, hx, panel_top + panel_h + 13, std::to_string(h), "small", "middle");
  }
  // Frame, grid and hours are already down, so an empty month keeps its place.
  if (!has_curve(y, k)) {
    label(m, px + panel_w / 2.0, panel_top + panel_h / 2.0,
          y.month_without_data[k] ? "no data" : "no Q-days", "small", "middle");
    return;
  }
  draw_curve(m, y, k, px, a);
}

}  // namespace

void draw_quiet_figure(markup& m, const element_year& y, const std::string& heading) {
  std::string letter(components[y.element]);
  std::string unit(unit_shown(y.element).name);
  // Needed before the figure starts, since its description quotes the axis ends.
  value_axis a = curves_axis(y);
  std::string title = heading +
                      ": quiet level of each hour, per month, minus the month's Q "
                      "average (" +
                      unit + ")";
  start_figure(m, "quiet-" + letter, panel_top + panel_h + 44, title,
               "Twelve panels, January to December, on one scale from " +
                   number(a.lo, a.t.decimals) + " to " + number(a.hi, a.t.decimals) + " " + unit +
                   ".");
  label(m, plot_left, 22, title, "title");
  vertical_label(m, 20, panel_top + panel_h / 2, "level \u2212 Q average (" + unit + ")");
  for (size_t k = 0; k < 12; ++k) draw_panel(m, y, k, a);
  label(m, plot_left, panel_top + panel_h + 32,
        "hour of day (UT); one scale for all twelve months, so the seasonal change of the daily "
        "variation shows",
        "small");
  end(m);
}

}  // namespace tovira
