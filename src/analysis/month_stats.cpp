/*
 * Turns one element's hourly series into the averages and the 24 quiet levels of a month.
 * index_days maps days to positions once, find_day answers from that table, and
 * compute_month_stats sums the hours found there, putting missing_value in place of a figure whose
 * hours are not all in the series. Positions are hour offsets, so a day's 24 values follow its
 * position directly. filled_qd_days and holds_data read the marks of missing hours as well, one
 * bit mask for 24 values.
 */
#include "analysis/month_stats.h"

#include <algorithm>

#include "support/calendar.h"
#include "support/search.h"

namespace tovira {

namespace {
// Mean of the 120 hours of five days; every sum here is one float accumulator
// filled day by day, hour by hour, which the report figures depend on.
float five_day_mean(const std::vector<float>& v, const int32_t* starts) {
  float sum = 0.0f;
  for (int32_t k = 0; k < days_per_set; ++k) {
    for (int32_t h = 0; h < hours_per_day; ++h) sum += v[starts[k] + h];
  }
  return sum / hours_per_set;
}

// A day is held when the series carries it and its 24 hours; records always
// bring all 24, so the second test only guards series made some other way.
bool lookup_five(const day_starts& index, const hourly_series& series, const int32_t* wanted,
                 int32_t* found) {
  // The loop runs on after a failure so that found gets all five entries. A day not found is
  // stored as 0, which is also a real position, so callers must go by the result and not by the
  // positions.
  bool all_held = true;
  for (int32_t k = 0; k < days_per_set; ++k) {
    int32_t at = find_day(index, series.days, wanted[k]);
    all_held =
        all_held && at >= 0 && static_cast<size_t>(at) + hours_per_day <= series.values.size();
    found[k] = at < 0 ? 0 : at;
  }
  return all_held;
}
}  // namespace

day_starts index_days(const std::vector<int32_t>& days) {
  day_starts index;
  index.first.fill(-1);
  int32_t n = static_cast<int32_t>(days.size());
  for (int32_t i = 0; i < n; ++i) {
    int32_t day = days[i];
    // A filled entry is kept, so the first record of a repeated day wins: with days 5, 6, 5 the
    // entry of day 5 stays 0 and day 6 gets 24.
    if (day >= 0 && day < static_cast<int32_t>(index.first.size()) && index.first[day] < 0) {
      index.first[day] = hours_per_day * i;
    }
  }
  return index;
}

int32_t find_day(const day_starts& index, const std::vector<int32_t>& days, int32_t day) {
  // Days outside the table are looked up in the records themselves. What comp_first returns counts
  // as a find only if the record there carries the day, and the test for empty comes first because
  // days[at] needs an element.
  if (day >= 0 && day < static_cast<int32_t>(index.first.size())) return index.first[day];
  int32_t at = comp_first(days, day);
  return !days.empty() && days[at] == day ? hours_per_day * at : -1;
}

month_stats compute_month_stats(const hourly_series& series, const day_starts& index,
                                int32_t file_year, int32_t month,
                                const std::array<int32_t, 2 * days_per_set>& row) {
  const std::vector<float>& v = series.values;
  month_stats s;
  s.month_days = month_length(month, file_year);

  bool q_held = lookup_five(index, series, row.data(), s.day_index.data());
  bool d_held =
      lookup_five(index, series, row.data() + days_per_set, s.day_index.data() + days_per_set);

  s.q_missing = !q_held;
  s.q_avg = q_held ? five_day_mean(v, s.day_index.data()) : missing_value;
  s.d_missing = !d_held;
  s.d_avg = d_held ? five_day_mean(v, s.day_index.data() + days_per_set) : missing_value;

  int32_t start = find_day(index, series.days, relDay(1, month, file_year));
  s.start_missing = start < 0;
  s.month_start = start < 0 ? 0 : start;
  int32_t month_hours = s.month_days * hours_per_day;
  // Added in 64 bits so that the sum cannot overflow before the comparison. A month that ends
  // exactly with the values is still complete, hence > and not >=.
  s.a_missing = s.start_missing ||
                static_cast<int64_t>(s.month_start) + month_hours > static_cast<int64_t>(v.size());
  if (s.a_missing) {
    s.a_avg = missing_value;
  } else {
    float sum = 0.0f;
    for (int32_t j = 0; j < month_hours; ++j) sum += v[s.month_start + j];
    s.a_avg = sum / static_cast<float>(month_hours);
  }

  for (int32_t h = 0; h < hours_per_day; ++h) {
    if (s.q_missing) {
      s.quiet_level[h] = missing_value;
      continue;
    }
    float level = 0.0f;
    for (int32_t k = 0; k < days_per_set; ++k) level += v[s.day_index[k] + h];
    s.quiet_level[h] = level / static_cast<float>(days_per_set);
  }
  return s;
}

filled_days filled_qd_days(const hourly_series& series, const day_starts& index, int32_t file_year,
                           int32_t month, const std::array<int32_t, 2 * days_per_set>& row) {
  filled_days out;
  int32_t first = relDay(1, month, file_year);
  for (size_t k = 0; k < row.size(); ++k) {
    int32_t day = row[k];
    bool seen = false;
    for (size_t j = 0; j < k; ++j) seen = seen || row[j] == day;
    if (seen) continue;
    int32_t at = find_day(index, series.days, day);
    if (at < 0 || static_cast<size_t>(at) + hours_per_day > series.values.size()) continue;
    // A day starts a record, whose 24 hours share one entry of marks.
    size_t record = static_cast<size_t>(at) / hours_per_day;
    bool filled = record < series.missing_hours.size() && series.missing_hours[record] != 0;
    // The table's day and first count on the same scale: with first at 32, day 45 is day 14 of the
    // month.
    if (filled) out.day[static_cast<size_t>(out.count++)] = day - first + 1;
  }
  return out;
}

bool holds_data(const hourly_series& series) {
  const size_t n = series.values.size();
  const std::vector<uint32_t>& marks = series.missing_hours;
  // Values past the marks were never marked missing.
  if (n > marks.size() * hours_per_day) return true;
  for (size_t k = 0; k < marks.size(); ++k) {
    // The last entry may cover fewer than 24 values: of 30 values the second entry covers 6 and is
    // full at 63, six set bits.
    size_t in_entry = std::min<size_t>(hours_per_day, n - k * hours_per_day);
    if (marks[k] != (uint32_t{1} << in_entry) - 1) return true;
  }
  return false;
}

month_stats compute_month_stats(const hourly_series& series, int32_t file_year, int32_t month,
                                const std::array<int32_t, 2 * days_per_set>& row) {
  // Builds the index anew on every call; for several months of one series, build it once and pass
  // it to the longer form.
  return compute_month_stats(series, index_days(series.days), file_year, month, row);
}

}  // namespace tovira
