#include "analysis/month_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "input/wdc.h"
#include "support/calendar.h"
#include "support/search.h"

namespace {

using tovira::hourly_series;
using tovira::missing_value;
using tovira::month_stats;

// Appends one record of day-of-year `day` whose hour h holds base + step * h.
void add_day(hourly_series& s, int day, float base, float step = 0.0f) {
  for (int h = 0; h < 24; ++h) s.values.push_back(base + step * static_cast<float>(h));
  s.days.push_back(day);
}

// A series of `first` to `last` (days of the year) in file order; day N holds
// N * 100 + h at hour h.
hourly_series days_range(int first, int last) {
  hourly_series s;
  for (int day = first; day <= last; ++day) add_day(s, day, static_cast<float>(day * 100), 1.0f);
  return s;
}

std::array<int32_t, 10> row_of(std::array<int, 5> q, std::array<int, 5> d) {
  return {q[0], q[1], q[2], q[3], q[4], d[0], d[1], d[2], d[3], d[4]};
}

TEST(MonthStats, QuietLevelIsTheMeanOfEachHourOverTheQuietDays) {
  hourly_series s = days_range(1, 31);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({2, 4, 6, 8, 10}, {1, 3, 5, 7, 9}));
  EXPECT_EQ(st.month_days, 31);
  EXPECT_EQ(st.month_start, 0);
  EXPECT_EQ(st.day_index[0], 24);  // day 2 begins at the second record
  EXPECT_EQ(st.day_index[9], 8 * 24);
  // Hour h of the quiet days: (200 + 400 + 600 + 800 + 1000) / 5 + h.
  for (int h = 0; h < 24; ++h) EXPECT_EQ(st.quiet_level[h], 600.0f + static_cast<float>(h)) << h;
  EXPECT_EQ(st.q_avg, 611.5f);
  EXPECT_EQ(st.d_avg, 511.5f);
  EXPECT_EQ(st.a_avg, 1611.5f);  // days 1 to 31: mean day 16
  EXPECT_FALSE(st.q_missing || st.d_missing || st.a_missing || st.start_missing);
}

TEST(MonthStats, MonthLengthFollowsTheLeapYearRule) {
  struct {
    int year, month, days;
  } cases[] = {{1996, 2, 29}, {2000, 2, 29}, {1900, 2, 28},
               {1997, 2, 28}, {1997, 4, 30}, {1997, 12, 31}};
  hourly_series s = days_range(1, 366);
  for (const auto& c : cases) {
    month_stats st =
        tovira::compute_month_stats(s, c.year, c.month, row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}));
    EXPECT_EQ(st.month_days, c.days) << c.year << "-" << c.month;
    EXPECT_EQ(st.month_start, 24 * (tovira::relDay(1, c.month, c.year) - 1));
  }
}

TEST(MonthStats, AllDayAverageRunsOnByPositionPastAMissingDay) {
  hourly_series s = days_range(1, 40);
  s.values.erase(s.values.begin() + 24 * 9, s.values.begin() + 24 * 10);  // day 10 absent
  s.days.erase(s.days.begin() + 9);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 11}));
  // 31 records from 1 January: days 1-9 and 11-32.
  float expected = 0.0f;
  for (int day : {1, 2, 3, 4, 5, 6, 7, 8, 9}) expected += static_cast<float>(day * 100 * 24 + 276);
  for (int day = 11; day <= 32; ++day) expected += static_cast<float>(day * 100 * 24 + 276);
  EXPECT_FALSE(st.a_missing);
  EXPECT_EQ(st.a_avg, expected / 744.0f);
}

// Pins: a Q-day or D-day the series does not hold stood in as entry 0, the file's first
// record, so the month's figures were made from another day.
TEST(MonthStats, DayTheSeriesDoesNotHoldMakesItsFiguresMissing) {
  hourly_series s = days_range(1, 59);
  struct {
    const char* what;
    std::array<int32_t, 10> row;
    bool q_missing, d_missing;
  } cases[] = {
      {"quiet day 20 absent", row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}), false, false},
      {"a quiet day absent", row_of({1, 2, 3, 4, 60}, {6, 7, 8, 9, 10}), true, false},
      {"a disturbed day absent", row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 300}), false, true},
      {"both absent", row_of({100, 2, 3, 4, 5}, {6, 7, 8, 9, 300}), true, true},
  };
  for (const auto& c : cases) {
    month_stats st = tovira::compute_month_stats(s, 2001, 1, c.row);
    EXPECT_EQ(st.q_missing, c.q_missing) << c.what;
    EXPECT_EQ(st.d_missing, c.d_missing) << c.what;
    EXPECT_EQ(st.q_avg == missing_value, c.q_missing) << c.what;
    EXPECT_EQ(st.d_avg == missing_value, c.d_missing) << c.what;
    for (float level : st.quiet_level) EXPECT_EQ(level == missing_value, c.q_missing) << c.what;
  }
}

// A series cut inside a record (not one the decoder makes) holds no whole
// last day: reading its 24 hours would run past the end.
// Pins: a day found in the last, cut record had its 24 hours read past the series' end.
TEST(MonthStats, DayWithoutItsTwentyFourHoursIsNotHeld) {
  hourly_series s = days_range(1, 31);
  s.values.resize(s.values.size() - 10);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({1, 2, 3, 4, 31}, {6, 7, 8, 9, 31}));
  EXPECT_TRUE(st.q_missing);
  EXPECT_TRUE(st.d_missing);
  EXPECT_TRUE(st.a_missing);
}

TEST(MonthStats, DayFoundAtPositionZeroIsHeld) {
  hourly_series s = days_range(1, 31);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}));
  EXPECT_FALSE(st.q_missing);
  EXPECT_EQ(st.q_avg, 111.5f);
}

// Pins: the all-day average of a month the series ends in read past its end.
TEST(MonthStats, MonthPastTheEndOfTheSeriesHasNoAllDayAverage) {
  hourly_series s = days_range(1, 45);  // ends on 14 February
  month_stats jan =
      tovira::compute_month_stats(s, 2001, 1, row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}));
  month_stats feb =
      tovira::compute_month_stats(s, 2001, 2, row_of({32, 33, 34, 35, 36}, {37, 38, 39, 40, 41}));
  month_stats mar =
      tovira::compute_month_stats(s, 2001, 3, row_of({60, 61, 62, 63, 64}, {65, 66, 67, 68, 69}));
  EXPECT_FALSE(jan.a_missing);
  EXPECT_TRUE(feb.a_missing);
  EXPECT_FALSE(feb.start_missing);
  EXPECT_FALSE(feb.q_missing);
  EXPECT_EQ(feb.a_avg, missing_value);
  EXPECT_TRUE(mar.start_missing);
  EXPECT_TRUE(mar.a_missing);
  EXPECT_EQ(mar.month_start, 0);
}

TEST(MonthStats, AllMissingSeriesAveragesToTheMarkerWithoutBeingMissing) {
  hourly_series s;
  for (int day = 1; day <= 31; ++day) add_day(s, day, missing_value);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}));
  EXPECT_EQ(st.q_avg, 9999.0f);
  EXPECT_EQ(st.d_avg, 9999.0f);
  EXPECT_EQ(st.a_avg, 9999.0f);
  EXPECT_EQ(st.quiet_level[7], 9999.0f);
  EXPECT_FALSE(st.q_missing || st.d_missing || st.a_missing);
}

TEST(MonthStats, SecondRecordOfADayIsReachedOnlyByPosition) {
  hourly_series s;
  add_day(s, 1, 10.0f);
  add_day(s, 2, 20.0f);
  add_day(s, 2, 90.0f);  // a repeated day 2
  for (int day = 3; day <= 31; ++day) add_day(s, day, 30.0f);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}));
  EXPECT_EQ(st.day_index[0], 24);
  EXPECT_EQ(st.q_avg, 20.0f);
  // 31 records from position 0: days 1, 2, 2 and 3 to 30.
  EXPECT_EQ(st.a_avg, (10.0f * 24 + 20.0f * 24 + 90.0f * 24 + 30.0f * 24 * 28) / 744.0f);
}

// The all-day sum is one float accumulator in index order: past 2^24 a float
// no longer holds every integer, so adding 1 to 2^24 one value at a time
// leaves it unchanged, where a wider or reordered sum would not.
TEST(MonthStats, AllDaySumRoundsAtEveryAdditionInIndexOrder) {
  hourly_series s;
  add_day(s, 1, 16777216.0f);
  for (int h = 1; h < 24; ++h) s.values[h] = 1.0f;
  for (int day = 2; day <= 31; ++day) add_day(s, day, 1.0f);
  month_stats st =
      tovira::compute_month_stats(s, 2001, 1, row_of({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}));
  EXPECT_EQ(st.a_avg, 16777216.0f / 744.0f);
}

TEST(DayIndex, FindsWhatTheLinearSearchFinds) {
  hourly_series s;
  for (int day : {5, 3, 5, 400, -2, 0, 366, 3}) add_day(s, day, 1.0f);
  tovira::day_starts index = tovira::index_days(s.days);
  for (int day : {-2, -1, 0, 1, 3, 5, 366, 367, 400, 401}) {
    int32_t linear = tovira::comp_first(s.days, day);
    bool held = !s.days.empty() && s.days[linear] == day;
    EXPECT_EQ(tovira::find_day(index, s.days, day), held ? 24 * linear : -1) << day;
  }
}

// Which Q-days and D-days have filled hours: Q-days then D-days in table
// order, each day once, only days the series holds with their 24 hours, as
// days of the month.
TEST(FilledQdDays, NamesHeldDaysWithAFilledHourInTableOrder) {
  struct {
    const char* what;
    std::array<int, 5> q, d;
    std::vector<int> missing;  // days of February 2001 with hour 3 missing
    std::vector<int> absent;   // days of February the series lacks
    std::vector<int32_t> want;
  } cases[] = {
      {"none filled", {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}, {}, {}, {}},
      {"other days only", {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}, {6, 20}, {}, {}},
      {"table order, not day order",
       {9, 2, 3, 4, 5},
       {14, 11, 12, 13, 10},
       {10, 9, 14, 2},
       {},
       {9, 2, 14, 10}},
      {"a day in both sets once", {1, 2, 3, 4, 5}, {3, 11, 12, 13, 14}, {3}, {}, {3}},
      // Pins: a day repeated right after itself could be named twice unnoticed.
      {"a Q-day given twice, side by side", {9, 9, 3, 4, 5}, {10, 11, 12, 13, 14}, {9}, {}, {9}},
      {"the last Q-day again as the first D-day",
       {1, 2, 3, 4, 9},
       {9, 11, 12, 13, 14},
       {9},
       {},
       {9}},
      {"a day the series lacks", {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}, {1}, {1}, {}},
      {"the last day", {28, 2, 3, 4, 5}, {10, 11, 12, 13, 14}, {28}, {}, {28}},
  };
  for (const auto& c : cases) {
    hourly_series s;
    for (int day = 1; day <= 59; ++day) {
      int of_feb = day - 31;
      if (std::find(c.absent.begin(), c.absent.end(), of_feb) != c.absent.end()) continue;
      bool gap = std::find(c.missing.begin(), c.missing.end(), of_feb) != c.missing.end();
      for (int h = 0; h < 24; ++h) {
        s.values.push_back(gap && h == 3 ? missing_value : static_cast<float>(h));
      }
      s.days.push_back(day);
    }
    tovira::fill_gaps(s);
    std::array<int32_t, 10> row;
    for (int k = 0; k < 5; ++k) {
      row[k] = tovira::relDay(c.q[k], 2, 2001);
      row[5 + k] = tovira::relDay(c.d[k], 2, 2001);
    }
    tovira::filled_days got = tovira::filled_qd_days(s, tovira::index_days(s.days), 2001, 2, row);
    EXPECT_EQ(std::vector<int32_t>(got.day.begin(), got.day.begin() + got.count), c.want) << c.what;
  }
}

TEST(HoldsData, FalseOnlyWhenEveryValueWasMissing) {
  struct {
    std::vector<float> values;
    bool want;
  } cases[] = {
      {{}, false},
      {std::vector<float>(48, missing_value), false},
      {std::vector<float>(30, missing_value), false},
      {{missing_value, missing_value, 5.0f}, true},
      {{7.0f}, true},
  };
  for (const auto& c : cases) {
    hourly_series s{c.values, std::vector<int32_t>(c.values.size(), 1), {}};
    tovira::fill_gaps(s);
    EXPECT_EQ(tovira::holds_data(s), c.want) << ::testing::PrintToString(c.values);
  }
  std::vector<float> one_at_the_end(30, missing_value);
  one_at_the_end.back() = 1.0f;
  hourly_series s{one_at_the_end, std::vector<int32_t>(30, 1), {}};
  tovira::fill_gaps(s);
  EXPECT_TRUE(tovira::holds_data(s));
}

}  // namespace
