/*
 * Checks day numbers, leap years, month lengths and leap seconds from support/calendar.h, first on
 * tables of worked values and then in sweeps over whole ranges of dates. Day numbers start at 0 on
 * 1 March of year 0, and days of the year at 1 on 1 January. The sweeps take <chrono> as the
 * reference for the calendar and turn each date into a number and back. The leap second tests hold
 * the running count and the test for a single day against each other.
 */
#include "support/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "support/vocabulary.h"

namespace {

namespace chr = std::chrono;

// The fields stand in the order in which relDay and absDay take them and dmyDate writes them.
// Nothing checks them, so a row can hold a date such as 32 January.
struct date {
  int32_t day, month, year;
};

// Lies in the namespace of date so that argument-dependent lookup finds it from inside gtest's
// message templates.
std::ostream& operator<<(std::ostream& os, const date& d) {
  return os << d.day << "." << d.month << "." << d.year;
}

TEST(Calendar, MonthAndElementTables) {
  const std::array<std::string_view, 12> names = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  EXPECT_EQ(tovira::months, names);
  const std::array<std::string_view, 7> letters = {"X", "Y", "Z", "F", "H", "D", "I"};
  EXPECT_EQ(tovira::components, letters);
}

TEST(Calendar, LeapYears) {
  struct row {
    uint32_t year;
    bool leap;
  };
  // The century rows separate the parts of the rule: 1900 and 2100 divide by 100 but not by 400,
  // while 2000, 400 and 0 divide by 400.
  const row rows[] = {
      {1900, false},
      {2000, true},
      {2100, false},
      {2023, false},
      {2024, true},
      {0, true},
      {1996, true},
      {400, true},
      // The rule runs on the unsigned value: -100 becomes 4294967196, which is
      // divisible by 4 and not by 100.
      {static_cast<uint32_t>(-100), true},
      {UINT32_MAX, false},
  };
  for (const row& r : rows) EXPECT_EQ(tovira::is_loopy(r.year), r.leap) << r.year;
}

TEST(Calendar, MonthLengths) {
  struct row {
    int32_t month, year, days;
  };
  const row rows[] = {{2, 1900, 28}, {2, 2000, 29}, {2, 2023, 28},  {2, 2024, 29},
                      {1, 2023, 31}, {4, 2023, 30}, {12, 2024, 31}, {9, 1995, 30}};
  for (const row& r : rows) {
    EXPECT_EQ(tovira::month_length(r.month, r.year), r.days) << r.month << "/" << r.year;
  }
}

TEST(Calendar, RelDayWorkedValuesAndUncheckedDates) {
  struct row {
    date in;
    int32_t day_of_year;
  };
  // 1 March 2024 is 31 + 29 + 1 = 61. Month 13 follows the 365 days of 2023, hence 366. Month 0
  // counts as 30 days, so its day 1 is 1 - 30 = -29, although 1 December 2022 really lies at -30.
  const row rows[] = {
      {{1, 3, 2024}, 61},
      {{1, 3, 2023}, 60},
      {{1, 3, 1900}, 60},
      {{1, 3, 2000}, 61},
      {{15, 7, 1995}, 196},
      {{31, 12, 2023}, 365},
      {{31, 12, 2024}, 366},
      {{1, 2, 2001}, 32},
      {{31, 12, 2001}, 365},
      // Dates that do not exist run on through the same formula.
      {{29, 2, 2023}, 60},
      {{0, 1, 2023}, 0},
      {{32, 1, 2023}, 32},
      {{1, 13, 2023}, 366},
      {{1, 0, 2023}, -29},
      // Before year 0 the leap term t is always 1.
      {{1, 3, -1}, 61},
      {{1, 3, -100}, 61},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::relDay(r.in.day, r.in.month, r.in.year), r.day_of_year) << r.in;
  }
}

TEST(Calendar, AbsDayWorkedValues) {
  struct row {
    date in;
    int32_t number;
  };
  // March to December have 306 days, so 1 January of year 1 is number 306. Four hundred years have
  // 146097 days, which puts 29 February 400, the last day of the first such cycle, at 146096.
  const row rows[] = {
      {{1, 3, 0}, 0},         {{1, 1, 1}, 306},       {{1, 1, 1970}, 719468},
      {{1, 1, 2000}, 730425}, {{1, 3, 2000}, 730485}, {{31, 12, 2024}, 739556},
      {{29, 2, 0}, -1},       {{31, 12, 0}, 305},     {{29, 2, 400}, 146096},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::absDay(r.in.day, r.in.month, r.in.year), r.number) << r.in;
  }
}

TEST(Calendar, DmyDateWorkedValues) {
  struct row {
    int32_t number;
    date out;
  };
  const row rows[] = {
      {0, {1, 3, 0}},
      {305, {31, 12, 0}},
      {306, {1, 1, 1}},
      {146096, {29, 2, 400}},
      {146097, {1, 3, 400}},
      {730425, {1, 1, 2000}},
      {739556, {31, 12, 2024}},
      // Outside its range: the day before day 0 comes out as day 0 of March.
      {-1, {0, 3, 0}},
  };
  for (const row& r : rows) {
    // No row expects -7, so an element that dmyDate leaves unwritten shows up as a failure.
    int32_t out[3] = {-7, -7, -7};
    tovira::dmyDate(out, r.number);
    EXPECT_EQ(out[0], r.out.day) << r.number;
    EXPECT_EQ(out[1], r.out.month) << r.number;
    EXPECT_EQ(out[2], r.out.year) << r.number;
  }
}

// Every date from 1 January of year 0 to 31 December 2500, against the
// proleptic Gregorian calendar of <chrono>.
TEST(Calendar, EveryDateAgreesWithTheGregorianCalendar) {
  const chr::sys_days first = chr::year{0} / chr::January / 1;
  const chr::sys_days last = chr::year{2500} / chr::December / 31;
  const chr::sys_days day_zero = chr::year{0} / chr::March / 1;
  for (chr::sys_days t = first; t <= last; t += chr::days{1}) {
    const chr::year_month_day ymd{t};
    // The day and month of <chrono> convert only to unsigned, and only explicitly, hence the two
    // casts.
    const date d{static_cast<int32_t>(static_cast<unsigned>(ymd.day())),
                 static_cast<int32_t>(static_cast<unsigned>(ymd.month())),
                 static_cast<int32_t>(ymd.year())};
    const chr::sys_days new_year = ymd.year() / chr::January / 1;
    // The difference is 0 on 1 January, where relDay gives 1. ASSERT ends the test at the first
    // wrong date; a broken formula could otherwise report hundreds of thousands.
    ASSERT_EQ(tovira::relDay(d.day, d.month, d.year), (t - new_year).count() + 1) << d;
    // January and February of year 0 have negative numbers, from which dmyDate does not lead back:
    // 29 February is -1, but -1 gives day 0 of March. They get the relDay check alone.
    if (t < day_zero) continue;
    const int32_t n = tovira::absDay(d.day, d.month, d.year);
    ASSERT_EQ(n, (t - day_zero).count()) << d;
    int32_t out[3] = {-7, -7, -7};
    tovira::dmyDate(out, n);
    ASSERT_EQ(out[0], d.day) << d;
    ASSERT_EQ(out[1], d.month) << d;
    ASSERT_EQ(out[2], d.year) << d;
  }
}

TEST(Calendar, LeapRuleAndMonthLengthsAgreeWithTheGregorianCalendar) {
  for (int32_t y = 0; y <= 2500; ++y) {
    const chr::year year{y};
    ASSERT_EQ(tovira::is_loopy(static_cast<uint32_t>(y)), year.is_leap()) << y;
    for (unsigned m = 1; m <= 12; ++m) {
      const chr::year_month_day_last end{year / chr::month{m} / chr::last};
      ASSERT_EQ(tovira::month_length(static_cast<int32_t>(m), y),
                static_cast<int32_t>(static_cast<unsigned>(end.day())))
          << m << "/" << y;
    }
  }
}

// TAI - UTC as the IERS gives it for the day its value took effect, with
// the day before (one second less).
TEST(Calendar, LeapSecondsGiveTaiMinusUtcOfTheIersHistory) {
  struct step {
    date from;
    int32_t tai_minus_utc;
  };
  const step steps[] = {
      {{1, 7, 1972}, 11}, {{1, 1, 1973}, 12}, {{1, 1, 1980}, 19}, {{1, 7, 1981}, 20},
      {{1, 7, 1985}, 23}, {{1, 1, 1988}, 24}, {{1, 1, 1991}, 26}, {{1, 7, 1994}, 29},
      {{1, 1, 1996}, 30}, {{1, 1, 1999}, 32}, {{1, 1, 2006}, 33}, {{1, 1, 2009}, 34},
      {{1, 7, 2012}, 35}, {{1, 7, 2015}, 36}, {{1, 1, 2017}, 37},
  };
  // TAI - UTC was 10 s at the start of 1972, so the count of leap seconds before a month is added
  // to 10; 27 of them give 37.
  EXPECT_EQ(10 + tovira::leap_seconds_before(1, 1972), 10);
  EXPECT_EQ(10 + tovira::leap_seconds_before(12, 2026), 37);
  for (const step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.from);
    EXPECT_EQ(10 + tovira::leap_seconds_before(s.from.month, s.from.year), s.tai_minus_utc);
    // Each step falls on the first of January or July, so the month before is December of the
    // previous year or June. For 1 January 2017 this is 12/2016, where the sum must still be 36.
    const int32_t month_before = s.from.month == 1 ? 12 : s.from.month - 1;
    const int32_t year_before = s.from.month == 1 ? s.from.year - 1 : s.from.year;
    EXPECT_EQ(10 + tovira::leap_seconds_before(month_before, year_before), s.tai_minus_utc - 1);
    EXPECT_TRUE(
        tovira::ends_in_leap_second(month_before == 6 ? 30 : 31, month_before, year_before));
  }
}

// A day ends in a leap second exactly where the count steps, and only on
// the last day of June or December.
TEST(Calendar, OnlyTheDaysBeforeAStepEndInALeapSecond) {
  int32_t found = 0;
  for (int32_t y = 1960; y <= 2040; ++y) {
    for (int32_t m = 1; m <= 12; ++m) {
      // The count before the next month less the count before this one is the number of leap
      // seconds inside month m; December needs January of the next year.
      const int32_t next =
          m == 12 ? tovira::leap_seconds_before(1, y + 1) : tovira::leap_seconds_before(m + 1, y);
      const int32_t step = next - tovira::leap_seconds_before(m, y);
      ASSERT_TRUE(step == 0 || (step == 1 && (m == 6 || m == 12))) << m << "/" << y;
      for (int32_t d = 1; d <= tovira::month_length(m, y); ++d) {
        const bool last = d == tovira::month_length(m, y);
        ASSERT_EQ(tovira::ends_in_leap_second(d, m, y), last && step == 1) << date{d, m, y};
        found += tovira::ends_in_leap_second(d, m, y);
      }
    }
  }
  // 27 is also 37 - 10 from the test above. A table entry that the sweep did not meet would leave
  // found below the table's size, and a leap second added within the swept years changes both
  // numbers.
  EXPECT_EQ(found, 27);
  EXPECT_EQ(tovira::leap_second_days.size(), 27u);
  // Near misses: the day before the leap second of 31 December 2016, the same date a year later,
  // and the end of June in a year whose step came in December.
  EXPECT_FALSE(tovira::ends_in_leap_second(30, 12, 2016));
  EXPECT_FALSE(tovira::ends_in_leap_second(31, 12, 2017));
  EXPECT_FALSE(tovira::ends_in_leap_second(30, 6, 2016));
}

}  // namespace
