/*
 * Judges the lines of one WDC file against its first record, whose station and year hold for the
 * whole file, and adds what it finds to a file_findings. check_records feeds the decoded lines in
 * order to a record_checker, which merges neighbouring lines with the same finding and also notes
 * where each element's records are. check_series later uses that scan to trace a value back to its
 * line. Lines are counted from 1, and 0 means the file as a whole.
 */
#include "check/record_checks.h"

#include <cstdint>

#include "analysis/reports.h"
#include "check/words.h"
#include "support/calendar.h"
#include "support/text.h"

namespace tovira {

namespace {

// The view points into `f` itself, so `f` must outlive it.
std::string_view letter_of(const wdc_fields& f) {
  return std::string_view(&f.element, 1);
}

// A run of short lines (a file of another layout is all short lines) is one
// finding naming them all.
void report_short_line(size_t line, std::string_view text, line_run& run) {
  // The key is empty, so short lines of different lengths can share a run; the length in the
  // message is that of one line.
  run.add(line, "", [&] {
    return text.empty() ? "empty line among the records: a record needs 120 characters"
                        : "line has " + number(text.size()) + " characters: a record needs 120";
  });
}

// The checks of one decoded line each, over the lines of a file in order.
// Each kind of finding has a run of its own, so that consecutive lines with
// the same finding give one.
class record_checker {
 public:
  // `head` is kept by reference and must outlive the checker.
  record_checker(file_findings& out, const wdc_fields& head)
      : head_(head),
        days_in_year_(year_length(head.year)),
        short_(out, finding_kind::short_line, "short lines"),
        station_(out, finding_kind::other_station),
        year_(out, finding_kind::other_year),
        unknown_(out, finding_kind::unknown_element),
        month_(out, finding_kind::bad_month),
        day_(out, finding_kind::bad_day),
        repeated_(out, finding_kind::repeated_day, "repeated records"),
        fields_(out, finding_kind::bad_hour_field, "records with such fields") {}

  // The order matters: a short line lacks the columns record_fields reads, and an unknown letter
  // has no slot in the scan, so both end here. A foreign station or year does not end the checks,
  // since such a record is still read as one of this file.
  void check(size_t line, std::string_view text) {
    if (is_short_record(text)) {
      report_short_line(line, text, short_);
      ++scan_.short_lines;
      return;
    }
    const wdc_fields f = record_fields(text);
    const int element = element_index(f.element);
    if (element < 0) {
      unknown_element(line, f);
      return;
    }
    other_station(line, f);
    other_year(line, f);
    // The day is counted in the first record's year, not the record's own, because that is the
    // year it is read as.
    const int32_t day = relDay(f.day, f.month, head_.year);
    bad_date(line, f, day);
    repeated_day(line, static_cast<size_t>(element), day);
    bad_hour_fields(line, text, is_angle(static_cast<size_t>(element)));
  }

  // Hands on the open runs, in an order that findings of one line keep, and
  // gives what the other checks need.
  record_scan finish() {
    // A run that is still open has added nothing to the findings yet, so without this flush the
    // last run of each kind would be missing.
    for (line_run* run :
         {&fields_, &repeated_, &day_, &month_, &unknown_, &year_, &station_, &short_}) {
      run->flush();
    }
    // The scan is moved out, so the checker is of no use afterwards.
    return std::move(scan_);
  }

 private:
  void unknown_element(size_t line, const wdc_fields& f) {
    unknown_.add(line, letter_of(f), [&] {
      return "element letter " + quoted(letter_of(f)) +
             " is none of X, Y, Z, F, H, D, I (either case): the record is skipped";
    });
  }

  void other_station(size_t line, const wdc_fields& f) {
    if (f.station == head_.station) return;
    // The foreign station is the key, so a change from one foreign station to another begins a new
    // finding.
    station_.add(line, f.station, [&] {
      return "record of station " + quoted(f.station) + " in a file of " + quoted(head_.station) +
             ": read as a record of " + quoted(head_.station);
    });
  }

  void other_year(size_t line, const wdc_fields& f) {
    if (f.year == head_.year) return;
    year_.add(line, number(f.year), [&] {
      return "record of year " + number(f.year) + " in a file of " + number(head_.year) +
             ": read as a record of " + number(head_.year);
    });
  }

  // A month or day out of range; the record counts as day `day` of the year.
  void bad_date(size_t line, const wdc_fields& f, int32_t day) {
    if (!is_month(f.month)) {
      // The whole message serves as the key: neighbouring records merge only if both the bad month
      // and the day they count as agree.
      std::string m = "month " + number(f.month) + " is no month: the record counts as day " +
                      number(day) + " of the year";
      month_.add(line, m, [&] { return m; });
    } else if (f.day < 1 || f.day > month_length(f.month, head_.year)) {
      // Reached only with a valid month, which month_length needs. The counted day may still lie
      // outside the year, and then it is given as a number instead of a date.
      std::string m = "day " + number(f.day) + " is no day of " +
                      month_of_year(f.month - 1, head_.year) + ": the record counts as " +
                      (day >= 1 && day <= days_in_year_ ? date_of_day(day, head_.year)
                                                        : "day " + number(day) + " of the year");
      day_.add(line, m, [&] { return m; });
    }
  }

  void repeated_day(size_t line, size_t element, int32_t day) {
    element_records& r = scan_.records[element];
    // Noted before the range check, so that even a record outside the year has its entry.
    // check_series finds lines by record number: value 50 of a series belongs to record 50 / 24 =
    // 2, and a skipped entry would shift all later ones.
    r.lines.push_back(line);
    if (day < 1 || day > days_in_year_) return;
    // Days run from 1 to at most 366, so entry 0 of the 367 stays unused. The entry keeps the
    // first line, and a third record of a day is also compared with that one.
    size_t& seen = r.first_of_day[static_cast<size_t>(day)];
    if (seen == 0) {
      seen = line;
      return;
    }
    const std::string_view letter = components[element];
    repeated_.add(line, letter, [&] {
      return "element " + std::string(letter) + ": another record for " +
             date_of_day(day, head_.year) + " (the first is on line " + number(seen) + ")";
    });
  }

  void bad_hour_fields(size_t line, std::string_view text, bool angle) {
    const int32_t first_bad = first_unplain_hour(text, angle);
    if (first_bad < 0) return;
    // Counts the first bad field and those after it. With bad fields at indexes 3, 7 and 8 the
    // message describes hour 4 and adds "and 2 more fields".
    int32_t bad = 1;
    for (int32_t h = first_bad + 1; h < hours_per_day; ++h) {
      bad += !read_hour_field(hour_field(text, h), angle).plain;
    }
    fields_.add(line, "", [&] {
      const std::string_view field = hour_field(text, first_bad);
      const size_t column = hour_column(first_bad);
      std::string m = "hour " + number(first_bad + 1) + " (columns " + number(column) + "-" +
                      number(column + wdc_hour_width - 1) + ") " + quoted(field) + " is not " +
                      (angle ? "a number" : "an integer") + ": read as " +
                      number(read_hour_field(field, angle).number);
      if (bad > 1) m += ", and " + number(bad - 1) + " more fields of the record";
      return m;
    });
  }

  const wdc_fields& head_;
  const int32_t days_in_year_;
  record_scan scan_;
  line_run short_, station_, year_, unknown_, month_, day_, repeated_, fields_;
};

}  // namespace

// `lines` must hold at least one entry, as lines[0] is read unchecked. The last case is not tested
// for: it is what remains once the first line is neither empty nor short.
void check_without_first_record(const std::vector<std::string_view>& lines, file_findings& out) {
  if (lines.size() == 1 && lines[0].empty()) {
    out.add(0, finding_kind::no_first_record, "empty file: no first record");
  } else if (is_short_record(lines[0])) {
    out.add(1, finding_kind::no_first_record,
            lines[0].empty() ? "first line is empty: a first record needs 120 characters"
                             : "first line has " + number(lines[0].size()) +
                                   " characters: a first record needs 120");
  } else {
    out.add(1, finding_kind::no_first_record,
            "no line end after the first record: a file of one line holds no record that is "
            "read");
  }
  line_run short_lines(out, finding_kind::short_line, "short lines");
  // Starts at the second line, because the first already has its finding above.
  for (size_t i = 1; i < decoded_line_count(lines); ++i) {
    if (is_short_record(lines[i])) report_short_line(i + 1, lines[i], short_lines);
  }
}

void check_station_code(const wdc_fields& head, file_findings& out) {
  // Expects a caller that has found one of the two characters: without a "/" the NUL byte is
  // reported untested. With both, the "/" is named.
  const bool slash = head.station.find('/') != std::string_view::npos;
  out.add(1, finding_kind::station_code,
          "station code " + quoted(head.station) + " holds " + (slash ? "a \"/\"" : "a NUL byte") +
              ": it would be part of the report names");
}

record_scan check_records(const std::vector<std::string_view>& lines, const wdc_fields& head,
                          file_findings& out) {
  record_checker checker(out, head);
  for (size_t i = 0; i < decoded_line_count(lines); ++i) checker.check(i + 1, lines[i]);
  return checker.finish();
}

void check_last_line(const std::vector<std::string_view>& lines, file_findings& out) {
  // After a final line end the last entry is empty, thus short, and gives no finding. With no
  // decoded line there is no first record, which check_without_first_record reports.
  if (decoded_line_count(lines) == 0 || is_short_record(lines.back())) return;
  const wdc_fields f = record_fields(lines.back());
  out.add(lines.size(), finding_kind::last_line_record,
          "the last line is a record without a line end (element " + quoted(letter_of(f)) +
              ", month " + number(f.month) + ", day " + number(f.day) + "): it is never read");
}

void check_same_station_year(archive_check& run, const std::string& file, const wdc_fields& head,
                             file_findings& out) {
  const std::string report = summary_report_name("", std::string(head.station), head.year);
  // The summary report's name is the key, so files clash exactly when their summary names do.
  // try_emplace leaves an existing owner in place, so a third file also names the first one.
  auto [owner, first_time] = run.report_owner.try_emplace(report, file);
  if (first_time) return;
  out.add(1, finding_kind::same_station_year,
          "station " + quoted(head.station) + " and year " + number(head.year) + ", as in " +
              owner->second + ": its reports replace that file's (" + report +
              " and its daily report)");
}

}  // namespace tovira
