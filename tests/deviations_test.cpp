/*
 * Checks how far each hour of a month lies from the quiet level of that hour, on small made-up
 * series whose results can be worked out by hand. A series is filled day by day,
 * compute_month_stats takes the quiet levels from it, and daily_deviations or signed_deviations
 * then reads the same values together with those stats, so the stats must come first. The expected
 * numbers are small integers or powers of two that floats hold exactly, which is why plain
 * equality is enough. Much of the rest concerns days the series lacks and what they do to rows,
 * day sums and the month's sum.
 */
#include "analysis/deviations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/search.h"

namespace {

using tovira::hourly_series;
using tovira::missing_value;
using tovira::month_deviations;
using tovira::month_stats;

// Each day rises by 1 an hour, so every hour has a quiet level of its own; measuring against
// another hour's level would show up as a difference. 24 values go with one day number, and a
// skipped day leaves no gap in the values.
void add_day(hourly_series& s, int day, float value) {
  for (int h = 0; h < 24; ++h) s.values.push_back(value + static_cast<float>(h));
  s.days.push_back(day);
}

// Days are numbered through the year, so February starts at 32. The expected results rest on the
// first five entries alone: days 6 to 10 may differ without moving the level.
const std::array<int32_t, 10> quiet_1_to_5 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

month_deviations deviations_of(const hourly_series& s, int year, int month,
                               const std::array<int32_t, 10>& row = quiet_1_to_5) {
  month_stats st = tovira::compute_month_stats(s, year, month, row);
  month_deviations dev;
  tovira::daily_deviations(s.values, st, dev);
  return dev;
}

TEST(DailyDeviations, MeasuresEveryHourFromItsQuietLevel) {
  hourly_series s;
  for (int day = 1; day <= 31; ++day)
    add_day(s, day, day <= 5 ? 100.0f : 100.0f + static_cast<float>(day));
  month_deviations dev = deviations_of(s, 2001, 1);
  ASSERT_EQ(dev.days, 31);
  EXPECT_FALSE(dev.missing);
  for (int d = 1; d <= 31; ++d) {
    // The hourly rise cancels out: day 31 at hour 23 is 154 against 123, hence 31, and its day sum
    // is 24 * 31 = 744.
    float expected = d <= 5 ? 0.0f : static_cast<float>(d);
    EXPECT_EQ(dev.row[d - 1].deviation[0], expected) << d;
    EXPECT_EQ(dev.row[d - 1].deviation[23], expected) << d;
    EXPECT_EQ(dev.row[d - 1].day_sum, 24 * expected) << d;
  }
  // Days 6 to 31 are 26 terms of a plain series: 24 * 481 = 11544.
  EXPECT_EQ(dev.sum_of_delta, 24.0f * (6 + 31) * 26 / 2);
}

TEST(DailyDeviations, DeviationIsAbsolute) {
  hourly_series s;
  // Odd days lie 10 below the quiet level and even days 10 above, so a lost absolute value would
  // show on the odd ones.
  for (int day = 1; day <= 28; ++day) add_day(s, day, day <= 5 ? 50.0f : (day % 2 ? 40.0f : 60.0f));
  month_deviations dev = deviations_of(s, 2001, 2, {32, 33, 34, 35, 36, 37, 38, 39, 40, 41});
  // February's first day is day 32, absent here: nothing to measure from.
  EXPECT_TRUE(dev.missing);
  dev = deviations_of(s, 2001, 1);
  EXPECT_EQ(dev.row[6].deviation[3], 10.0f);  // day 7: 40 against 50
  EXPECT_EQ(dev.row[7].deviation[3], 10.0f);  // day 8: 60 against 50
}

TEST(DailyDeviations, SignedDeviationsAreTheRowsBeforeTheirAbsoluteValue) {
  hourly_series s;
  for (int day = 1; day <= 28; ++day) add_day(s, day, day <= 5 ? 50.0f : (day % 2 ? 40.0f : 60.0f));
  struct {
    int month;
    std::array<int32_t, 10> row;
  } cases[] = {{1, quiet_1_to_5}, {2, {32, 33, 34, 35, 36, 37, 38, 39, 40, 41}}};
  // January has held days as well as three missing ones at its end; February is absent altogether,
  // so there only the missing branch runs.
  for (const auto& c : cases) {
    month_stats st = tovira::compute_month_stats(s, 2001, c.month, c.row);
    month_deviations dev;
    tovira::daily_deviations(s.values, st, dev);
    // The caller provides the room: 24 floats for each day of the month, day after day.
    std::vector<float> signed_rows(static_cast<size_t>(24 * st.month_days));
    tovira::signed_deviations(s.values, st, signed_rows.data());
    for (int d = 0; d < dev.days; ++d) {
      for (int h = 0; h < 24; ++h) {
        float value = signed_rows[static_cast<size_t>(24 * d + h)];
        if (dev.row[d].missing) {
          EXPECT_EQ(value, missing_value) << c.month << " " << d;
        } else {
          EXPECT_EQ(std::fabs(value), dev.row[d].deviation[h]) << c.month << " " << d;
        }
      }
    }
  }
  // The loop above compares magnitudes only and would accept a flipped sign, so the signs are
  // pinned here.
  month_stats st = tovira::compute_month_stats(s, 2001, 1, quiet_1_to_5);
  std::vector<float> january(24 * 31);
  tovira::signed_deviations(s.values, st, january.data());
  EXPECT_EQ(january[24 * 6 + 3], -10.0f);      // day 7: 40 against 50
  EXPECT_EQ(january[24 * 7 + 3], 10.0f);       // day 8: 60 against 50
  EXPECT_EQ(january[24 * 28], missing_value);  // day 29: past the series' end
}

TEST(DailyDeviations, LeapFebruaryHasTwentyNineRows) {
  hourly_series s;
  // Day 60 is 29 February in a leap year. The quiet days 32 to 36 hold 7, all others 8.
  for (int day = 1; day <= 60; ++day) add_day(s, day, day >= 32 && day <= 36 ? 7.0f : 8.0f);
  month_deviations dev = deviations_of(s, 2000, 2, {32, 33, 34, 35, 36, 37, 38, 39, 40, 41});
  EXPECT_EQ(dev.days, 29);
  EXPECT_FALSE(dev.missing);
  EXPECT_EQ(dev.sum_of_delta, 24.0f * 24);  // days 6 to 29 lie 1 above
}

// Pins: the day rows of a month the series ends in read past its end.
TEST(DailyDeviations, RowsPastTheEndOfTheSeriesAreMissing) {
  hourly_series s;
  for (int day = 1; day <= 20; ++day) add_day(s, day, 5.0f);
  month_deviations dev = deviations_of(s, 2001, 1);
  EXPECT_TRUE(dev.missing);
  // The month's sum is missing as a whole, not a partial sum over the 20 days that are held.
  EXPECT_EQ(dev.sum_of_delta, missing_value);
  for (int d = 1; d <= 31; ++d) {
    const tovira::day_row& row = dev.row[d - 1];
    EXPECT_EQ(row.missing, d > 20) << d;
    EXPECT_EQ(row.day_sum, d > 20 ? missing_value : 0.0f) << d;
    EXPECT_EQ(row.deviation[12], d > 20 ? missing_value : 0.0f) << d;
  }
}

TEST(DailyDeviations, MissingQuietLevelsMakeEveryRowMissing) {
  hourly_series s;
  for (int day = 1; day <= 31; ++day) {
    // Day 4 is one of the five quiet days: without it there is no level, and even the 30 days that
    // are held get no deviation.
    if (day != 4) add_day(s, day, 5.0f);
  }
  month_deviations dev = deviations_of(s, 2001, 1);
  EXPECT_TRUE(dev.missing);
  for (int d = 0; d < 31; ++d) EXPECT_TRUE(dev.row[d].missing) << d;
}

// Pins: a month whose first day the series lacks, its Q-days held, took its
// rows from the series' first day on, and no test noticed.
TEST(DailyDeviations, MonthWithoutItsFirstDayHasNoRows) {
  hourly_series s;
  for (int day = 1; day <= 59; ++day) {
    if (day != 32) add_day(s, day, 5.0f + static_cast<float>(day));
  }
  // The quiet days start at 33 so that the absent day 32 is not among them: the levels exist and
  // only the month's start is lacking. The two assertions below make sure that this case is really
  // reached.
  const std::array<int32_t, 10> february = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
  month_stats st = tovira::compute_month_stats(s, 2001, 2, february);
  ASSERT_FALSE(st.q_missing);
  ASSERT_TRUE(st.start_missing);
  month_deviations dev;
  tovira::daily_deviations(s.values, st, dev);
  EXPECT_TRUE(dev.missing);
  EXPECT_EQ(dev.sum_of_delta, missing_value);
  std::vector<float> signed_rows(static_cast<size_t>(24 * st.month_days));
  tovira::signed_deviations(s.values, st, signed_rows.data());
  for (int d = 0; d < dev.days; ++d) {
    EXPECT_TRUE(dev.row[d].missing) << d;
    EXPECT_EQ(dev.row[d].day_sum, missing_value) << d;
    EXPECT_EQ(signed_rows[static_cast<size_t>(24 * d + 5)], missing_value) << d;
  }
}

TEST(DailyDeviations, AllMissingSeriesGivesZeroDeviations) {
  hourly_series s;
  for (int day = 1; day <= 31; ++day) {
    // The days are present and only their values are missing, so the month is not flagged as
    // missing; every hour equals its level and the difference is 0.
    for (int h = 0; h < 24; ++h) s.values.push_back(missing_value);
    s.days.push_back(day);
  }
  month_deviations dev = deviations_of(s, 2001, 1);
  EXPECT_FALSE(dev.missing);
  EXPECT_EQ(dev.sum_of_delta, 0.0f);
  EXPECT_EQ(dev.row[30].deviation[23], 0.0f);
}

// Day sums and the month's sum are single floats added in order: 2^24 + 24
// small deviations of 1 stays 2^24 one addition at a time.
TEST(DailyDeviations, SumsRoundAtEveryAddition) {
  hourly_series s;
  for (int day = 1; day <= 31; ++day) add_day(s, day, 0.0f);
  for (int h = 0; h < 24; ++h)
    s.values[24 * 9 + h] = h == 0 ? 16777216.0f : static_cast<float>(h) + 1.0f;
  month_deviations dev = deviations_of(s, 2001, 1);
  EXPECT_EQ(dev.row[9].day_sum, 16777216.0f);
  EXPECT_EQ(dev.sum_of_delta, 16777216.0f);
}

}  // namespace
