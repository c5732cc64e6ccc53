#include "input/wdc.h"

#include <array>
#include <string_view>

#include "support/calendar.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/numbers.h"
#include "support/search.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {
// Record layout, as 0-based offsets and widths (wdc.h).
constexpr size_t station_at = wdc_station_at, station_width = wdc_station_width;
constexpr size_t year_at = wdc_year_at;
constexpr size_t month_at = wdc_month_at;
constexpr size_t element_at = wdc_element_at;
constexpr size_t day_at = wdc_day_at;
constexpr size_t century_at = wdc_century_at;
constexpr size_t base_at = wdc_base_at, base_width = wdc_base_width;
constexpr size_t hours_at = wdc_hours_at, hour_width = wdc_hour_width;

[[noreturn]] void reject(const std::string& name, const wdc_problem& problem) {
  print_out(wdc_fault_message(name, problem));
  quit(exit_failure);
}

// A date field of two characters: nearly always two digits or a blank and a
// digit, read here as str2int reads them; anything else is left to str2int.
int32_t two_char_field(std::string_view record, size_t at) {
  unsigned tens = static_cast<unsigned char>(record[at]) - '0';
  unsigned ones = static_cast<unsigned char>(record[at + 1]) - '0';
  if (ones <= 9 && (tens <= 9 || record[at] == ' ')) {
    return static_cast<int32_t>((tens <= 9 ? tens * 10 : 0) + ones);
  }
  return str2int(record.substr(at, 2));
}

// The year of a record: columns 15-16 then 4-5.
int32_t year_of(std::string_view record) {
  char year_text[4] = {record[century_at], record[century_at + 1], record[year_at],
                       record[year_at + 1]};
  int32_t year;
  if (read_plain_int(std::string_view(year_text, 4), year)) return year;
  return str2int(std::string_view(year_text, 4));
}

// A field that read_plain_int does not take: blank, or read by the number
// reader of its element, an integer reader or a decimal one.
hour_field_reading read_other_field(std::string_view field, bool angle) {
  hour_field_reading r;
  if (is_blank(field)) {
    r.blank = r.plain = true;
    return r;
  }
  if (angle) {
    r.number = str2flo(field);
    r.plain = is_whole_float(field);
  } else {
    r.number = static_cast<float>(str2int(field));
    r.plain = is_whole_int(field);
  }
  return r;
}

// Intensities count nT on a base of hundreds of nT; angles count tenths of
// minutes (1/600 degree) on a base of degrees. The missing test looks at the
// field itself, before the base is applied; a field of blanks is missing too.
// Nearly every field is plain ("  12", "-123"), read by read_plain_int in one
// pass before the general readers are asked.
float intensity_value(const char* f, int32_t base) {
  const std::string_view field(f, hour_width);
  int32_t n;
  if (!read_plain_int(field, n)) {
    hour_field_reading r = read_other_field(field, false);
    if (r.blank) return missing_value;
    // A field of four characters holds at most 9999 or -999: exact as a float.
    n = static_cast<int32_t>(r.number);
  }
  return n == 9999 ? missing_value : static_cast<float>(100 * base + n);
}

float angle_value(const char* f, int32_t base) {
  const std::string_view field(f, hour_width);
  float x;
  if (int32_t n; read_plain_int(field, n)) {
    x = static_cast<float>(n);
  } else {
    hour_field_reading r = read_other_field(field, true);
    if (r.blank) return missing_value;
    x = r.number;
  }
  return x == missing_value ? missing_value : x / 600.0f + static_cast<float>(base);
}

// Appends the 24 hours of a record whose hourly fields begin at `fields`.
void append_hours(const char* fields, int32_t base, bool angle, std::vector<float>& values) {
  size_t at = values.size();
  values.resize(at + hours_per_day);
  float* out = values.data() + at;
  if (angle) {
    for (int32_t h = 0; h < hours_per_day; ++h) out[h] = angle_value(fields + hour_width * h, base);
  } else {
    for (int32_t h = 0; h < hours_per_day; ++h)
      out[h] = intensity_value(fields + hour_width * h, base);
  }
}
}  // namespace

wdc_fault first_record_fault(const std::vector<std::string_view>& lines) {
  if (lines.size() < 2 || is_short_record(lines[0])) return wdc_fault::no_first_record;
  // The code becomes part of the report names.
  std::string_view code = lines[0].substr(station_at, station_width);
  if (code.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return wdc_fault::bad_station_code;
  }
  return wdc_fault::none;
}

size_t decoded_line_count(const std::vector<std::string_view>& lines) {
  return lines.empty() ? 0 : lines.size() - 1;
}

wdc_problem first_wdc_problem(const std::vector<std::string_view>& lines) {
  wdc_fault fault = first_record_fault(lines);
  if (fault != wdc_fault::none) return {fault, 0};
  for (size_t i = 0; i < decoded_line_count(lines); ++i) {
    if (is_short_record(lines[i])) return {wdc_fault::short_line, i + 1};
  }
  return {};
}

std::string wdc_fault_message(const std::string& name, const wdc_problem& problem) {
  std::string msg = "Not correct WDC file: " + name;
  if (problem.fault == wdc_fault::short_line) msg += ", line " + std::to_string(problem.line);
  return msg + " !\n";
}

wdc_fields record_fields(std::string_view record) {
  wdc_fields f;
  f.station = record.substr(station_at, station_width);
  f.year = year_of(record);
  f.month = two_char_field(record, month_at);
  f.element = record[element_at];
  f.day = two_char_field(record, day_at);
  if (!read_plain_int(record.substr(base_at, base_width), f.base)) {
    f.base = str2int(record.substr(base_at, base_width));
  }
  return f;
}

std::string_view hour_field(std::string_view record, int32_t hour) {
  return record.substr(hour_column(hour) - 1, hour_width);
}

hour_field_reading read_hour_field(std::string_view field, bool angle) {
  int32_t n;
  if (read_plain_int(field, n)) {
    hour_field_reading r;
    r.plain = true;
    r.number = static_cast<float>(n);
    return r;
  }
  return read_other_field(field, angle);
}

int32_t first_unplain_hour(std::string_view record, bool angle) {
  const char* fields = record.data() + hours_at;
  for (int32_t h = 0; h < hours_per_day; ++h) {
    const char* f = fields + hour_width * h;
    int32_t n;
    if (read_plain_int(std::string_view(f, hour_width), n)) continue;
    if (!read_other_field(std::string_view(f, hour_width), angle).plain) return h;
  }
  return -1;
}

wdc_identity check_wdc(const std::vector<std::string_view>& lines, const std::string& name) {
  wdc_fault fault = first_record_fault(lines);
  if (fault != wdc_fault::none) reject(name, {fault, 0});
  std::string_view first = lines[0];
  wdc_identity id;
  id.station_code = std::string(first.substr(station_at, station_width));
  id.file_year = year_of(first);
  return id;
}

year_series decode_wdc(const std::vector<std::string_view>& lines, const std::string& name,
                       int32_t file_year) {
  year_series series;
  size_t decoded = decoded_line_count(lines);

  // Each series is reserved at its final size, counted in a pass of its own,
  // instead of growing: decoding a year takes 3 to 7 % longer without it.
  std::array<size_t, element_count> records{};
  for (size_t i = 0; i < decoded; ++i) {
    if (lines[i].size() > element_at) {
      int s = element_index(lines[i][element_at]);
      if (s >= 0) ++records[s];
    }
  }
  for (size_t s = 0; s < series.size(); ++s) {
    series[s].values.reserve(records[s] * hours_per_day);
    series[s].days.reserve(records[s]);
  }

  for (size_t i = 0; i < decoded; ++i) {
    std::string_view record = lines[i];
    if (is_short_record(record)) reject(name, {wdc_fault::short_line, i + 1});
    int element = element_index(record[element_at]);
    if (element < 0) continue;
    wdc_fields f = record_fields(record);
    hourly_series& target = series[element];
    target.days.push_back(relDay(f.day, f.month, file_year));
    append_hours(record.data() + hours_at, f.base, is_angle(element), target.values);
  }
  for (hourly_series& s : series) fill_gaps(s);
  return series;
}

void fill_gaps(hourly_series& series) {
  std::vector<float>& v = series.values;
  std::vector<uint32_t>& marks = series.missing_hours;
  marks.assign((v.size() + hours_per_day - 1) / hours_per_day, 0);
  if (v.empty()) return;
  if (v[0] == missing_value) {
    marks[0] = 1;
    v[0] = v[dln(v)];
  }
  for (size_t j = 1; j < v.size(); ++j) {
    if (v[j] == missing_value) {
      marks[j / hours_per_day] |= 1u << (j % hours_per_day);
      v[j] = v[j - 1];
    }
  }
}

}  // namespace tovira
