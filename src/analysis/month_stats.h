// Per element and month: the Q-day, D-day and all-day hourly averages and the
// 24 hourly quiet levels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/vocabulary.h"

namespace tovira {

// Position in the values of the first hour of each day of the year 0 to 366,
// or -1 for a day the series does not hold: 24 times what comp_first finds in
// the records' days, built in one pass instead of one scan per lookup.
struct day_starts {
  std::array<int32_t, 367> first;
};

day_starts index_days(const std::vector<int32_t>& days);

// Position in the values of the first hour of `day`, the first record that
// carries it; -1 when no record does.
int32_t find_day(const day_starts& index, const std::vector<int32_t>& days, int32_t day);

struct month_stats {
  int32_t month_days = 0;
  std::array<int32_t, 2 * days_per_set>
      day_index{};  // first hour of each Q-day and D-day; 0 when not held
  float q_avg = 0;
  float d_avg = 0;
  int32_t month_start = 0;  // first hour of the month's first day; 0 when not held
  float a_avg = 0;
  std::array<float, hours_per_day> quiet_level{};
  // Figures the series cannot give (a day it does not hold, the month running
  // past its end) are missing: their value is missing_value.
  bool q_missing = false;  // also every quiet_level entry
  bool d_missing = false;
  bool a_missing = false;
  bool start_missing = false;
};

// The statistics of one element and month (1 to 12); `row` is the month's row
// of the year's Q-days and D-days.
month_stats compute_month_stats(const hourly_series& series, const day_starts& index,
                                int32_t file_year, int32_t month,
                                const std::array<int32_t, 2 * days_per_set>& row);
// The days of a month among its Q-days and then its D-days, in table order and
// each day once, that the series holds (the day's first entry and its 24
// hours) and whose hours were partly or wholly filled: days of the month,
// 1 to 31.
struct filled_days {
  int32_t count = 0;
  std::array<int32_t, 2 * days_per_set> day{};
};

filled_days filled_qd_days(const hourly_series& series, const day_starts& index, int32_t file_year,
                           int32_t month, const std::array<int32_t, 2 * days_per_set>& row);

// True when some value of the series was there before the gaps were filled.
bool holds_data(const hourly_series& series);

month_stats compute_month_stats(const hourly_series& series, int32_t file_year, int32_t month,
                                const std::array<int32_t, 2 * days_per_set>& row);

}  // namespace tovira
