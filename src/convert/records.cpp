/*
 * Turns a year of hourly sums and counts per element into fixed-width WDC records, one line for
 * each day of an observed element. Hourly means are taken first, then one tabular base is sought
 * that serves the element's whole year; where none fits, each day takes a base from its own lowest
 * mean. Fields hold offsets from that base. A day that no base can serve ends the work with a
 * message in the result.
 */
#include "convert/records.h"

#include <algorithm>
#include <cstring>

#include "input/wdc.h"
#include "support/calendar.h"
#include "support/format.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

// The largest offset a field may carry, since the next one up, 9999, marks a missing value.
constexpr int32_t widest_field = 9998;
constexpr int32_t missing_field = 9999;

// Rounds towards minus infinity for a positive `d`, where plain division rounds towards zero: -150
// by 100 gives -((150 + 99) / 100) = -2. A base thus never lies above the lowest mean, and offsets
// stay non-negative.
int32_t floor_div(int32_t n, int32_t d) {
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Keeps just the last two digits of a non-negative `n`, with a leading zero: 5 gives 05.
void put_two(char* at, int32_t n) {
  at[0] = static_cast<char>('0' + n / 10 % 10);
  at[1] = static_cast<char>('0' + n % 10);
}

void put_field(char* at, int32_t value) {
  char buffer[max_field_chars];
  put_int(buffer, value, 4);
  std::memcpy(at, buffer, 4);
}

struct element_means {
  char letter = 0;
  bool angle = false;
  std::vector<int32_t> means;  // per hour of the year
  hours_left_missing left_missing;
};

element_means means_of(const station_year& sy, const element_hours& e) {
  element_means m;
  m.letter = components[e.element][0];
  m.angle = is_angle(e.element);
  m.means.resize(e.sum.size());
  m.left_missing.letter = m.letter;
  for (size_t h = 0; h < e.sum.size(); ++h) {
    const std::optional<int32_t> mean = hourly_mean(e.sum[h], e.count[h], sy.step, m.angle);
    m.means[h] = mean ? *mean : no_mean;
    // Hours with samples but no mean are too few; hours without samples count below only where
    // blank_given is set.
    m.left_missing.too_few += !mean && e.count[h] > 0;
    m.left_missing.none += !mean && e.count[h] == 0 && e.blank_given[h];
  }
  return m;
}

// "2001-03-05": the date of day `d` (0-based) of `month`.
std::string date_text(int32_t year, int32_t month, int32_t d) {
  char text[2];
  std::string out = std::to_string(year) + "-";
  put_two(text, month);
  out.append(text, 2).append("-");
  put_two(text, d + 1);
  return out.append(text, 2);
}

// Why a day of an element cannot be written on its own base either.
std::string too_wide(const element_means& m, int32_t year, int32_t month, int32_t d,
                     const int32_t* hours) {
  // Runs after day_base has returned false, which takes at least one mean, so `low` and `high` get
  // real values.
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (int32_t h = 0; h < hours_per_day; ++h) {
    if (hours[h] == no_mean) continue;
    low = std::min(low, hours[h]);
    high = std::max(high, hours[h]);
  }
  const int32_t base = floor_div(low, base_unit(m.angle)) * base_unit(m.angle);
  return std::string("the hourly means of ") + m.letter + " on " + date_text(year, month, d) +
         " reach " + std::to_string(high - base) + (m.angle ? " tenths of a minute" : " nT") +
         " above the day's tabular base, more than the 9998 a field can hold";
}

// The base of one day when the year's does not fit: the day's own.
bool day_base(const int32_t* hours, bool angle, int32_t& base) {
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (int32_t h = 0; h < hours_per_day; ++h) {
    if (hours[h] == no_mean) continue;
    low = std::min(low, hours[h]);
    high = std::max(high, hours[h]);
  }
  if (low == INT32_MAX) return true;  // the year's base, or 0, serves a day without means
  base = floor_div(low, base_unit(angle));
  return high - base * base_unit(angle) <= widest_field;
}

}  // namespace

std::optional<int32_t> year_base(const std::vector<int32_t>& means, bool angle) {
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (int32_t m : means) {
    if (m == no_mean) continue;
    low = std::min(low, m);
    high = std::max(high, m);
  }
  if (low == INT32_MAX) return 0;
  const int32_t base = floor_div(low, base_unit(angle));
  // With a base unit of 100, means from 20150 to 30098 give base 201 and a widest offset of 30098
  // - 20100 = 9998, which fits; 30099 would read as missing.
  if (high - base * base_unit(angle) > widest_field) return std::nullopt;
  // The days then take bases of their own, and the one that cannot is named.
  if (base < lowest_base || base > highest_base) return std::nullopt;
  return base;
}

std::string wdc_record_line(const std::string& code, int32_t year, int32_t month, char element,
                            int32_t day, int32_t base, const int32_t* hours) {
  std::string line(wdc_record_length + 1, ' ');
  char* r = line.data();
  std::memcpy(r + wdc_station_at, code.data(), std::min(code.size(), wdc_station_width));
  // The year is split over two places: 2001 puts 01 here and 20 at the century.
  put_two(r + wdc_year_at, year % 100);
  put_two(r + wdc_month_at, month);
  r[wdc_element_at] = element;
  put_two(r + wdc_day_at, day);
  put_two(r + wdc_century_at, year / 100);
  put_field(r + wdc_base_at, base);
  const int32_t unit = base_unit(is_angle(static_cast<size_t>(element_index(element))));
  int32_t sum = 0;
  bool complete = true;
  for (int32_t h = 0; h < hours_per_day; ++h) {
    const int32_t field = hours[h] == no_mean ? missing_field : hours[h] - base * unit;
    complete = complete && hours[h] != no_mean;
    sum += field;
    put_field(r + hour_column(h) - 1, field);
  }
  // The sum is of offsets, so the daily mean is relative to the same base. One missing hour makes
  // it missing too, as the sum then contains 9999 marks.
  put_field(r + wdc_daily_mean_at,
            complete ? static_cast<int32_t>(rounded_quotient(sum, hours_per_day)) : missing_field);
  line[wdc_record_length] = '\n';
  return line;
}

wdc_year wdc_year_records(const station_year& sy) {
  wdc_year out;
  std::vector<element_means> all;
  std::vector<std::optional<int32_t>> bases;
  for (const element_hours& e : sy.elements) {
    if (!e.observed) continue;
    all.push_back(means_of(sy, e));
    bases.push_back(year_base(all.back().means, all.back().angle));
    out.left_missing.push_back(all.back().left_missing);
    for (int32_t m : all.back().means) out.hours_without_mean += m == no_mean;
  }
  out.text.reserve(all.size() * static_cast<size_t>(sy.days()) * (wdc_record_length + 1));
  for (int32_t month = 1; month <= 12; ++month) {
    // The 0-based day of the year that starts the month: 59 for March 2001, so 5 March (d = 4)
    // begins at index (59 + 4) * 24 = 1512 of the means.
    const int32_t first = relDay(1, month, sy.year) - 1;
    for (size_t k = 0; k < all.size(); ++k) {
      for (int32_t d = 0; d < month_length(month, sy.year); ++d) {
        const int32_t* hours = all[k].means.data() + (first + d) * hours_per_day;
        int32_t base = bases[k].value_or(0);
        if (!bases[k] && !day_base(hours, all[k].angle, base)) {
          out.problem = too_wide(all[k], sy.year, month, d, hours);
          return out;
        }
        // day_base checks the spread but not the range, so its bases are tested here. Records
        // already built stay in `text` on this return, so a caller must look at `problem` first.
        if (base < lowest_base || base > highest_base) {
          out.problem = std::string("the tabular base of ") + all[k].letter + " on " +
                        date_text(sy.year, month, d) + ", " + std::to_string(base) +
                        ", does not fit into four characters";
          return out;
        }
        out.text += wdc_record_line(sy.code, sy.year, month, all[k].letter, d + 1, base, hours);
      }
    }
  }
  return out;
}

}  // namespace tovira
