#include "check/series_checks.h"

#include <array>
#include <bit>
#include <optional>
#include <string>

#include "analysis/month_stats.h"
#include "analysis/quality.h"
#include "check/words.h"
#include "input/qdd.h"
#include "input/wdc.h"
#include "support/calendar.h"
#include "support/text.h"

namespace tovira {

namespace {

// What the checks of one element's series share.
struct series_view {
  const hourly_series& series;
  const day_starts index;
  const std::string element;              // "element X"
  size_t component = 0;                   // its index in `components`
  const std::vector<uint8_t>& elsewhere;  // hours restless in the file's other elements
  int32_t year = 0;
  int32_t days = 0;                    // of the year
  const field_check* field = nullptr;  // F - |B| for its steps, if the file has it
};

void check_missing_days(const series_view& s, file_findings& out) {
  std::string absent;
  int32_t absent_count = 0;
  for (int32_t d = 1; d <= s.days; ++d) {
    if (s.index.first[static_cast<size_t>(d)] >= 0) continue;
    int32_t last = d;
    while (last < s.days && s.index.first[static_cast<size_t>(last + 1)] < 0) ++last;
    absent += (absent.empty() ? "" : ", ") + day_range(d, last, s.year);
    absent_count += last - d + 1;
    d = last;
  }
  if (absent_count == 0) return;
  out.add(0, finding_kind::missing_days,
          s.element + ": no record for " + number(absent_count) +
              (absent_count == 1 ? " day: " : " days: ") + absent);
}

// Per month (1 to 12) of a series, its filled hours and the line of the
// first record with one.
struct filled_months {
  std::array<size_t, 13> hours{}, first_line{};
};

filled_months count_filled(const series_view& s, const element_records& records,
                           const std::array<int32_t, 367>& month_of) {
  filled_months f;
  // The marks of a record's 24 hours share one entry, and its day.
  for (size_t k = 0; k < s.series.missing_hours.size(); ++k) {
    const uint32_t marks = s.series.missing_hours[k];
    const int32_t day = s.series.days[k];
    if (marks == 0 || day < 1 || day > s.days) continue;
    const auto m = static_cast<size_t>(month_of[static_cast<size_t>(day)]);
    if (f.hours[m] == 0) f.first_line[m] = records.lines[k];
    f.hours[m] += static_cast<size_t>(std::popcount(marks));
  }
  return f;
}

void check_filled_hours(const series_view& s, const filled_months& f, int32_t month,
                        file_findings& out) {
  const size_t n = f.hours[static_cast<size_t>(month)];
  if (n == 0) return;
  out.add(0, finding_kind::filled_hours,
          s.element + ", month " + std::string(month_label(month)) + ": " + number(n) +
              (n == 1 ? " hour" : " hours") + " missing and filled (first on line " +
              number(f.first_line[static_cast<size_t>(month)]) + ")");
}

// The days of tovira's "filled hours on Q-days or D-days" warning.
void check_filled_qd_days(const series_view& s, const year_qd_days& qd_days, int32_t month,
                          file_findings& out) {
  const filled_days days =
      filled_qd_days(s.series, s.index, s.year, month, qd_days[static_cast<size_t>(month - 1)]);
  if (days.count == 0) return;
  std::string listed;
  for (int32_t k = 0; k < days.count; ++k) {
    listed += ' ';
    listed += number(days.day[static_cast<size_t>(k)]);
  }
  out.add(0, finding_kind::filled_qd_days,
          s.element + ", month " + std::string(month_label(month)) +
              ": filled hours on Q-days or D-days:" + listed);
}

// The line of the record that carries value `at` of the series.
size_t line_of(const element_records& records, int32_t at) {
  const auto k = static_cast<size_t>(at / hours_per_day);
  return k < records.lines.size() ? records.lines[k] : 0;
}

// Steps, spikes and stuck runs, each at the record where it starts, and the
// Q-days that move their month's quiet level or hold one of them.
void check_data(const archive_check& run, const series_view& s, const element_records& records,
                const std::optional<year_qd_days>& qd_days, file_findings& out) {
  const std::vector<int32_t> units = unit_values(s.series, s.component);
  const std::vector<quality_fault> faults =
      find_faults(s.series, units, run.judge, s.elsewhere, s.field);
  for (const quality_fault& f : faults) {
    const finding_kind kind = f.kind == fault_kind::step    ? finding_kind::step
                              : f.kind == fault_kind::spike ? finding_kind::spike
                                                            : finding_kind::stuck;
    out.add(line_of(records, f.at), kind,
            s.element + ": " + fault_text(f, s.series, s.component, s.year));
  }
  if (!qd_days) return;
  for (const qday_shift& q : find_qday_shifts(s.series, units, s.year, *qd_days, faults)) {
    if (!qday_worth_telling(q, run.judge)) continue;
    out.add(line_of(records, q.at), finding_kind::qday_shift,
            s.element + ": " + qday_text(q, faults, run.judge, s.component));
  }
}

void check_element(const archive_check& run, const series_view& s, const element_records& records,
                   const std::optional<year_qd_days>& qd_days,
                   const std::array<int32_t, 367>& month_of, file_findings& out) {
  check_missing_days(s, out);
  if (!holds_data(s.series)) {
    out.add(0, finding_kind::no_data,
            s.element +
                ": every hour is missing (9999 or blank): its averages are the missing "
                "marker and its deviations zero");
    return;
  }
  const filled_months filled = count_filled(s, records, month_of);
  for (int32_t month = 1; month <= 12; ++month) {
    check_filled_hours(s, filled, month, out);
    if (qd_days) check_filled_qd_days(s, *qd_days, month, out);
  }
  if (run.judge_data) check_data(run, s, records, qd_days, out);
}

// The lines decode_wdc would decode once the short ones are removed, and the
// last line, which it never decodes.
std::vector<std::string_view> without_short_lines(const std::vector<std::string_view>& lines,
                                                  size_t short_lines) {
  std::vector<std::string_view> kept;
  kept.reserve(lines.size() - short_lines);
  for (size_t i = 0; i < decoded_line_count(lines); ++i) {
    if (!is_short_record(lines[i])) kept.push_back(lines[i]);
  }
  kept.push_back(lines.back());
  return kept;
}

}  // namespace

void check_series(const archive_check& run, const std::vector<std::string_view>& lines,
                  int32_t file_year, const record_scan& scan, file_findings& out) {
  const year_series series =
      scan.short_lines == 0
          ? decode_wdc(lines, "", file_year)
          : decode_wdc(without_short_lines(lines, scan.short_lines), "", file_year);
  std::optional<year_qd_days> qd_days;
  if (run.with_qdd && qdd_year_fault(run.table, file_year) < 0) {
    qd_days = qdd_year_days(run.table, file_year);
  }
  const int32_t days_in_year = year_length(file_year);
  std::array<int32_t, 367> month_of{};
  for (int32_t d = 1; d <= days_in_year; ++d)
    month_of[static_cast<size_t>(d)] = month_of_day(d, file_year);
  // The hours each element is restless at, which keep the others' spikes
  // apart from disturbances of the field.
  std::array<std::vector<uint8_t>, element_count> restless;
  std::array<std::vector<int32_t>, element_count> units;
  for (size_t e = 0; run.judge_data && e < series.size(); ++e) {
    if (series[e].values.empty() || !holds_data(series[e])) continue;
    units[e] = unit_values(series[e], e);
    restless[e] = restless_hours(series[e], units[e], run.judge);
  }
  for (size_t e = 0; e < series.size(); ++e) {
    if (series[e].values.empty()) continue;
    const std::vector<uint8_t> elsewhere =
        run.judge_data ? restless_elsewhere(restless, e) : std::vector<uint8_t>{};
    const field_check field = total_field_check(series, units, e);
    const series_view s{series[e],
                        index_days(series[e].days),
                        "element " + std::string(components[e]),
                        e,
                        elsewhere,
                        file_year,
                        days_in_year,
                        &field};
    check_element(run, s, scan.records[e], qd_days, month_of, out);
  }
}

}  // namespace tovira
