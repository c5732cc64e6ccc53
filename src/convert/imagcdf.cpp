#include "convert/imagcdf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "convert/cdf.h"
#include "convert/hourly.h"
#include "support/calendar.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

constexpr int64_t ns_per_s = 1000000000;
constexpr int64_t tt_minus_tai_ns = 32184000000;  // TT = TAI + 32.184 s
constexpr int64_t unix_j2000 = 10957;             // days from 1970-01-01 to 2000-01-01

// Records converted at a time: buffers of this many values per series
// (small enough to stay in the cache and below malloc's mmap threshold).
constexpr int64_t window = int64_t{1} << 12;
// The first window is smaller: a first look, which wants the first values
// only, then costs little more than the descriptors.
constexpr int64_t first_window = 256;

// The records of the window from record `first` on, of `records`.
size_t window_at(int64_t first, int64_t records) {
  return static_cast<size_t>(
      std::min(first < first_window ? first_window - first : window, records - first));
}

// Days since 1970-01-01 of a Gregorian date, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, utc_time& t) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int32_t>(yoe + era * 400 + (t.month <= 2));
}

int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// TAI - UTC from 1972 on, whole seconds from 00:00 UTC of each date: 10 s
// from 1 January 1972, one more from the day after each leap second of the
// library's list.
struct leap_entry {
  int32_t year;
  int32_t month;
  int32_t seconds;
};

// The TT2000 of 00:00:00 UTC of a leap table entry's date.
int64_t leap_start(const leap_entry& e) {
  const int64_t days = days_from_civil(e.year, e.month, 1) - unix_j2000;
  return (days * 86400 - 43200) * ns_per_s + e.seconds * ns_per_s + tt_minus_tai_ns;
}

struct leap_step {
  leap_entry from;
  int64_t start = 0;  // its TT2000
};

const std::vector<leap_step>& leap_table() {
  static const std::vector<leap_step> table = [] {
    std::vector<leap_step> t;
    t.push_back({{1972, 1, 10}, leap_start({1972, 1, 10})});
    for (const leap_second_day& l : leap_second_days) {
      const leap_entry e{l.month == 12 ? l.year + 1 : l.year, l.month == 12 ? 1 : l.month + 1,
                         t.back().from.seconds + 1};
      t.push_back({e, leap_start(e)});
    }
    return t;
  }();
  return table;
}

// CDF's offsets of 1960-1971: from each date, base + (MJD - ref) x drift.
struct drift_entry {
  int16_t year;
  int8_t month;
  double base;
  double ref;
  double drift;
};
constexpr std::array<drift_entry, 14> drift_table = {{
    {1960, 1, 1.4178180, 37300, 0.001296},
    {1961, 1, 1.4228180, 37300, 0.001296},
    {1961, 8, 1.3728180, 37300, 0.001296},
    {1962, 1, 1.8458580, 37665, 0.0011232},
    {1963, 11, 1.9458580, 37665, 0.0011232},
    {1964, 1, 3.2401300, 38761, 0.001296},
    {1964, 4, 3.3401300, 38761, 0.001296},
    {1964, 9, 3.4401300, 38761, 0.001296},
    {1965, 1, 3.5401300, 38761, 0.001296},
    {1965, 3, 3.6401300, 38761, 0.001296},
    {1965, 7, 3.7401300, 38761, 0.001296},
    {1965, 9, 3.8401300, 38761, 0.001296},
    {1966, 1, 4.3131700, 39126, 0.002592},
    {1968, 2, 4.2131700, 39126, 0.002592},
}};

// TAI - UTC in nanoseconds for the whole UTC day `days` (since 1970) before
// 1972, as CDF's library takes it: at the date's noon, truncated.
int64_t drift_offset(int64_t days) {
  const drift_entry* found = nullptr;
  for (const drift_entry& e : drift_table) {
    if (days >= days_from_civil(e.year, e.month, 1)) found = &e;
  }
  if (found == nullptr) return 0;
  const double mjd = static_cast<double>(days + 40587) + 0.5;
  return static_cast<int64_t>((found->base + (mjd - found->ref) * found->drift) * 1e9);
}

void set_time(int64_t days, int64_t second, int64_t nanos, utc_time& t) {
  civil_from_days(days, t);
  t.second = static_cast<int32_t>(second);
  t.nanos = static_cast<int32_t>(nanos);
  t.doy = relDay(t.day, t.month, t.year);
}

// UTC nanoseconds since 1970 of a TT2000 value with the offset `tai_utc`.
int64_t utc_ns(int64_t tt, int64_t tai_utc) {
  return tt - tai_utc - tt_minus_tai_ns + (unix_j2000 * 86400 + 43200) * ns_per_s;
}

bool before_1972(int64_t tt, utc_time& out) {
  int64_t days = floor_div(utc_ns(tt, 0), 86400 * ns_per_s);
  for (int i = 0; i < 3; ++i) days = floor_div(utc_ns(tt, drift_offset(days)), 86400 * ns_per_s);
  const int64_t ns = utc_ns(tt, drift_offset(days));
  const int64_t seconds = floor_div(ns + ns_per_s / 2, ns_per_s);  // to the nearest second
  set_time(floor_div(seconds, 86400), seconds - 86400 * floor_div(seconds, 86400), 0, out);
  return true;
}

bool in_years(const utc_time& t) {
  return t.year >= 1000 && t.year <= 9999;
}

}  // namespace

bool tt2000_utc(int64_t tt, utc_time& out) {
  // Beyond +-250 years of 2000 there are no observatory data (and the fill
  // and pad values lie there).
  constexpr int64_t reach = int64_t{250} * 366 * 86400 * ns_per_s;
  if (tt < -reach || tt > reach) return false;
  const std::vector<leap_step>& table = leap_table();
  if (tt < table.front().start) return before_1972(tt, out) && in_years(out);
  size_t i = 0;
  while (i + 1 < table.size() && table[i + 1].start <= tt) ++i;
  if (i + 1 < table.size() && tt >= table[i + 1].start - ns_per_s) {
    // Inside the leap second: 23:59:60 of the day before the next entry.
    const leap_entry& next = table[i + 1].from;
    set_time(days_from_civil(next.year, next.month, 1) - 1, 86400,
             tt - (table[i + 1].start - ns_per_s), out);
    return true;
  }
  const int64_t ns = utc_ns(tt, table[i].from.seconds * ns_per_s);
  const int64_t seconds = floor_div(ns, ns_per_s);
  const int64_t days = floor_div(seconds, 86400);
  set_time(days, seconds - days * 86400, ns - seconds * ns_per_s, out);
  return in_years(out);
}

bool epoch_utc(double millis, utc_time& out) {
  // 0000-01-01 to 10000-01-01 in milliseconds.
  if (!std::isfinite(millis) || millis < 0 || millis > 315569520000000.0) return false;
  const double whole = std::floor(millis);
  const int64_t ms = static_cast<int64_t>(whole);
  const int64_t days = floor_div(ms, 86400000);
  const int64_t in_day = ms - days * 86400000;
  set_time(days + days_from_civil(0, 1, 1), in_day / 1000,
           (in_day % 1000) * 1000000 + std::llround((millis - whole) * 1e6), out);
  return in_years(out);
}

sampling sampling_of_cdf_name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.find("_pt1s") != std::string::npos) return sampling::second;
  if (lower.find("_pt1m") != std::string::npos) return sampling::minute;
  if (lower.find("_pt1h") != std::string::npos) return sampling::hour;
  return sampling::unknown;
}

namespace {

// Thrown inside the reader only, caught where it hands back its words.
struct refusal {
  std::string text;
};

[[noreturn]] void refuse(std::string text) {
  throw refusal{std::move(text)};
}

std::string trimmed_text(std::string_view b) {
  while (!b.empty() && (b.back() == '\0' || b.back() == ' ')) b.remove_suffix(1);
  while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
  return std::string(b);
}

std::string two(int32_t n) {
  return std::to_string(100 + n).substr(1);
}

std::string clock_text(const utc_time& t) {
  std::string out = std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " +
                    two(t.second / 3600) + ":" + two(t.second / 60 % 60) + ":" +
                    (t.second == 86400 ? "60" : two(t.second % 60));
  if (t.nanos != 0) out.append(".").append(std::to_string(1000000000 + t.nanos).substr(1));
  return out;
}

// Seconds since 1970 (the leap second as the next day's first second).
int64_t seconds_of(const utc_time& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.second;
}

// An order of stamps in which 23:59:60 comes between 23:59:59 and 00:00:00.
int64_t order_of(const utc_time& t) {
  return days_from_civil(t.year, t.month, t.day) * 86401 + t.second;
}

bool on_grid(const utc_time& t, sampling step) {
  if (t.nanos != 0) return false;
  switch (step) {
    case sampling::second:
      return true;
    case sampling::minute:
      return t.second % 60 == 0 && t.second < 86400;
    case sampling::hour:
      return t.second % 3600 == 0 && t.second < 86400;
    case sampling::unknown:
      break;
  }
  return false;
}

// TT2000 stamps to UTC, the last day's start kept: the stamps of one UTC day
// (but a leap second) are then a subtraction away.
class stamp_day {
 public:
  bool convert(int64_t tt, utc_time& out) {
    if (tt >= start_ && tt < end_) {
      out = date_;
      const int64_t in_day = tt - start_;
      out.second = static_cast<int32_t>(in_day / ns_per_s);
      out.nanos = static_cast<int32_t>(in_day % ns_per_s);
      return true;
    }
    if (!tt2000_utc(tt, out)) return false;
    start_ = end_ = 0;
    if (out.second < 86400 && out.year >= 1972) {
      date_ = out;
      start_ = tt - (int64_t{out.second} * ns_per_s + out.nanos);
      end_ = start_ + 86400 * ns_per_s;
    }
    return true;
  }

 private:
  int64_t start_ = 0, end_ = 0;
  utc_time date_;
};

// What a series' samples are taken to hundredths by.
struct hundredths_bounds {
  double low, high;  // VALIDMIN, VALIDMAX
  double fill;       // FILLVAL, or NaN (equal to nothing)
  double scale;      // 100, or 6000 for degrees to hundredths of a minute
  bool angle;
  // Where a block is taken at once: within low .. high and within 1e10 (far
  // below 1e15 hundredths, the most taken), NaN when low or high is.
  double plain_low, plain_high;
};

// Samples taken at once: two doubles a vector (the x86-64 baseline's), a
// block of 8 tested as one.
using double_lanes = double __attribute__((vector_size(16)));
using int_lanes = int64_t __attribute__((vector_size(16)));
using uint_lanes = uint64_t __attribute__((vector_size(16)));
constexpr size_t lanes = sizeof(double_lanes) / sizeof(double);
constexpr size_t hundredths_block = 8;
// Samples tested at once for being quiet.
constexpr size_t quiet_block = 64;

double_lanes splat(double x) {
  return double_lanes{} + x;
}

// A block of samples (in the host's byte order) to hundredths, when every
// one is plain: within the plain bounds, not the fill value, and its
// product by the scale not a half. False, and `out` untouched, otherwise.
// The double product x of a sample rounds to the same whole number as the
// exact product unless x is itself a half: a half below 2^51 is a double,
// and one lying strictly between the two would be nearer the exact product
// than x is. Adding 1.5 x 2^52 rounds x to the nearest whole number (ties,
// the halves, to even: these are left to the exact way) into the low bits
// of the sum.
bool plain_hundredths(const hundredths_bounds& b, const char* in, int64_t* out) {
  int64_t block[hundredths_block];  // `in` may be `out`: written when all are plain
  const double_lanes magic = splat(6755399441055744.0), scale = splat(b.scale);
  const double_lanes low = splat(b.plain_low), high = splat(b.plain_high), fill = splat(b.fill);
  const double_lanes half = splat(0.5);
  const int_lanes magnitude = int_lanes{} + INT64_MAX;  // all bits but the sign
  int_lanes plain = int_lanes{} - 1;
  for (size_t k = 0; k < hundredths_block; k += lanes) {
    double_lanes v;
    std::memcpy(&v, in + 8 * k, sizeof v);
    const double_lanes x = v * scale;
    const double_lanes t = x + magic;
    const double_lanes part = x - (t - magic);  // exact: x less its nearest whole number
    const auto apart =
        reinterpret_cast<double_lanes>(reinterpret_cast<int_lanes>(part) & magnitude);
    // (NaN is neither above `low` nor below `high`; a NaN fill is unequal to all.)
    plain &= (v >= low) & (v <= high) & (v != fill) & (apart != half);
    // (Unsigned: a lane that is not plain may be anything.)
    const auto whole = reinterpret_cast<int_lanes>(reinterpret_cast<uint_lanes>(t) -
                                                   reinterpret_cast<uint_lanes>(magic));
    std::memcpy(block + k, &whole, sizeof whole);
  }
  int64_t all = -1;
  for (size_t k = 0; k < lanes; ++k) all &= plain[k];
  if (all == 0) return false;
  std::memcpy(out, block, sizeof block);
  return true;
}

// What one geomagnetic variable needs for its samples.
struct series_plan {
  const cdf_variable* data = nullptr;
  const cdf_variable* times = nullptr;
  bool angle = false;
  double fill = 0;
  bool has_fill = false;
  double low = -INFINITY, high = INFINITY;
};

class imagcdf_reading {
 public:
  imagcdf_reading(const std::string& name, imagcdf_sink& sink) : name_(name), sink_(sink) {}

  void read(cdf_source& source) {
    const std::string problem = cdf_.open(source);
    if (!problem.empty()) refuse(problem);
    header_.code = code();
    header_.elements = global_text("ElementsRecorded");
    if (header_.elements.empty()) refuse("no ElementsRecorded attribute: not an ImagCDF file");
    header_.publication_level = global_text("PublicationLevel");
    for (char c : header_.elements) add_series(c);
    if (header_.series.empty()) {
      refuse("ElementsRecorded (" + header_.elements +
             ") names no GeomagneticField variable of the elements X, Y, Z, F, H, D and I");
    }
    sink_.header(header_);
    std::vector<std::vector<size_t>> groups;  // by time variable, in order of first use
    for (size_t s = 0; s < plans_.size(); ++s) {
      auto same = [this, s](const std::vector<size_t>& g) {
        return plans_[g.front()].times == plans_[s].times;
      };
      auto it = std::find_if(groups.begin(), groups.end(), same);
      if (it == groups.end()) it = groups.insert(groups.end(), std::vector<size_t>());
      it->push_back(s);
    }
    std::vector<group_window> windows(groups.size());
    for (size_t k = 0; k < groups.size(); ++k) windows[k].members = groups[k];
    if (windows.size() > 1 && sink_.takes_groups_together()) return read_together(windows);
    for (group_window& g : windows) {
      if (!sink_.wants_more() || !read_group(g, 0)) return;
    }
  }

 private:
  std::string global_text(const char* attribute) const {
    const cdf_attribute* a = cdf_.attribute(attribute);
    if (a == nullptr || a->entries.empty()) return "";
    const cdf_value& v = a->entries.front();
    if (v.type != cdf_char && v.type != cdf_uchar) return "";
    return trimmed_text(v.bytes);
  }

  std::string code() const {
    std::string c = global_text("IagaCode");
    bool plain = c.size() == 3;
    for (char& ch : c) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      plain = plain && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'));
    }
    if (c.empty()) refuse("no IagaCode attribute");
    if (!plain) refuse("the IagaCode \"" + c + "\" is not three letters or digits");
    return c;
  }

  const cdf_value* variable_entry(const char* attribute, const cdf_variable& v) const {
    const cdf_attribute* a = cdf_.attribute(attribute);
    return a == nullptr ? nullptr : cdf_.entry(*a, v);
  }

  std::string variable_text(const char* attribute, const cdf_variable& v) const {
    const cdf_value* e = variable_entry(attribute, v);
    if (e == nullptr || (e->type != cdf_char && e->type != cdf_uchar)) return "";
    return trimmed_text(e->bytes);
  }

  bool variable_number(const char* attribute, const cdf_variable& v, double& out) const {
    const cdf_value* e = variable_entry(attribute, v);
    if (e == nullptr || e->count < 1 || (e->type != cdf_double && e->type != cdf_real8)) {
      return false;
    }
    out = cdf_.to_double(e->bytes.data());
    return true;
  }

  void add_series(char letter) {
    const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    const cdf_variable* data = cdf_.variable(std::string("GeomagneticField") + letter);
    if (element_index(upper) < 0 || data == nullptr || data->max_record < 0) {
      if (letter != ' ') header_.skipped += letter;
      return;
    }
    series_plan plan;
    plan.data = data;
    plan.angle = upper == 'D' || upper == 'I';
    check_data(*data, plan);
    plan.times = &time_variable(*data);
    plan.has_fill = variable_number("FILLVAL", *data, plan.fill);
    variable_number("VALIDMIN", *data, plan.low);
    variable_number("VALIDMAX", *data, plan.high);
    imagcdf_series s;
    s.element = upper;
    s.variable = data->name;
    s.times = plan.times->name;
    s.records = data->max_record + 1;
    s.step = step_of(plan);
    header_.series.push_back(s);
    plans_.push_back(plan);
  }

  void check_data(const cdf_variable& v, const series_plan& plan) const {
    if (!v.problem.empty()) refuse("the variable " + v.name + " is " + v.problem);
    if (v.type != cdf_double && v.type != cdf_real8) {
      refuse("the variable " + v.name + " is of data type " + std::to_string(v.type) +
             ", not CDF_DOUBLE");
    }
    if (v.dimensions != 0 || v.elements != 1) {
      refuse("the variable " + v.name + " has dimensions or more than one value per record");
    }
    if (plan.angle) {
      std::string units = variable_text("UNITS", v);
      for (char& c : units) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (!units.starts_with("deg")) {
        refuse("the UNITS of " + v.name + " are \"" + variable_text("UNITS", v) +
               "\", not degrees");
      }
    }
  }

  const cdf_variable& time_variable(const cdf_variable& data) const {
    std::string name = variable_text("DEPEND_0", data);
    if (name.empty()) name = "DataTimes";
    const cdf_variable* t = cdf_.variable(name);
    if (t == nullptr) refuse("the DEPEND_0 of " + data.name + ", " + name + ", is no variable");
    if (!t->problem.empty()) refuse("the variable " + t->name + " is " + t->problem);
    if ((t->type != cdf_tt2000 && t->type != cdf_epoch) || t->dimensions != 0 || t->elements != 1) {
      refuse("the time variable " + t->name + " is not of CDF_TIME_TT2000 or CDF_EPOCH values");
    }
    if (t->max_record != data.max_record) {
      refuse("the time variable " + t->name + " has " + std::to_string(t->max_record + 1) +
             " records, " + data.name + " " + std::to_string(data.max_record + 1));
    }
    return *t;
  }

  utc_time time_of(const series_plan& plan, const char* value, int64_t record) {
    utc_time t;
    const bool ok = plan.times->type == cdf_tt2000 ? day_.convert(cdf_.to_int64(value), t)
                                                   : epoch_utc(cdf_.to_double(value), t);
    if (!ok) {
      refuse(plan.times->name + " record " + std::to_string(record) +
             ": not a time stamp of the years 1000 to 9999 (a fill value?)");
    }
    return t;
  }

  sampling step_of(const series_plan& plan) {
    const int64_t records = plan.data->max_record + 1;
    if (records == 0) return sampling::unknown;
    std::string bytes;
    const std::string problem = cdf_.read(*plan.times, 0, std::min<int64_t>(2, records), bytes);
    if (!problem.empty()) refuse(problem);
    if (records == 1) {
      const sampling step = sampling_of_cdf_name(name_);
      if (step == sampling::unknown) {
        refuse(plan.data->name +
               " has one record only, and the file's name no cadence "
               "(_PT1S, _PT1M, _PT1H): the sampling interval cannot be told");
      }
      return step;
    }
    const utc_time a = time_of(plan, bytes.data(), 0), b = time_of(plan, bytes.data() + 8, 1);
    const int64_t apart = seconds_of(b) - seconds_of(a);
    if (a.nanos == 0 && b.nanos == 0 && apart == 1) return sampling::second;
    if (a.nanos == 0 && b.nanos == 0 && apart == 60) return sampling::minute;
    if (a.nanos == 0 && b.nanos == 0 && apart == 3600) return sampling::hour;
    refuse(plan.times->name + ": the first time stamps, " + clock_text(a) + " and " +
           clock_text(b) + ", are not one second, one minute or one hour apart");
  }

  // A window of samples of `plan` to hundredths: blocks of plain samples at
  // once, any block with a sample that is not plain (no value, too large, or
  // whose product lies on a half) sample by sample. `in` may be `out`.
  void to_hundredths(const series_plan& plan, const char* in, int64_t* out, size_t n) const {
    const hundredths_bounds b = bounds_of(plan);
    size_t i = 0;
    if (!cdf_.swapped()) {
      for (; i + hundredths_block <= n; i += hundredths_block) {
        if (!plain_hundredths(b, in + 8 * i, out + i)) {
          exact_hundredths(b, in + 8 * i, out + i, hundredths_block);
        }
      }
    }
    exact_hundredths(b, in + 8 * i, out + i, n - i);
  }

  static hundredths_bounds bounds_of(const series_plan& plan) {
    // (std::max and std::min keep a NaN bound.)
    return {plan.low,
            plan.high,
            plan.has_fill ? plan.fill : NAN,
            plan.angle ? 6000.0 : 100.0,
            plan.angle,
            std::max(plan.low, -1e10),
            std::min(plan.high, 1e10)};
  }

  // Samples one at a time, the bounds and scale held in registers (each
  // read before its place in `out`, which may be `in`, is written).
  void exact_hundredths(const hundredths_bounds& b, const char* in, int64_t* out, size_t n) const {
    const double low = b.low, high = b.high, scale = b.scale;
    const double fill = b.fill;  // NaN: equal to nothing
    for (size_t i = 0; i < n; ++i) {
      const double v = cdf_.to_double(in + 8 * i);
      const double x = v * scale;
      // (NaN is neither above `low` nor below `high`.)
      if (!(v >= low && v <= high) || v == fill || !(std::fabs(x) < 1e15)) {
        out[i] = imagcdf_no_value;
        continue;
      }
      // The double product lies within half an ulp (below 0.1 here) of the
      // exact one, so only near a half can the two round apart.
      const int64_t whole = static_cast<int64_t>(x);
      const double part = x - static_cast<double>(whole);  // exact
      if (std::fabs(std::fabs(part) - 0.5) > 1e-6) {
        out[i] = whole + (part > 0.5) - (part < -0.5);
        continue;
      }
      // Exact in long double: a double's 53 bits times 100 or 6000 (an odd
      // factor of 25 or 375) fit its 64.
      out[i] = std::llroundl(static_cast<long double>(v) * (b.angle ? 6000.0L : 100.0L));
    }
  }

  // What one group of series, sharing one time variable, holds of a window.
  struct group_window {
    std::vector<size_t> members;
    std::string time_bytes;
    std::vector<utc_time> times;
    std::vector<std::vector<int64_t>> values;
    std::vector<const int64_t*> columns;
    int64_t last_order = INT64_MIN;  // of the stamp before the window
  };

  int64_t records_of(const group_window& g) const { return header_.series[g.members[0]].records; }

  void read_times(group_window& g, int64_t first, size_t n) {
    const std::string problem =
        cdf_.read(*plans_[g.members[0]].times, first, static_cast<int64_t>(n), g.time_bytes);
    if (!problem.empty()) refuse(problem);
  }

  // The window's stamps (read by read_times) checked, and its samples.
  void load(group_window& g, int64_t first, size_t n) {
    const series_plan& plan = plans_[g.members[0]];
    g.times.resize(n);
    window_times(plan, header_.series[g.members[0]], g.time_bytes.data(), first, g.times.data(), n,
                 g.last_order);
    load_values(g, first, n);
  }

  // Each member's samples read into its column and taken to hundredths
  // there, each in the place of its double.
  void load_values(group_window& g, int64_t first, size_t n) {
    g.values.resize(g.members.size());
    g.columns.resize(g.members.size());
    for (size_t k = 0; k < g.members.size(); ++k) {
      const series_plan& member = plans_[g.members[k]];
      g.values[k].resize(n);
      int64_t* const column = g.values[k].data();
      const std::string p =
          cdf_.read(*member.data, first, static_cast<int64_t>(n), reinterpret_cast<char*>(column));
      if (!p.empty()) refuse(p);
      to_hundredths(member, reinterpret_cast<const char*>(column), column, n);
      g.columns[k] = column;
    }
  }

  // The series that share one time variable, window by window from record
  // `from` on: each window's stamps are read and checked once for all of
  // them. False when the sink wants no more.
  bool read_group(group_window& g, int64_t from) {
    for (int64_t first = from; first < records_of(g);) {
      const size_t n = window_at(first, records_of(g));
      read_times(g, first, n);
      load(g, first, n);
      sink_.group_samples(g.members, first, g.times.data(), g.columns, n);
      if (!sink_.wants_more()) return false;
      first += static_cast<int64_t>(n);
    }
    return true;
  }

  // A sample that the sink takes without a word: then it may come before
  // the samples of an earlier group without changing what is said.
  bool quiet(size_t s, int64_t v) const {
    const int64_t least = least_hundredths(plans_[s].angle);
    return v == imagcdf_no_value || v == not_observed_at || v == missing_at ||
           (v >= least && v < not_observed_at);
  }

  // Every sample of `v` of series `s` quiet: a block of samples from the
  // least to not_observed_at - 1 at one test (both differences from these
  // bounds not negative; unsigned arithmetic vectorises), others one by one.
  bool all_quiet(size_t s, const int64_t* v, size_t n) const {
    const auto least = static_cast<uint64_t>(least_hundredths(plans_[s].angle));  // below 0
    for (size_t i = 0; i < n; i += quiet_block) {
      const size_t stop = std::min(n, i + quiet_block);
      uint64_t signs = 0;
      for (size_t j = i; j < stop; ++j) {
        const auto x = static_cast<uint64_t>(v[j]);
        signs |= (x - least) | (uint64_t{not_observed_at - 1} - x);
      }
      if (signs >> 63 == 0) continue;
      for (size_t j = i; j < stop; ++j) {
        if (!quiet(s, v[j])) return false;
      }
    }
    return true;
  }

  // The window of every group but the first is one of stamps equal to the
  // first's byte for byte, and of quiet samples: handed as one row per record.
  bool joins(std::vector<group_window>& groups, int64_t first, size_t n) {
    for (size_t k = 1; k < groups.size(); ++k) {
      group_window& g = groups[k];
      read_times(g, first, n);
      if (g.time_bytes != groups[0].time_bytes) return false;
    }
    for (size_t k = 1; k < groups.size(); ++k) {
      group_window& g = groups[k];
      load_values(g, first, n);  // its stamps are the first group's, checked
      for (size_t m = 0; m < g.members.size(); ++m) {
        if (!all_quiet(g.members[m], g.values[m].data(), n)) return false;
      }
    }
    return true;
  }

  // The groups read side by side while their windows join, each window
  // handed once with every series of the file: one row per record instead
  // of one per group. From the first window that does not join on, the
  // groups one after the other as read_group reads them alone, so that the
  // sink hears the same words in the same order.
  void read_together(std::vector<group_window>& groups) {
    std::vector<size_t> members;
    for (const group_window& g : groups)
      members.insert(members.end(), g.members.begin(), g.members.end());
    std::vector<const int64_t*> columns(members.size());
    const int64_t records = records_of(groups[0]);
    bool same = true;
    for (const group_window& g : groups) same = same && records_of(g) == records;
    int64_t first = 0;
    for (size_t n = 0; same && first < records; first += static_cast<int64_t>(n)) {
      n = window_at(first, records);
      const int64_t before = groups[0].last_order;
      read_times(groups[0], first, n);
      load(groups[0], first, n);
      if (!joins(groups, first, n)) {
        groups[0].last_order = before;
        break;
      }
      size_t c = 0;
      for (const group_window& g : groups) {
        for (const int64_t* column : g.columns) columns[c++] = column;
      }
      sink_.group_samples(members, first, groups[0].times.data(), columns, n);
      if (!sink_.wants_more()) return;
    }
    // Equal stamps before `first`: the same last one for every group.
    const int64_t order = groups[0].last_order;
    for (group_window& g : groups) {
      g.last_order = order;
      if (!read_group(g, first)) return;
    }
  }

  // The stamps of one window, checked. A TT2000 stamp one step after the one
  // before, within the same UTC day, is that one's time a step later (the
  // leap seconds fall only at a day's end): it is on the grid and after it.
  void window_times(const series_plan& plan, const imagcdf_series& series, const char* bytes,
                    int64_t first, utc_time* times, size_t n, int64_t& last_order) {
    const int32_t step = series.step == sampling::second   ? 1
                         : series.step == sampling::minute ? 60
                                                           : 3600;
    const bool tt = plan.times->type == cdf_tt2000;
    for (size_t i = 0; i < n;) {
      const int64_t record = first + static_cast<int64_t>(i);
      const utc_time now = time_of(plan, bytes + 8 * i, record);
      check_stamp(plan, series, now, cdf_.to_int64(bytes + 8 * i), record, last_order);
      times[i++] = now;
      // Then the run of stamps one step after the one before, within the day:
      // none after its last stamp or its leap second, nor before 1972
      // (stamps rounded to the second of a drifting offset).
      const int32_t left = (86399 - now.second) / step;
      if (!tt || now.year < 1972 || left <= 0) continue;
      const size_t run = steps_after(bytes + 8 * i, std::min(n - i, static_cast<size_t>(left)),
                                     last_order, step * ns_per_s);
      utc_time t = now;
      for (size_t j = 0; j < run; ++j) {
        t.second += step;
        times[i + j] = t;
      }
      last_order += static_cast<int64_t>(run) * step * ns_per_s;
      i += run;
    }
  }

  // How many of the `most` TT2000 stamps at `bytes` are each one step after
  // the one before, the first one step after `last`.
  size_t steps_after(const char* bytes, size_t most, int64_t last, int64_t step_ns) const {
    size_t k = 0;
    for (int64_t next = last + step_ns; k < most && cdf_.to_int64(bytes + 8 * k) == next; ++k) {
      next += step_ns;
    }
    return k;
  }

  void check_stamp(const series_plan& plan, const imagcdf_series& series, const utc_time& t,
                   int64_t raw, int64_t record, int64_t& last_order) const {
    const auto where = [&] { return plan.times->name + " record " + std::to_string(record); };
    if (!on_grid(t, series.step)) {
      refuse(where() + ": the time stamp " + clock_text(t) + " is off the grid of " +
             std::string(sampling_name(series.step)) + " values");
    }
    // TT2000 counts every second, leap seconds too: its order is the stamps'.
    const int64_t order = plan.times->type == cdf_tt2000 ? raw : order_of(t);
    if (order <= last_order) {
      refuse(where() + ": the time stamp " + clock_text(t) + " is not after the one before");
    }
    last_order = order;
  }

  const std::string& name_;
  imagcdf_sink& sink_;
  stamp_day day_;
  cdf_file cdf_;
  imagcdf_header header_;
  std::vector<series_plan> plans_;
};

}  // namespace

size_t read_imagcdf(cdf_source& source, const std::string& name, imagcdf_sink& sink,
                    std::vector<diagnostic>& messages) {
  const auto reading = std::make_unique<imagcdf_reading>(name, sink);
  try {
    reading->read(source);
  } catch (const refusal& r) {
    messages.push_back({name, 0, severity::error, r.text});
    return 1;
  }
  return 0;
}

size_t read_imagcdf(std::string_view bytes, const std::string& name, imagcdf_sink& sink,
                    std::vector<diagnostic>& messages) {
  const std::unique_ptr<cdf_source> source = cdf_memory_source(bytes);
  return read_imagcdf(*source, name, sink, messages);
}

size_t read_imagcdf_file(const std::string& path, imagcdf_sink& sink,
                         std::vector<diagnostic>& messages) {
  std::string problem;
  const std::unique_ptr<cdf_source> source = cdf_file_source(path, problem);
  if (!source) {
    messages.push_back({path, 0, severity::error, problem});
    return 1;
  }
  return read_imagcdf(*source, path, sink, messages);
}

}  // namespace tovira
