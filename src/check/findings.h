// What tovira-check can find, in one table: each kind of finding with its
// code, its severity and what it reports. A check names a kind by its
// enumerator, so a misspelt kind does not compile, and the code and severity
// of a finding come from this table alone. A new kind is one enumerator, one
// row, one check, and its entry in the manual page's DIAGNOSTICS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "support/diagnostic.h"

namespace tovira {

// Errors first, then warnings; in the table's order.
enum class finding_kind : uint8_t {
  unreadable,
  unreadable_folder,
  no_first_record,
  station_code,
  short_line,
  qdd_unreadable,
  qdd_year,
  same_station_year,
  other_station,
  other_year,
  unknown_element,
  bad_month,
  bad_day,
  missing_days,
  repeated_day,
  filled_hours,
  filled_qd_days,
  no_data,
  last_line_record,
  bad_hour_field,
  qdd_bad_day,
  qdd_months,
  qdd_unused_row,
  other_format,
  step,
  spike,
  stuck,
  qday_shift,
  count_  // not a kind: the number of kinds, which the table's size must match
};

struct finding_kind_row {
  finding_kind kind;
  std::string_view code;  // short and stable: what scripts select findings by
  severity level;
  std::string_view about;  // what a finding of the kind reports, in a few words
};

// The manual page lists each kind with its `about` text (a test holds it to
// this table).
inline constexpr finding_kind_row finding_kinds[] = {
    {finding_kind::unreadable, "unreadable", severity::error,
     "a listed entry or a PATH that is not a regular, readable file"},
    {finding_kind::unreadable_folder, "unreadable-folder", severity::error,
     "a folder that cannot be listed, or a PATH that does not exist"},
    {finding_kind::no_first_record, "no-first-record", severity::error,
     "an empty file, a first line under 120 characters, or a file of one line"},
    {finding_kind::station_code, "station-code", severity::error,
     "a \"/\" or NUL byte in the station code"},
    {finding_kind::short_line, "short-line", severity::error,
     "a record line (any but the last) under 120 characters"},
    {finding_kind::qdd_unreadable, "qdd-unreadable", severity::error,
     "the QDD file cannot be read"},
    {finding_kind::qdd_year, "qdd-year", severity::error,
     "the QDD file lacks the twelve valid rows of the file's year"},
    {finding_kind::same_station_year, "same-station-year", severity::warning,
     "a second file of one station code and year"},
    {finding_kind::other_station, "other-station", severity::warning,
     "a record of another station than the first record's"},
    {finding_kind::other_year, "other-year", severity::warning,
     "a record of another year than the first record's"},
    {finding_kind::unknown_element, "unknown-element", severity::warning,
     "an element letter outside X, Y, Z, F, H, D, I"},
    {finding_kind::bad_month, "bad-month", severity::warning, "a month field out of range"},
    {finding_kind::bad_day, "bad-day", severity::warning, "a day field out of its month's range"},
    {finding_kind::missing_days, "missing-days", severity::warning,
     "the days absent from an element's series"},
    {finding_kind::repeated_day, "repeated-day", severity::warning,
     "a second record of an element for one day"},
    {finding_kind::filled_hours, "filled-hours", severity::warning,
     "the missing hours of an element and month that the gap filling fills"},
    {finding_kind::filled_qd_days, "filled-qd-days", severity::warning,
     "the Q-days and D-days of an element and month with filled hours"},
    {finding_kind::no_data, "no-data", severity::warning, "an element whose records hold no value"},
    {finding_kind::last_line_record, "last-line-record", severity::warning,
     "a full record without a line end as the last line"},
    {finding_kind::bad_hour_field, "bad-hour-field", severity::warning,
     "an hourly field that is neither blank nor one number filling it"},
    {finding_kind::qdd_bad_day, "qdd-bad-day", severity::warning,
     "a QDD row, of a year no checked file has, with a day its month lacks"},
    {finding_kind::qdd_months, "qdd-months", severity::warning,
     "QDD rows of a year no checked file has that are not January to December in order"},
    {finding_kind::qdd_unused_row, "qdd-unused-row", severity::warning,
     "a QDD row that the months of its year never use"},
    {finding_kind::other_format, "other-format", severity::warning,
     "an IAGA-2002, IAF, ImagCDF or gzip file where WDC records were expected, or such files "
     "in a folder, which tovira-wdc converts"},
    {finding_kind::step, "step", severity::warning,
     "a change of an element's level that persists for days, at its hour, with its size"},
    {finding_kind::spike, "spike", severity::warning,
     "one or two hours of an element far from both neighbours, which agree"},
    {finding_kind::stuck, "stuck", severity::warning,
     "a run of equal hourly values of an element that its own variation makes unlikely"},
    {finding_kind::qday_shift, "qday-shift", severity::warning,
     "a Q-day whose leaving out moves its month's quiet level, or that holds a step, spike or "
     "stuck run"},
};

namespace detail {
// Row k describes kind k, so that a kind finds its row by its value.
constexpr bool kinds_in_order() {
  for (size_t k = 0; k < std::size(finding_kinds); ++k) {
    if (static_cast<size_t>(finding_kinds[k].kind) != k) return false;
  }
  return true;
}
}  // namespace detail

static_assert(std::size(finding_kinds) == static_cast<size_t>(finding_kind::count_),
              "every finding kind needs its row in finding_kinds");
static_assert(detail::kinds_in_order(), "finding_kinds must follow the enum's order");

constexpr const finding_kind_row& kind_row(finding_kind kind) {
  return finding_kinds[static_cast<size_t>(kind)];
}

// A message of the check: its file, line, severity and text (raw bytes of
// the input included; each writer escapes them), and its kind.
struct finding : diagnostic {
  finding_kind kind = finding_kind::unreadable;
};

// The finding of `kind`, with the kind's severity.
finding make_finding(std::string file, size_t line, finding_kind kind, std::string text);

}  // namespace tovira
