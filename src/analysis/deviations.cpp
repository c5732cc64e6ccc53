#include "analysis/deviations.h"

#include <cmath>

#include "support/vocabulary.h"

namespace tovira {

namespace {
// The rows of a month, the rule both walks below share: row d (from 0) begins
// d days after the month's first hour, by position in the series, and is held
// when the month has its quiet levels and the row's 24 values all lie in the
// series.
struct month_rows {
  bool no_level;
  size_t first;
  size_t value_count;

  month_rows(const month_stats& stats, size_t values)
      : no_level(stats.q_missing || stats.start_missing),
        first(static_cast<size_t>(stats.month_start)),
        value_count(values) {}

  bool held(int32_t d, size_t& base) const {
    base = first + hours_per_day * static_cast<size_t>(d);
    return !no_level && base + hours_per_day <= value_count;
  }
};
}  // namespace

void daily_deviations(const std::vector<float>& values, const month_stats& stats,
                      month_deviations& out) {
  out.days = stats.month_days;
  out.sum_of_delta = 0.0f;
  out.missing = false;
  const month_rows rows(stats, values.size());
  for (int32_t d = 0; d < stats.month_days; ++d) {
    day_row& row = out.row[d];
    size_t base;
    row.missing = !rows.held(d, base);
    if (row.missing) {
      row.deviation.fill(missing_value);
      row.day_sum = missing_value;
      out.missing = true;
      continue;
    }
    // One accumulator per sum, in hour order and then day order: the reports
    // show these floats, so the order decides their last digits.
    float day_sum = 0.0f;
    for (int32_t h = 0; h < hours_per_day; ++h) {
      float deviation = std::fabs(signed_deviation(values[base + h], stats.quiet_level[h]));
      row.deviation[h] = deviation;
      day_sum += deviation;
    }
    row.day_sum = day_sum;
    out.sum_of_delta += day_sum;
  }
  if (out.missing) out.sum_of_delta = missing_value;
}

void signed_deviations(const std::vector<float>& values, const month_stats& stats, float* out) {
  const month_rows rows(stats, values.size());
  for (int32_t d = 0; d < stats.month_days; ++d) {
    float* row = out + hours_per_day * static_cast<size_t>(d);
    size_t base;
    bool held = rows.held(d, base);
    for (int32_t h = 0; h < hours_per_day; ++h) {
      row[h] = held ? signed_deviation(values[base + h], stats.quiet_level[h]) : missing_value;
    }
  }
}

}  // namespace tovira
