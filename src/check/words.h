// How the checker words its findings: numbers, bytes quoted from a file,
// months and days of a year, and what tovira would say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovira {

std::string number(size_t n);
std::string number(int32_t n);
// The shortest text that reads back as `x`.
std::string number(float x);

// ": tovira stops with "TEXT"", quoting one of tovira's fatal texts.
std::string stops_with(std::string_view fatal_text);

// "FEB 2001": month 0 to 11.
std::string month_of_year(int32_t month_index, int32_t year);

bool is_month(int32_t month);

// "MAR 22": day `day` (1 to year_length) of `year`.
std::string date_of_day(int32_t day, int32_t year);

// "MAR 22-25" or "JAN 30-FEB 2": days `first` to `last` of `year`.
std::string day_range(int32_t first, int32_t last, int32_t year);

}  // namespace tovira
