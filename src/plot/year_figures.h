// What a page shows of one element's year, as the reports compute it: every
// hour's deviation from the quiet level and what kind of hour it is, the day
// sums, each month's summary figures, filled Q/D days and quiet curves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/month_stats.h"
#include "analysis/reports.h"
#include "input/qdd.h"
#include "support/vocabulary.h"

namespace tovira {

enum cell_kind : uint8_t { measured, filled, missing };

struct element_year {
  size_t element = 0;
  int32_t days = 0;
  bool has_data = false;
  std::vector<float> deviation;  // day-major: 24 per day of the year
  std::vector<uint8_t> kind;
  std::vector<float> day_sum;
  std::vector<uint8_t> day_kind;
  std::vector<int32_t> day_month, day_of_month;  // what the daily report line says
  std::array<int32_t, 13> month_first{};         // first day (from 0) of each month, and the end
  std::array<month_figures, 12> figures{};
  std::array<bool, 12> incomplete{};
  std::array<bool, 12> sum_missing{};
  std::array<filled_days, 12> filled{};
  std::array<std::array<float, hours_per_day>, 12> quiet{};
  std::array<float, 12> q_avg{};
  std::array<bool, 12> q_missing{};
};

// The year of element `e` (an index into components) of series `s`.
element_year analyse_element(const hourly_series& s, size_t e, int32_t year,
                             const year_qd_days& qd);

// The largest day sum that is not the missing marker, 0 for none.
float largest_day_sum(const element_year& y);

// The (up to) three largest day sums above 0, largest first (the earlier day
// on a tie), as days from 0.
std::vector<int32_t> largest_days(const element_year& y);

// "D MON" of day `d` (from 0), as the daily report dates it.
std::string day_date(const element_year& y, int32_t d);

// The top of the colour scale: the 99th percentile of the measured hours'
// deviations (`clipped` when some lie above it), or their largest, or 1 when
// that is 0. `measured_count` is the number of measured hours.
float colour_top(const element_year& y, bool& clipped, size_t& measured_count);

}  // namespace tovira
