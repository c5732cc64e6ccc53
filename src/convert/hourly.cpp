/*
 * Gathers single values into one integer sum and one count per hour of a station-year, and divides
 * them into hourly means. hours_of finds or makes an element's arrays, add_value in the header
 * fills them, and recycle zeroes them and parks them in spare_, where hours_of looks first. year
 * must be set before hours_of is called, as it fixes their length.
 */
#include "convert/hourly.h"

#include "support/calendar.h"
#include "support/text.h"

namespace tovira {

int32_t values_per_hour(sampling step) {
  return step == sampling::second ? 3600 : step == sampling::minute ? 60 : 1;
}

int32_t values_needed(sampling step) {
  return step == sampling::second ? 3240 : step == sampling::minute ? 54 : 1;
}

// Doubling both sides adds the half without a fraction. Division truncates towards zero, so a
// negative n is rounded as its positive twin: -250 by 100 gives -(600 / 200) = -3.
int64_t rounded_quotient(int64_t n, int64_t d) {
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

std::optional<int32_t> hourly_mean(int64_t sum, int32_t count, sampling step, bool angle) {
  if (count < values_needed(step) || count == 0) return std::nullopt;
  // Hundredths of nT to nT; hundredths of a minute to tenths.
  const int64_t per_unit = angle ? 10 : 100;
  return static_cast<int32_t>(rounded_quotient(sum, per_unit * count));
}

int32_t station_year::days() const {
  return is_loopy(static_cast<uint32_t>(year)) ? 366 : 365;
}

// A new element may make `elements` move, so references from earlier calls do not outlast a call
// that adds one.
element_hours& station_year::hours_of(size_t element) {
  for (element_hours& e : elements) {
    if (e.element == element) return e;
  }
  if (!spare_.empty() && spare_.back().sum.size() == static_cast<size_t>(hours())) {
    element_hours& e = elements.emplace_back(std::move(spare_.back()));
    spare_.pop_back();
    e.element = element;
    return e;
  }
  element_hours& e = elements.emplace_back();
  e.element = element;
  e.sum.resize(static_cast<size_t>(hours()));
  e.count.resize(static_cast<size_t>(hours()));
  e.given.resize(static_cast<size_t>(days()));
  e.blank_given.assign(static_cast<size_t>(hours()), false);
  return e;
}

void station_year::recycle(size_t first_day, size_t end_day) {
  for (element_hours& e : elements) {
    e.observed = false;
    // Hours outside the given days are not touched: a sum left there would be carried into the
    // next year that takes these arrays.
    for (size_t h = first_day * 24; h < end_day * 24 && h < e.sum.size(); ++h) {
      e.sum[h] = 0;
      e.count[h] = 0;
      e.blank_given[h] = false;
    }
    for (size_t d = first_day; d < end_day && d < e.given.size(); ++d) {
      // Swapping frees the memory, and the empty vector tells add_value to have the day's bits
      // made anew.
      if (!e.given[d].empty()) std::vector<uint64_t>().swap(e.given[d]);
    }
    spare_.push_back(std::move(e));
  }
  elements.clear();
  code.clear();
  year = 0;
  step = sampling::unknown;
  data_type.clear();
  data_type_place.clear();
  repeated_days.clear();
  repeated = false;
}

void station_year::forget_given() {
  for (element_hours& e : elements) std::vector<std::vector<uint64_t>>().swap(e.given);
}

std::vector<uint64_t>& given_of_day(const station_year& sy, element_hours& e, size_t day) {
  // Rounded up to whole 64-bit words: 1440 minutes take 23, 86401 seconds 1351.
  e.given[day].assign((slots_per_day(sy.step) + 63) / 64, 0);
  return e.given[day];
}

void mark_repeated(station_year& sy, const value_place& at) {
  if (sy.repeated_days.empty()) sy.repeated_days.assign(static_cast<size_t>(sy.days()), false);
  sy.repeated_days[at.hour / 24] = true;
  sy.repeated = true;
}

// The one-letter codes must be the whole value, while the words need only begin it:
// "Quasi-definitive" is caught by "quasi".
bool not_definitive(std::string_view data_type) {
  std::string t;
  for (char c : data_type) t += ascii_lower(c);
  for (std::string_view word : {"v", "p", "q", "r", "a"}) {
    if (t == word) return true;
  }
  for (std::string_view word : {"variation", "provisional", "quasi", "reported", "adjusted"}) {
    if (t.starts_with(word)) return true;
  }
  return false;
}

}  // namespace tovira
