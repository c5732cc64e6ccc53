// Per element and month: the hourly absolute deviations from the quiet level,
// their daily sums and the month's sum of the daily sums.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/month_stats.h"

namespace tovira {

struct day_row {
  std::array<float, hours_per_day> deviation{};
  float day_sum = 0;
  bool missing = false;  // the row's values are missing_value
};

struct month_deviations {
  int32_t days = 0;  // rows in use: the month's length
  std::array<day_row, 31> row;
  float sum_of_delta = 0;
  bool missing = false;  // some row is missing, so is the sum
};

// Row d (from 1) is the d-th run of 24 values from the month's first hour, by
// position in the series. A row is missing when the month has no quiet levels
// or no first day, or when its 24 values do not all lie in the series.
void daily_deviations(const std::vector<float>& values, const month_stats& stats,
                      month_deviations& out);

// A deviation before its absolute value is taken: the hour's value minus the
// quiet level of its hour of the day.
inline float signed_deviation(float value, float quiet_level) {
  return value - quiet_level;
}

// The rows of daily_deviations before their absolute values are taken:
// stats.month_days rows of 24 at `out`, each a missing row's missing_value.
void signed_deviations(const std::vector<float>& values, const month_stats& stats, float* out);

}  // namespace tovira
