#include "analysis/deviations.h"

#include <cmath>

#include "support/vocabulary.h"

namespace tovira {

namespace {
// Where row `d` (from 0) of the month begins in the series, the rule both
// walks below share; false for a missing row.
bool row_start(const month_stats& stats, size_t value_count, int32_t d, size_t& base) {
  base = static_cast<size_t>(stats.month_start) + hours_per_day * static_cast<size_t>(d);
  bool no_level = stats.q_missing || stats.start_missing;
  return !no_level && base + hours_per_day <= value_count;
}
}  // namespace

void daily_deviations(const std::vector<float>& values, const month_stats& stats,
                      month_deviations& out) {
  out.days = stats.month_days;
  out.sum_of_delta = 0.0f;
  out.missing = false;
  size_t n = values.size();
  for (int32_t d = 0; d < stats.month_days; ++d) {
    day_row& row = out.row[d];
    size_t base;
    row.missing = !row_start(stats, n, d, base);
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
  for (int32_t d = 0; d < stats.month_days; ++d) {
    float* row = out + hours_per_day * static_cast<size_t>(d);
    size_t base;
    bool held = row_start(stats, values.size(), d, base);
    for (int32_t h = 0; h < hours_per_day; ++h) {
      row[h] = held ? signed_deviation(values[base + h], stats.quiet_level[h]) : missing_value;
    }
  }
}

}  // namespace tovira
