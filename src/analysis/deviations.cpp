#include "analysis/deviations.h"

#include <cmath>

#include "support/vocabulary.h"

namespace tovira {

void daily_deviations(const std::vector<float>& values, const month_stats& stats,
                      month_deviations& out) {
  out.days = stats.month_days;
  out.sum_of_delta = 0.0f;
  out.missing = false;
  bool no_level = stats.q_missing || stats.start_missing;
  size_t n = values.size();
  for (int32_t d = 0; d < stats.month_days; ++d) {
    day_row& row = out.row[d];
    size_t base = static_cast<size_t>(stats.month_start) + hours_per_day * static_cast<size_t>(d);
    row.missing = no_level || base + hours_per_day > n;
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
      float deviation = std::fabs(values[base + h] - stats.quiet_level[h]);
      row.deviation[h] = deviation;
      day_sum += deviation;
    }
    row.day_sum = day_sum;
    out.sum_of_delta += day_sum;
  }
  if (out.missing) out.sum_of_delta = missing_value;
}

}  // namespace tovira
