#include "support/calendar.h"

#include <algorithm>

namespace tovira {

namespace {
constexpr int32_t months_nly[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t months_ly[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// None has been announced since 2016 up to Bulletin C 70 (July 2025).
constexpr leap_second_day leap_seconds[] = {
    {1972, 6},  {1972, 12}, {1973, 12}, {1974, 12}, {1975, 12}, {1976, 12}, {1977, 12},
    {1978, 12}, {1979, 12}, {1981, 6},  {1982, 6},  {1983, 6},  {1985, 6},  {1987, 12},
    {1989, 12}, {1990, 12}, {1992, 6},  {1993, 6},  {1994, 6},  {1995, 12}, {1997, 6},
    {1998, 12}, {2005, 12}, {2008, 12}, {2012, 6},  {2015, 6},  {2016, 12}};
}  // namespace

const std::span<const leap_second_day> leap_second_days = leap_seconds;

const std::array<std::string_view, 12> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string_view month_label(int32_t month) {
  return months[static_cast<size_t>(month - 1)];
}

bool is_loopy(uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t month_length(int32_t month, int32_t year) {
  const int32_t* table = is_loopy(static_cast<uint32_t>(year)) ? months_ly : months_nly;
  return table[month - 1];
}

// Days before the month are (489 * month) / 16 - 30 in a year whose February
// had 30 days; from March on, t * d takes the two or one surplus days away, and
// ca - cb the century rule.
int32_t relDay(int32_t day, int32_t month, int32_t year) {
  int32_t d = (month + 13) / 16;
  int32_t t = ((year % 4 + 3) >> 2) + 1;
  int32_t ca = (3 * ((year + 99) / 100)) / 4;
  int32_t cb = (3 * ((year + d + 99) / 100)) / 4;
  return day + (489 * month) / 16 - 30 - t * d + ca - cb;
}

int32_t year_length(int32_t year) {
  return std::clamp(relDay(31, 12, year), 0, 366);
}

int32_t month_of_day(int32_t day, int32_t year) {
  int32_t m = 12;
  while (m > 1 && relDay(1, m, year) > day) --m;
  return m;
}

int32_t absDay(int32_t day, int32_t month, int32_t year) {
  int32_t d = (month + 13) / 16;
  int32_t e = year + d;
  return day + 365 * year - 2 * d + (e + 3) / 4 - (3 * ((e + 99) / 100)) / 4 + (489 * month) / 16 -
         91;
}

bool ends_in_leap_second(int32_t day, int32_t month, int32_t year) {
  if (month != 6 && month != 12) return false;
  if (day != month_length(month, year)) return false;
  for (const leap_second_day& l : leap_second_days) {
    if (l.year == year && l.month == month) return true;
  }
  return false;
}

int32_t leap_seconds_before(int32_t month, int32_t year) {
  int32_t n = 0;
  for (const leap_second_day& l : leap_second_days) {
    n += year > l.year || (year == l.year && month > l.month);
  }
  return n;
}

void dmyDate(int32_t out[3], int32_t n) {
  int32_t r1 = n % 146097;
  // Put back the century leap days, so that every fourth year is a leap year.
  int32_t j = n + 3 * (n / 146097) + r1 / 36524 - r1 / 146096;
  int32_t q = j / 1461;
  int32_t r2 = j % 1461;
  int32_t y4 = r2 / 365 - r2 / 1460;
  int32_t r3 = r2 - 365 * y4;  // day of a year that begins on 1 March
  int32_t year = 4 * q + y4 + r3 / 306;
  // Doubling, with 30 extra days after each 153-day stretch, gives every month
  // 61 units.
  int32_t r5 = 2 * (r3 + 30 * (r3 / 153));
  int32_t m = r5 / 61 - r5 / 366 + 2;
  out[2] = year;
  out[0] = (r5 % 61) / 2 + 1;
  out[1] = m % 12 + 1;
}

}  // namespace tovira
