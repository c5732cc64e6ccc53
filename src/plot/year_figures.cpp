#include "plot/year_figures.h"

#include <algorithm>
#include <cmath>

#include "analysis/deviations.h"
#include "plot/scales.h"
#include "support/calendar.h"

namespace tovira {

namespace {

element_year empty_year(size_t e, int32_t year) {
  element_year y;
  y.element = e;
  y.days = is_loopy(static_cast<uint32_t>(year)) ? 366 : 365;
  size_t cells = static_cast<size_t>(y.days) * hours_per_day;
  y.deviation.assign(cells, 0.0f);
  y.exact_deviation.assign(cells, 0);
  y.kind.assign(cells, measured);
  y.value.assign(cells, 0.0f);
  y.value_kind.assign(cells, missing);
  y.day_sum.assign(static_cast<size_t>(y.days), 0.0f);
  y.day_kind.assign(static_cast<size_t>(y.days), measured);
  y.day_month.assign(static_cast<size_t>(y.days), 0);
  y.day_of_month.assign(static_cast<size_t>(y.days), 0);
  return y;
}

// The hourly values of day `day` (from 0), from position `base` of the
// series, wherever it holds them; true when one of them was measured.
bool take_day_values(element_year& y, const hourly_series& s, size_t day, size_t base, bool held) {
  bool any_measured = false;
  for (size_t h = 0; h < hours_per_day; ++h) {
    size_t c = day * hours_per_day + h, at = base + h;
    if (!held || at >= s.values.size()) continue;
    y.value[c] = s.values[at];
    y.value_kind[c] = was_missing(s, at) ? filled : measured;
    any_measured = any_measured || y.value_kind[c] == measured;
  }
  return any_measured;
}

// A value of the series in the unit its field counts: the field itself, with
// its base (tenths of minutes for D and I, nT for the others). An angle's
// float of degrees lies within a hundredth of a tenth of its field, so
// rounding gives the field back; a field with decimals ("12.5") is taken to
// the nearest tenth.
int64_t field_units(float value, size_t element) {
  double scaled = static_cast<double>(value) * (is_angle(element) ? 600.0 : 1.0);
  return static_cast<int64_t>(std::llround(scaled));
}

// Per hour of the day, the sum of the month's five Q-day values in field
// units: five times the quiet level, exactly.
std::array<int64_t, hours_per_day> quiet_sums(const hourly_series& s, const month_stats& stats,
                                              size_t element) {
  std::array<int64_t, hours_per_day> sums{};
  if (stats.q_missing) return sums;
  for (size_t h = 0; h < hours_per_day; ++h) {
    for (int32_t k = 0; k < days_per_set; ++k) {
      size_t at = static_cast<size_t>(stats.day_index[static_cast<size_t>(k)]) + h;
      sums[h] += field_units(s.values[at], element);
    }
  }
  return sums;
}

// The cells and day sums of `month`, whose first day is `first` (from 0).
void take_month_days(element_year& y, const hourly_series& s, const month_stats& stats,
                     const month_deviations& dev, int32_t month, int32_t first) {
  bool any_measured = false;
  std::array<int64_t, hours_per_day> q_sum = quiet_sums(s, stats, y.element);
  for (int32_t d = 0; d < dev.days; ++d) {
    size_t day = static_cast<size_t>(first + d);
    const day_row& r = dev.row[static_cast<size_t>(d)];
    size_t base = static_cast<size_t>(stats.month_start) + static_cast<size_t>(d) * hours_per_day;
    if (take_day_values(y, s, day, base, !stats.start_missing)) any_measured = true;
    bool any_filled = false;
    for (int32_t h = 0; h < hours_per_day; ++h) {
      size_t c = day * hours_per_day + static_cast<size_t>(h);
      y.deviation[c] = r.deviation[static_cast<size_t>(h)];
      if (r.missing) {
        y.kind[c] = missing;
      } else {
        y.exact_deviation[c] =
            days_per_set * field_units(s.values[base + static_cast<size_t>(h)], y.element) -
            q_sum[static_cast<size_t>(h)];
        if (was_missing(s, base + static_cast<size_t>(h))) {
          y.kind[c] = filled;
          any_filled = true;
        }
      }
    }
    y.day_sum[day] = r.day_sum;
    y.day_kind[day] = r.missing ? missing : any_filled ? filled : measured;
    y.day_month[day] = month;
    y.day_of_month[day] = d + 1;
  }
  y.month_without_data[static_cast<size_t>(month - 1)] = !any_measured;
  if (any_measured) return;
  // A month without a measured hour shows no figure of it, as an element
  // without data shows none.
  for (int32_t d = 0; d < dev.days; ++d) {
    size_t day = static_cast<size_t>(first + d);
    y.day_kind[day] = missing;
    for (size_t h = 0; h < hours_per_day; ++h) y.kind[day * hours_per_day + h] = missing;
  }
}

}  // namespace

element_year analyse_element(const hourly_series& s, size_t e, int32_t year,
                             const year_qd_days& qd) {
  element_year y = empty_year(e, year);
  y.has_data = holds_data(s);
  day_starts index = index_days(s.days);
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
    if (y.has_data) y.filled[m] = filled_qd_days(s, index, year, month, row);
    y.quiet[m] = stats.quiet_level;
    y.q_avg[m] = stats.q_avg;
    y.q_missing[m] = stats.q_missing;
    take_month_days(y, s, stats, dev, month, first);
    first += dev.days;
  }
  y.month_first[12] = first;
  return y;
}

float largest_day_sum(const element_year& y) {
  float most = 0;
  for (int32_t d = 0; d < y.days; ++d) {
    if (y.day_kind[static_cast<size_t>(d)] != missing)
      most = std::max(most, y.day_sum[static_cast<size_t>(d)]);
  }
  return most;
}

std::vector<int32_t> largest_days(const element_year& y) {
  std::vector<int32_t> days;
  for (int32_t d = 0; d < y.days; ++d) {
    size_t k = static_cast<size_t>(d);
    if (y.day_kind[k] != missing && y.day_sum[k] > 0) days.push_back(d);
  }
  size_t n = std::min<size_t>(3, days.size());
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
  return std::to_string(y.day_of_month[k]) + " " + std::string(month_label(y.day_month[k]));
}

display_unit unit_shown(size_t element) {
  if (is_angle(element)) return {60, "\u2032", "arcminutes"};
  return {1, "nT", "nT"};
}

exact_unit exact_unit_of(size_t element) {
  if (is_angle(element)) return {days_per_set * 10, 2};
  return {days_per_set, 1};
}

double exact_shown(int64_t exact, size_t element) {
  return static_cast<double>(exact) / static_cast<double>(exact_unit_of(element).per_unit_shown);
}

colour_scale colour_top(const element_year& y) {
  colour_scale scale;
  std::vector<float> sizes;
  sizes.reserve(y.exact_deviation.size());
  int64_t most = 0;
  for (size_t c = 0; c < y.exact_deviation.size(); ++c) {
    if (y.kind[c] != measured) continue;
    int64_t size = std::llabs(y.exact_deviation[c]);
    // Whole numbers below 2^24, as every deviation of a real field is, are
    // exact as floats, and so is their percentile.
    sizes.push_back(static_cast<float>(size));
    if (size > most) {
      most = size;
      scale.largest = y.exact_deviation[c];
      scale.largest_at = static_cast<int32_t>(c);
    }
  }
  scale.measured = sizes.size();
  int64_t top = static_cast<int64_t>(percentile_99(sizes));
  if (top <= 0) top = most > 0 ? most : days_per_set * (is_angle(y.element) ? 600 : 1);
  scale.top = top;
  for (size_t c = 0; c < y.exact_deviation.size(); ++c) {
    if (y.kind[c] != measured) continue;
    int64_t size = std::llabs(y.exact_deviation[c]);
    if (size == top) ++scale.at_clip;
    if (size <= top) continue;
    ++scale.beyond;
    if (y.exact_deviation[c] < 0) ++scale.below;
  }
  return scale;
}

}  // namespace tovira
