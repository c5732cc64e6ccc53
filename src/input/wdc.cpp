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
// Record layout, as 0-based offsets and widths.
constexpr size_t station_at = 0, station_width = 3;
constexpr size_t year_at = 3;
constexpr size_t month_at = 5;
constexpr size_t element_at = 7;
constexpr size_t day_at = 8;
constexpr size_t century_at = 14;
constexpr size_t base_at = 16, base_width = 4;
constexpr size_t hours_at = 20, hour_width = 4;

[[noreturn]] void reject(const std::string& name, const char* detail) {
  print_out("Not correct WDC file: " + name + detail + " !\n");
  quit(exit_failure);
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
    if (is_blank(field)) return missing_value;
    n = str2int(field);
  }
  return n == 9999 ? missing_value : static_cast<float>(100 * base + n);
}

float angle_value(const char* f, int32_t base) {
  const std::string_view field(f, hour_width);
  float x;
  if (int32_t n; read_plain_int(field, n)) {
    x = static_cast<float>(n);
  } else {
    if (is_blank(field)) return missing_value;
    x = str2flo(field);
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

wdc_identity check_wdc(const std::vector<std::string>& lines, const std::string& name) {
  if (lines.size() < 2 || lines[0].size() < wdc_record_length) reject(name, "");
  const std::string& first = lines[0];
  wdc_identity id;
  id.station_code = first.substr(station_at, station_width);
  if (id.station_code.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    reject(name, "");
  }
  char year_text[4] = {first[century_at], first[century_at + 1], first[year_at],
                       first[year_at + 1]};
  id.file_year = str2int(std::string_view(year_text, 4));
  return id;
}

year_series decode_wdc(const std::vector<std::string>& lines, const std::string& name,
                       int32_t file_year) {
  year_series series;
  size_t decoded = lines.empty() ? 0 : lines.size() - 1;  // the last entry is never decoded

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
    series[s].days.reserve(records[s] * hours_per_day);
  }

  for (size_t i = 0; i < decoded; ++i) {
    std::string_view record = lines[i];
    if (record.size() < wdc_record_length) {
      reject(name, (", line " + std::to_string(i + 1)).c_str());
    }
    int element = element_index(record[element_at]);
    if (element < 0) continue;
    int32_t month = str2int(record.substr(month_at, 2));
    int32_t day = str2int(record.substr(day_at, 2));
    int32_t base = str2int(record.substr(base_at, base_width));
    hourly_series& target = series[element];
    target.days.insert(target.days.end(), hours_per_day, relDay(day, month, file_year));
    append_hours(record.data() + hours_at, base, is_angle(element), target.values);
  }
  for (hourly_series& s : series) fill_gaps(s);
  return series;
}

void fill_gaps(hourly_series& series) {
  std::vector<float>& v = series.values;
  if (v.empty()) return;
  if (v[0] == missing_value) v[0] = v[dln(v)];
  for (size_t j = 1; j < v.size(); ++j) {
    if (v[j] == missing_value) v[j] = v[j - 1];
  }
}

}  // namespace tovira
