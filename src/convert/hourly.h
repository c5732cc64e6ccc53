// The hourly sums of a station-year, as the files are read: per element and
// hour of the year, the integer sum of the present values in hundredths and
// how many there are; and, per value slot of the days that have values,
// whether a value was given, so that a time given twice counts once. Nothing
// else of the input is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "convert/iaga.h"

namespace tovira {

// Values of an hour that make a mean: 54 of 60 minutes, 3240 of 3600
// seconds, the one hourly value (90 %).
int32_t values_per_hour(sampling step);
int32_t values_needed(sampling step);

// The mean of `count` values summing to `sum` hundredths, in the unit of the
// WDC hourly fields (1 nT; for the angles, a tenth of a minute of arc), halves
// rounded away from zero; nothing when fewer than values_needed are present.
std::optional<int32_t> hourly_mean(int64_t sum, int32_t count, sampling step, bool angle);

// `n / d` rounded to the nearest integer, halves away from zero (d > 0).
int64_t rounded_quotient(int64_t n, int64_t d);

// The tabular bases that the four characters of a WDC record hold.
inline constexpr int32_t lowest_base = -999, highest_base = 9999;

// The least value, in hundredths, whose hourly mean a WDC record can hold:
// the bottom of the lowest base, -99900.00 nT (for the angles, in minutes of
// arc, -59940.00). A value below it is refused where it is read; none above
// is needed, as values of 88888 and more never count.
constexpr int64_t least_hundredths(bool angle) {
  return angle ? int64_t{lowest_base} * 60 * 100 : int64_t{lowest_base} * 100 * 100;
}

// Memory that calloc gives as zeros: where it takes fresh pages from the
// system (a block it maps itself, or the main heap's new top), they are the
// system's zeros, mapped only when first touched, where writing the zeros
// would touch them all. In a thread's heap, grown ahead by M_TOP_PAD, calloc
// cannot tell fresh pages from used ones and clears the whole block: which is
// why each thread keeps one set of sums from file to file. Value-initialised
// elements (resize) are these zeros.
template <class T>
struct zeroed_allocator {
  static_assert(std::is_integral_v<T>, "zero bytes are the value of integers only");
  using value_type = T;
  zeroed_allocator() = default;
  template <class U>
  explicit zeroed_allocator(const zeroed_allocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  void construct(U*) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  bool operator==(const zeroed_allocator&) const = default;
};
template <class T>
using zeroed_vector = std::vector<T, zeroed_allocator<T>>;

struct element_hours {
  size_t element = 0;          // index in `components`
  bool observed = false;       // some value not "not observed" (88888)
  zeroed_vector<int64_t> sum;  // per hour of the year
  zeroed_vector<int32_t> count;
  // Per day of the year, one bit per value slot of the day; a day's bits are
  // made with its first value (a year of one-second bits is 4 MB).
  std::vector<std::vector<uint64_t>> given;
  // Per hour of the year: some value was given as 88888 or 99999.
  std::vector<bool> blank_given;
};

// An hour's sum takes at most 3601 values (a leap second's hour), each
// between least_hundredths and 88888.00: it cannot overflow.
static_assert(std::numeric_limits<decltype(element_hours::sum)::value_type>::max() / 3601 >
              -least_hundredths(false));

struct station_year {
  std::string code;  // IAGA code, upper case
  int32_t year = 0;
  sampling step = sampling::unknown;
  std::vector<element_hours> elements;  // in the order of the station's first file
  std::string data_type;                // the first that is not definitive
  std::string data_type_place;          // FILE:LINE of it
  std::vector<bool> repeated_days;      // days (0-based) with a time given twice
  bool repeated = false;

  int32_t days() const;
  int32_t hours() const { return 24 * days(); }
  // The bits of times given are needed only while the files are read.
  void forget_given();
  // The element's hours, made when first met.
  element_hours& hours_of(size_t element);
  // Back to a station-year of nothing, its days `first_day` to `end_day`
  // (0-based, end excluded) the only ones that held anything; the hours of
  // its elements are kept, zero, for hours_of to take again without making
  // them anew.
  void recycle(size_t first_day, size_t end_day);

 private:
  std::vector<element_hours> spare_;
};

// The value slots of a day: a day of seconds has one more, for the leap
// second that ends some days (which no other interval can give).
inline constexpr size_t second_slots_per_day = 86401;
inline size_t slots_per_day(sampling step) {
  return step == sampling::second ? second_slots_per_day : step == sampling::minute ? 1440 : 24;
}

// The slot of a time in its year, and its hour of the year: a leap second
// belongs to hour 23 of its day.
// (Found for every line read: inline.)
inline size_t slot_of(const iaga_stamp& t, sampling step) {
  const size_t day = static_cast<size_t>(t.doy - 1);
  const size_t second = static_cast<size_t>(t.second);
  switch (step) {
    case sampling::second:
      return day * second_slots_per_day + second;
    case sampling::minute:
      return day * 1440 + second / 60;
    default:
      return day * 24 + second / 3600;
  }
}
inline int32_t hour_of(const iaga_stamp& t) {
  return (t.doy - 1) * 24 + (t.second < leap_second_of_day ? t.second / 3600 : 23);
}

struct value_place;
// Marks the day of `at` as holding a time given twice.
void mark_repeated(station_year& sy, const value_place& at);

// Where the values of one time go: its slot in its day, its day and its hour
// of the year.
struct value_place {
  size_t slot = 0;
  size_t day = 0;
  size_t hour = 0;
};
inline value_place place_of(const iaga_stamp& t, sampling step) {
  // Unsigned, as the division by a constant is shorter so.
  const size_t day = static_cast<size_t>(t.doy - 1);
  const size_t second = static_cast<size_t>(t.second);
  const size_t hour = day * 24 + (second < leap_second_of_day ? second / 3600 : 23);
  switch (step) {
    case sampling::second:
      return {second, day, hour};
    case sampling::minute:
      return {second / 60, day, hour};
    default:
      return {second / 3600, day, hour};
  }
}

// The bits of a day, made when first needed.
std::vector<uint64_t>& given_of_day(const station_year& sy, element_hours& e, size_t day);

// Adds one present value: false (and nothing added) when its slot was given
// before, which marks the day as repeated.
// (Called for every value read: inline.)
inline bool add_value(station_year& sy, element_hours& e, const value_place& at,
                      int64_t hundredths) {
  std::vector<uint64_t>& day = e.given[at.day];
  uint64_t& word = (day.empty() ? given_of_day(sy, e, at.day) : day)[at.slot / 64];
  const uint64_t bit = uint64_t{1} << (at.slot % 64);
  if ((word & bit) != 0) {
    mark_repeated(sy, at);
    return false;
  }
  word |= bit;
  e.sum[at.hour] += hundredths;
  ++e.count[at.hour];
  return true;
}

// True when a Data Type value says the values may not be absolute:
// variation, provisional, quasi-definitive, reported or adjusted.
bool not_definitive(std::string_view data_type);

}  // namespace tovira
