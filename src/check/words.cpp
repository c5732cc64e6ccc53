/*
 * Builds the short texts that findings are worded with; the day functions split a day of the year
 * into a month label and a day of that month through month_of_day and relDay.
 */
#include "check/words.h"

#include <algorithm>
#include <charconv>

#include "support/calendar.h"
#include "support/text.h"
#include "support/vocabulary.h"

namespace tovira {

std::string number(size_t n) {
  return std::to_string(n);
}

std::string number(int32_t n) {
  return std::to_string(n);
}

// Without a precision, to_chars gives the shortest text that reads back; it writes no terminating
// null, so the string is cut at `end`.
std::string number(float x) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, x);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string stops_with(std::string_view fatal_text) {
  return ": tovira stops with " + quoted(fatal_text);
}

// month_label counts months from 1, hence the + 1: index 1 asks for month 2.
std::string month_of_year(int32_t month_index, int32_t year) {
  return std::string(month_label(month_index + 1)) + " " + number(year);
}

bool is_month(int32_t month) {
  return month >= 1 && month <= 12;
}

// In a common year March starts on day 60, so day 81 gives 81 - 60 + 1 = 22.
std::string date_of_day(int32_t day, int32_t year) {
  int32_t m = month_of_day(day, year);
  return std::string(month_label(m)) + " " + number(day - relDay(1, m, year) + 1);
}

// The second month is named only when it differs: in a common year, days 81 to 84 give "MAR
// 22-25", 30 to 33 "JAN 30-FEB 2". The order of `first` and `last` is not checked.
std::string day_range(int32_t first, int32_t last, int32_t year) {
  std::string text = date_of_day(first, year);
  if (last == first) return text;
  int32_t m = month_of_day(first, year);
  if (month_of_day(last, year) == m) return text + "-" + number(last - relDay(1, m, year) + 1);
  return text + "-" + date_of_day(last, year);
}

}  // namespace tovira
