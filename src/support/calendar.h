// Gregorian calendar arithmetic and the month tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tovira {

// Month names "JAN" to "DEC"; index 0 is January.
extern const std::array<std::string_view, 12> months;

// "FEB": the name of month 1 to 12.
std::string_view month_label(int32_t month);

// True for a leap year (divisible by 4 and not by 100, or by 400).
bool is_loopy(uint32_t year);

// Days in `month` (1 to 12) of `year`, by the rule of is_loopy.
int32_t month_length(int32_t month, int32_t year);

// Day of the year of a date, 1 for 1 January. Dates are not validated: a day
// or month out of range runs on through the same formula.
int32_t relDay(int32_t day, int32_t month, int32_t year);

// The days of `year`: at most 366, whatever the year's digits.
int32_t year_length(int32_t year);

// The month (1 to 12) that day `day` (1 to year_length) of `year` falls in.
int32_t month_of_day(int32_t day, int32_t year);

// Running day number counted from 1 March of year 0 (day 0).
int32_t absDay(int32_t day, int32_t month, int32_t year);

// Inverse of absDay for day numbers of 0 and more: out = {day, month, year}.
void dmyDate(int32_t out[3], int32_t n);

// A UTC day that ends in a leap second, 23:59:60: the last day of `month`
// (June or December) of `year`.
struct leap_second_day {
  int32_t year = 0, month = 0;
};

// The IERS list of leap seconds, from the first (30 June 1972) on, in order.
// Every one so far has been inserted (none taken away); when a Bulletin C
// announces another, it is added here.
extern const std::span<const leap_second_day> leap_second_days;

// True when the date is one of leap_second_days: its minute 23:59 has 61
// seconds.
bool ends_in_leap_second(int32_t day, int32_t month, int32_t year);

// The leap seconds inserted before `month` of `year` begins, the same for
// each of its days, as they are inserted at the end of a month: 0 up to June
// 1972. TAI - UTC in that month is 10 s more (10 s from 1 January 1972).
int32_t leap_seconds_before(int32_t month, int32_t year);

}  // namespace tovira
