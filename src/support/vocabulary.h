// The words every part of the tool shares: the missing-hour marker, the hours
// of a day, the five days of a Q-day or D-day set, the seven elements in their
// order, and the hourly series a file is decoded into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tovira {

// Hourly value that marks a missing hour, in the records and in the series;
// recognised by exact equality.
inline constexpr float missing_value = 9999.0f;

// Hours of a day: the hourly fields of a record, the quiet levels of a month,
// the deviations of a daily report line.
inline constexpr int32_t hours_per_day = 24;

// Days in a month's Q-day set, and in its D-day set.
inline constexpr int32_t days_per_set = 5;
// Hours averaged for a set's mean.
inline constexpr float hours_per_set = 120.0f;
static_assert(hours_per_set == days_per_set * hours_per_day);

// The element letters in the order in which every series is held and reported.
inline constexpr size_t element_count = 7;
extern const std::array<std::string_view, element_count> components;

// Index in `components` of an element letter, upper or lower case; -1 for any
// other letter (its records are skipped).
int element_index(char letter);

// D and I are angles: read in tenths of minutes on a base of degrees, and
// reported with 4 decimals instead of 2.
constexpr bool is_angle(size_t element) {
  return element == 5 || element == 6;
}

// The hourly values of one element, with the day of the year of the record
// behind them. Every record appends its 24 hours, in file order, and its day:
// value i comes from the record of days[i / 24]. (One day per record, not per
// value: the 23 copies would make the series half again as large as its file.)
struct hourly_series {
  std::vector<float> values;
  std::vector<int32_t> days;
  // Which values were missing before the gaps were filled: bit h of entry k
  // stands for value 24 k + h (a record's 24 hours share one entry).
  std::vector<uint32_t> missing_hours;
};

// True when value `i` of `series` was missing before the fill.
inline bool was_missing(const hourly_series& series, size_t i) {
  size_t k = i / hours_per_day;
  return k < series.missing_hours.size() &&
         (series.missing_hours[k] >> (i % hours_per_day) & 1u) != 0;
}

// The seven series of a file, in `components` order.
using year_series = std::array<hourly_series, element_count>;

}  // namespace tovira
