/*
 * Finds what would stop or distort a run over WDC files, and words each finding as text or JSON. A
 * QDD file, if there is one, has to be loaded first, because check_lines tests each file's year
 * against that table. A path then goes through check_path, check_file and check_wdc_text to
 * check_lines, which walks the raw records and hands them to check_series for the tests on decoded
 * values. Findings gather in a file_findings, which sorts them, counts them and passes them to the
 * sink. The archive_check carries the years and report names seen from file to file, so
 * finish_check belongs after the last file and check_summary after that.
 */
#include "analysis/archive_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "analysis/month_stats.h"
#include "analysis/reports.h"
#include "input/files.h"
#include "input/wdc.h"
#include "support/calendar.h"
#include "support/text.h"
#include "support/vocabulary.h"

namespace tovira {

// file_findings::add takes the level of a finding from this table, and a code that is not listed
// would go out as a warning. The size is part of the type here and in the header, so a new code
// means changing both; a count set too high would leave entries with an empty code and level
// error.
const std::array<finding_code, 23> finding_codes = {{
    {"unreadable", severity::error},         {"unreadable-folder", severity::error},
    {"no-first-record", severity::error},    {"station-code", severity::error},
    {"short-line", severity::error},         {"qdd-unreadable", severity::error},
    {"qdd-year", severity::error},           {"same-station-year", severity::warning},
    {"other-station", severity::warning},    {"other-year", severity::warning},
    {"unknown-element", severity::warning},  {"bad-month", severity::warning},
    {"bad-day", severity::warning},          {"missing-days", severity::warning},
    {"repeated-day", severity::warning},     {"filled-hours", severity::warning},
    {"filled-qd-days", severity::warning},   {"no-data", severity::warning},
    {"last-line-record", severity::warning}, {"bad-hour-field", severity::warning},
    {"qdd-bad-day", severity::warning},      {"qdd-months", severity::warning},
    {"qdd-unused-row", severity::warning},
}};

namespace {

// --- texts --------------------------------------------------------------------

// Bytes of the input as they may stand in a message: printable ASCII as it
// is, anything else as \xNN.
std::string shown(std::string_view bytes) {
  std::string out;
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes from 0x80 up; a
  // negative char would index outside the hex digits.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      // A backslash is doubled so that an escape cannot be confused with input that already reads
      // like one: byte 0x0a gives \x0a, while the four characters \x0a give \\x0a.
      out += static_cast<char>(c);
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string quoted(std::string_view bytes) {
  return "\"" + shown(bytes) + "\"";
}

std::string number(size_t n) {
  return std::to_string(n);
}

std::string number(int32_t n) {
  return std::to_string(n);
}

std::string number(float x) {
  char text[32];
  // Without a precision, to_chars writes the shortest digits that read back as the same float, so
  // 0.1f shows as 0.1 and not with the digits of its binary value.
  auto [end, ec] = std::to_chars(text, text + sizeof text, x);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string month_name(int32_t month) {
  // There is no range check: 0 would wrap to a huge index. Callers test a month from a file with
  // is_month first or pass one that is known to be 1 to 12.
  return std::string(months[static_cast<size_t>(month - 1)]);
}

// "FEB 2001": month 0 to 11.
std::string month_of_year(int32_t month_index, int32_t year) {
  return month_name(month_index + 1) + " " + number(year);
}

// --- calendar views of the days of a year ---------------------------------------

// At most 366, whatever the year's digits.
int32_t year_length(int32_t year) {
  // The day number of 31 December is the length of the year. The clamp keeps days usable as
  // indexes of the 367-entry arrays below, and a result of 0 makes the loops over the days empty.
  return std::clamp(relDay(31, 12, year), 0, 366);
}

bool is_month(int32_t month) {
  return month >= 1 && month <= 12;
}

// The month (1 to 12) that day `day` (1 to year_length) of `year` falls in.
int32_t month_of_day(int32_t day, int32_t year) {
  // Walks back from December to the first month that does not begin after the day. In 2001, day 60
  // passes over the later months and stops at March, whose first day is 60.
  int32_t m = 12;
  while (m > 1 && relDay(1, m, year) > day) --m;
  return m;
}

// "MAR 22": day `day` (1 to year_length) of `year`.
std::string date_of_day(int32_t day, int32_t year) {
  int32_t m = month_of_day(day, year);
  // Day 81 of 2001 lies in March, which begins on day 60, so it is 81 - 60 + 1 = 22, "MAR 22".
  return month_name(m) + " " + number(day - relDay(1, m, year) + 1);
}

// "MAR 22-25" or "JAN 30-FEB 2".
std::string day_range(int32_t first, int32_t last, int32_t year) {
  std::string text = date_of_day(first, year);
  if (last == first) return text;
  int32_t m = month_of_day(first, year);
  if (month_of_day(last, year) == m) return text + "-" + number(last - relDay(1, m, year) + 1);
  return text + "-" + date_of_day(last, year);
}

// --- the findings of one file ------------------------------------------------------

class file_findings {
 public:
  explicit file_findings(const std::string& file) : file_(file) {}

  void add(size_t line, std::string_view code, std::string message) {
    finding f;
    f.file = file_;
    f.line = line;
    // The finding keeps a view of the code, not a copy, so codes must be string literals or
    // otherwise outlive the finding.
    f.code = code;
    for (const finding_code& c : finding_codes) {
      if (c.code == code) f.level = c.level;
    }
    f.message = std::move(message);
    found_.push_back(std::move(f));
  }

  // Hands the findings to the run in the order of their lines, those without
  // a line last, and counts them.
  void emit(archive_check& run, bool counts_as_file = true) {
    std::stable_sort(found_.begin(), found_.end(), [](const finding& a, const finding& b) {
      return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    bool with_error = false;
    for (const finding& f : found_) {
      if (f.level == severity::error) {
        ++run.totals.errors;
        with_error = true;
      } else {
        ++run.totals.warnings;
      }
      // The sink may be left unset, in which case the findings are still counted; calling an empty
      // std::function would throw.
      if (run.sink) run.sink(f);
    }
    // finish_check passes false, since use_qdd or use_qdd_text has already counted the QDD file. A
    // file with several errors still adds one to files_with_errors.
    if (counts_as_file) ++run.totals.files;
    if (with_error) ++run.totals.files_with_errors;
    found_.clear();
  }

 private:
  // A reference, so the name must outlive this object; add copies it into each finding.
  const std::string& file_;
  std::vector<finding> found_;
};

// Consecutive record lines with the same finding (records of another year,
// say) give one finding at the first, naming the range, instead of one each.
// Occurrences with the same key belong together; `records` names them in the
// range ("records" when they all say the same).
class line_run {
 public:
  // The code and the noun for the records are kept as views and should be literals. `out` must
  // outlive the run, since the destructor still writes to it.
  line_run(file_findings& out, std::string_view code, std::string_view records = "records")
      : out_(out), code_(code), records_(records) {}
  // A copy would hold the same pending run and report it a second time when destroyed.
  line_run(const line_run&) = delete;
  line_run& operator=(const line_run&) = delete;
  // The last run has no later line to end it, so it is added here. A line_run must therefore be
  // gone, or flushed, before the findings are emitted.
  ~line_run() { flush(); }

  // An occurrence at `line`: `key` tells which occurrences belong together;
  // `message` is only asked for at the start of a run.
  template <typename Message>
  void add(size_t line, std::string_view key, Message&& message) {
    if (count_ > 0 && line == last_ + 1 && key == key_) {
      last_ = line;
      ++count_;
      return;
    }
    flush();
    first_ = last_ = line;
    count_ = 1;
    key_ = key;
    // The callable runs at once and its text is stored, so it may capture locals of the current
    // loop pass by reference. The text describes the first line of the run alone.
    message_ = message();
  }

  void flush() {
    if (count_ == 0) return;
    std::string text = std::move(message_);
    if (count_ > 1) {
      text += " (lines " + number(first_) + "-" + number(last_) + ": " + number(count_) + " " +
              std::string(records_) + ")";
    }
    out_.add(first_, code_, std::move(text));
    // The zero count marks the run as reported, so another flush, such as the destructor's, adds
    // nothing.
    count_ = 0;
  }

 private:
  file_findings& out_;
  std::string_view code_;
  std::string_view records_;
  size_t first_ = 0, last_ = 0, count_ = 0;
  std::string key_;
  std::string message_;
};

// Why `path` cannot be read as a regular file, for a message.
std::string unreadable_reason(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "a folder, not a file";
  if (S_ISFIFO(info.st_mode)) return "a FIFO, not a regular file";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  // Reached when the file exists and is regular but loading it failed all the same, for instance
  // for lack of read permission.
  return "cannot be read";
}

// Why the QDD file `path` cannot be read: as for a WDC file, but pipes and
// devices are read too, up to the size limit.
std::string unreadable_qdd_reason(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "a folder, not a file";
  // The messages spell the limit out as 64 MiB, so they have to change together with
  // qdd_size_limit.
  if (S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) > qdd_size_limit) {
    return "larger than 64 MiB";
  }
  // The size of a pipe or device is not known from stat, so the text for those names both possible
  // reasons.
  return S_ISREG(info.st_mode) ? "cannot be read" : "cannot be read, or longer than 64 MiB";
}

// --- the QDD rule, explained ---------------------------------------------------

struct qdd_explained {
  size_t line = 0;  // the QDD line concerned; 0 when there is none
  std::string_view code;
  std::string text;
};

// Why the table cannot give year `year`, at which QDD line.
qdd_explained explain_qdd_year(const archive_check& run, int32_t year, const qdd_year_check& c) {
  const qdd_table& t = run.table;
  qdd_explained e;
  // The code stays "qdd-months" for rows that are absent or out of order, and changes only once
  // the right row is found to hold a bad day. finish_check reports this code, while check_lines
  // uses just the line and text under "qdd-year".
  e.code = "qdd-months";
  const std::string wanted = month_of_year(c.month, year);
  // The cases are tested in the order in which a year is looked up: no January row to start from,
  // no row of the year for the month at fault, a row of the wrong month, then a bad day in the
  // right row. Each later case relies on the earlier ones being excluded before it indexes the
  // table.
  if (c.start < 0) {
    // The year's first row, if it has any.
    for (int32_t k = 0; k < t.rows; ++k) {
      if (t.year[k] != year) continue;
      // qdd_lines runs parallel to the table's rows and turns a row index into a line of the file.
      e.line = run.qdd_lines[static_cast<size_t>(k)];
      e.text = "the rows of " + number(year) + " begin with month " + number(t.month[k]) +
               ", not with JAN";
      return e;
    }
    e.text = "no row for JAN " + number(year);
    return e;
  }
  if (c.row < 0 || t.year[c.row] != year) {
    // The year's rows stop before December: the last of them is concerned.
    int32_t last = c.start + c.month - 1;
    e.line = run.qdd_lines[static_cast<size_t>(last)];
    e.text = "the rows of " + number(year) + " end with " + month_of_year(c.month - 1, year) +
             ", before DEC";
    return e;
  }
  e.line = run.qdd_lines[static_cast<size_t>(c.row)];
  if (c.day_field < 0) {
    e.text = "month " + number(t.month[c.row]) + " of " + number(year) + " where " + wanted +
             " should follow";
    return e;
  }
  e.code = "qdd-bad-day";
  // The first days_per_set fields of a row are Q-days and those after them D-days, so the
  // remainder restarts the count: field days_per_set itself is D-day 1.
  const bool quiet = c.day_field < days_per_set;
  e.text = std::string(quiet ? "Q" : "D") + "-day " + number(c.day_field % days_per_set + 1) +
           " is " + number(qdd_day(t, c.row, c.day_field)) + ", no day of " + wanted;
  return e;
}

// --- one WDC file ------------------------------------------------------------------

struct element_records {
  // Entry k belongs to entry k of the decoded series' days and missing_hours; check_series relies
  // on this to name a line.
  std::vector<size_t> lines;  // the line of each record, in file order
  // The line of the first record of each day of the year, 0 for none.
  std::array<size_t, 367> first_of_day{};
};

void report_first_record(const std::vector<std::string_view>& lines, file_findings& out) {
  // `lines` must hold at least one entry: an empty file arrives as one empty line, and the other
  // branches read lines[0] as well.
  if (lines.size() == 1 && lines[0].empty()) {
    out.add(0, "no-first-record", "empty file: no first record");
  } else if (is_short_record(lines[0])) {
    out.add(1, "no-first-record",
            lines[0].empty() ? "first line is empty: a first record needs 120 characters"
                             : "first line has " + number(lines[0].size()) +
                                   " characters: a first record needs 120");
  } else {
    // What is left is a line of full length with nothing after it, so length is not the trouble.
    out.add(1, "no-first-record",
            "no line end after the first record: a file of one line holds no record that is "
            "read");
  }
}

// A run of short lines (a file of another layout is all short lines) is one
// finding naming them all.
void report_short_line(size_t line, std::string_view text, line_run& run) {
  // The constant key joins neighbouring short lines whatever their lengths; the length given is
  // that of the first.
  run.add(line, "", [&] {
    return text.empty() ? "empty line among the records: a record needs 120 characters"
                        : "line has " + number(text.size()) + " characters: a record needs 120";
  });
}

// The checks of the series decode_wdc makes of `lines` (no decoded line of
// which is short): per element, the days it lacks, its filled hours and
// filled Q-days and D-days per month, and whether it holds any value.
void check_series(const archive_check& run, const std::vector<std::string_view>& lines,
                  int32_t file_year, const std::array<element_records, element_count>& records,
                  file_findings& out) {
  const year_series series = decode_wdc(lines, "", file_year);
  std::optional<year_qd_days> qd_days;
  // A year the table cannot serve is reported by check_lines. Here qd_days just stays empty, which
  // turns off the check for filled Q-days and D-days.
  if (run.with_qdd && qdd_year_fault(run.table, file_year) < 0) {
    qd_days = qdd_year_days(run.table, file_year);
  }
  const int32_t days_in_year = year_length(file_year);
  // The month of each day is worked out once, so the loop over the records can look it up. Index 0
  // is unused.
  std::array<int32_t, 367> month_of{};
  for (int32_t d = 1; d <= days_in_year; ++d)
    month_of[static_cast<size_t>(d)] = month_of_day(d, file_year);
  for (size_t e = 0; e < series.size(); ++e) {
    const hourly_series& s = series[e];
    // An element without records in the file has no values and gets no findings at all.
    if (s.values.empty()) continue;
    const std::string element = "element " + std::string(components[e]);
    const day_starts index = index_days(s.days);

    std::string absent;
    int32_t absent_count = 0;
    for (int32_t d = 1; d <= days_in_year; ++d) {
      if (index.first[static_cast<size_t>(d)] >= 0) continue;
      int32_t last = d;
      while (last < days_in_year && index.first[static_cast<size_t>(last + 1)] < 0) ++last;
      // Neighbouring absent days become one range, and d then jumps to its end. In 2001, absent
      // days 30 to 33 and 40 read "JAN 30-FEB 2, FEB 9" and count as 5.
      absent += (absent.empty() ? "" : ", ") + day_range(d, last, file_year);
      absent_count += last - d + 1;
      d = last;
    }
    if (absent_count > 0) {
      out.add(0, "missing-days",
              element + ": no record for " + number(absent_count) +
                  (absent_count == 1 ? " day: " : " days: ") + absent);
    }

    if (!holds_data(s)) {
      out.add(0, "no-data",
              element +
                  ": every hour is missing (9999 or blank): its averages are the missing "
                  "marker and its deviations zero");
      // With no value at all, the findings per month would only repeat this one for each month.
      continue;
    }
    // The marks of a record's 24 hours share one entry, and its day.
    std::array<size_t, 13> filled{}, first_line{};
    for (size_t k = 0; k < s.missing_hours.size(); ++k) {
      const uint32_t marks = s.missing_hours[k];
      const int32_t day = s.days[k];
      // A record whose day falls outside the year must be passed over before month_of is indexed
      // with it.
      if (marks == 0 || day < 1 || day > days_in_year) continue;
      const auto m = static_cast<size_t>(month_of[static_cast<size_t>(day)]);
      // A zero count means that this is the month's first record with a filled hour in file order,
      // which need not be the earliest day.
      if (filled[m] == 0) first_line[m] = records[e].lines[k];
      // One bit is set for each missing hour, so marks of binary 101 add 2.
      filled[m] += static_cast<size_t>(std::popcount(marks));
    }
    for (int32_t month = 1; month <= 12; ++month) {
      const size_t n = filled[static_cast<size_t>(month)];
      if (n > 0) {
        out.add(0, "filled-hours",
                element + ", month " + month_name(month) + ": " + number(n) +
                    (n == 1 ? " hour" : " hours") + " missing and filled (first on line " +
                    number(first_line[static_cast<size_t>(month)]) + ")");
      }
      if (!qd_days) continue;
      // The month goes in as 1 to 12, but the days from the QDD table are stored from index 0.
      const filled_days days =
          filled_qd_days(s, index, file_year, month, (*qd_days)[static_cast<size_t>(month - 1)]);
      if (days.count == 0) continue;
      std::string listed;
      for (int32_t k = 0; k < days.count; ++k) {
        listed += " " + number(days.day[static_cast<size_t>(k)]);
      }
      out.add(0, "filled-qd-days",
              element + ", month " + month_name(month) +
                  ": filled hours on Q-days or D-days:" + listed);
    }
  }
}

void check_lines(archive_check& run, const std::string& file,
                 const std::vector<std::string_view>& lines, file_findings& out) {
  const wdc_fault first = first_record_fault(lines);
  const size_t decoded = decoded_line_count(lines);
  if (first == wdc_fault::no_first_record) {
    report_first_record(lines, out);
    // Each further short line would stop tovira as well, once the first
    // record is mended.
    line_run short_lines(out, "short-line", "short lines");
    // Starts at the second line because report_first_record has dealt with the first. Nothing else
    // can be tested without a first record, since it gives the station and year that the others
    // are held against.
    for (size_t i = 1; i < decoded; ++i) {
      if (is_short_record(lines[i])) report_short_line(i + 1, lines[i], short_lines);
    }
    return;
  }
  const wdc_fields head = record_fields(lines[0]);
  const int32_t file_year = head.year;
  // This fault does not end the check: the fields of the first record can still be read, so the
  // other findings for the file are wanted too.
  if (first == wdc_fault::bad_station_code) {
    const bool slash = head.station.find('/') != std::string_view::npos;
    out.add(1, "station-code",
            "station code " + quoted(head.station) + " holds " +
                (slash ? "a \"/\"" : "a NUL byte") + ": it would be part of the report names");
  }

  std::array<element_records, element_count> records;
  size_t short_count = 0;
  {
    // Each kind of finding has a run of its own, so a record with two faults extends both. The
    // enclosing block ends their lives, which adds the last runs to `out`.
    line_run short_lines(out, "short-line", "short lines");
    line_run other_station(out, "other-station");
    line_run other_year(out, "other-year");
    line_run unknown(out, "unknown-element");
    line_run bad_month(out, "bad-month");
    line_run bad_day(out, "bad-day");
    line_run repeated(out, "repeated-day", "repeated records");
    line_run bad_field(out, "bad-hour-field", "records with such fields");
    const int32_t days_in_year = year_length(file_year);
    for (size_t i = 0; i < decoded; ++i) {
      const std::string_view text = lines[i];
      const size_t line = i + 1;
      if (is_short_record(text)) {
        report_short_line(line, text, short_lines);
        ++short_count;
        continue;
      }
      const wdc_fields f = record_fields(text);
      const int element = element_index(f.element);
      // A skipped record gets no further checks and no entry in `records`, which keeps the line
      // lists in step with the decoded series.
      if (element < 0) {
        unknown.add(line, std::string_view(&f.element, 1), [&] {
          return "element letter " + quoted(std::string_view(&f.element, 1)) +
                 " is none of X, Y, Z, F, H, D, I (either case): the record is skipped";
        });
        continue;
      }
      const std::string_view letter = components[static_cast<size_t>(element)];
      if (f.station != head.station) {
        other_station.add(line, f.station, [&] {
          return "record of station " + quoted(f.station) + " in a file of " +
                 quoted(head.station) + ": read as a record of " + quoted(head.station);
        });
      }
      if (f.year != file_year) {
        // The year is the key, so a block of 2002 records followed directly by 2003 records gives
        // two findings.
        other_year.add(line, number(f.year), [&] {
          return "record of year " + number(f.year) + " in a file of " + number(file_year) +
                 ": read as a record of " + number(file_year);
        });
      }
      // The file's year is used, not the record's, because that is the year the record is read
      // into. The day may fall outside 1 to days_in_year when the month or day is bad.
      const int32_t day = relDay(f.day, f.month, file_year);
      // The month has to be tested first, as the next branch passes it to month_length and
      // month_of_year.
      if (!is_month(f.month)) {
        std::string m = "month " + number(f.month) + " is no month: the record counts as day " +
                        number(day) + " of the year";
        // The full text serves as the key, so records share a finding only if both the bad month
        // and the resulting day agree. It is built beforehand for that reason.
        bad_month.add(line, m, [&] { return m; });
      } else if (f.day < 1 || f.day > month_length(f.month, file_year)) {
        std::string m = "day " + number(f.day) + " is no day of " +
                        month_of_year(f.month - 1, file_year) + ": the record counts as " +
                        (day >= 1 && day <= days_in_year ? date_of_day(day, file_year)
                                                         : "day " + number(day) + " of the year");
        bad_day.add(line, m, [&] { return m; });
      }
      element_records& r = records[static_cast<size_t>(element)];
      // Kept even when the day is bad or repeated, so that the list stays parallel to the series;
      // the day index below takes valid days only.
      r.lines.push_back(line);
      if (day >= 1 && day <= days_in_year) {
        size_t& seen = r.first_of_day[static_cast<size_t>(day)];
        if (seen == 0) {
          seen = line;
        } else {
          // The key is the element alone, so a repeated block of one element gives one finding,
          // whose text names the first repeated day and the line of its earlier record.
          repeated.add(line, letter, [&] {
            return "element " + std::string(letter) + ": another record for " +
                   date_of_day(day, file_year) + " (the first is on line " + number(seen) + ")";
          });
        }
      }

      const bool angle = is_angle(static_cast<size_t>(element));
      const int32_t first_bad = first_unplain_hour(text, angle);
      if (first_bad >= 0) {
        int32_t bad = 1;
        for (int32_t h = first_bad + 1; h < hours_per_day; ++h) {
          // Adds 1 for each later field that is not plain; the count starts at 1 for the first
          // one.
          bad += !read_hour_field(hour_field(text, h), angle).plain;
        }
        bad_field.add(line, "", [&] {
          const std::string_view field = hour_field(text, first_bad);
          // Columns count from 1 and the hours begin at column 21, four columns each. Hour 3 has
          // first_bad 2, so its columns are 21 + 8 = 29 to 32.
          const size_t column = 21 + 4 * static_cast<size_t>(first_bad);
          std::string m = "hour " + number(first_bad + 1) + " (columns " + number(column) + "-" +
                          number(column + 3) + ") " + quoted(field) + " is not " +
                          (angle ? "a number" : "an integer") + ": read as " +
                          number(read_hour_field(field, angle).number);
          if (bad > 1) m += ", and " + number(bad - 1) + " more fields of the record";
          return m;
        });
      }
    }
  }

  // The last entry is what follows the final line end, and is empty in a file that ends with one.
  // A remainder too short to be a record gives no finding.
  if (decoded >= 1 && !is_short_record(lines.back())) {
    const wdc_fields f = record_fields(lines.back());
    out.add(lines.size(), "last-line-record",
            "the last line is a record without a line end (element " +
                quoted(std::string_view(&f.element, 1)) + ", month " + number(f.month) + ", day " +
                number(f.day) + "): it is never read");
  }

  const std::string report = summary_report_name("", std::string(head.station), file_year);
  // try_emplace keeps the first file as owner, so a third file of the same station and year is
  // also reported against the first. The key is the report name itself because a clash of names is
  // what replaces a report.
  auto [owner, first_time] = run.report_owner.try_emplace(report, file);
  if (!first_time) {
    out.add(1, "same-station-year",
            "station " + quoted(head.station) + " and year " + number(file_year) + ", as in " +
                owner->second + ": its reports replace that file's (" + shown(report) +
                " and its daily report)");
  }
  // Tells finish_check that a fault in the QDD rows of this year is already reported with this
  // file.
  run.file_years.insert(file_year);

  if (run.with_qdd) {
    const qdd_year_check c = check_qdd_year(run.table, file_year);
    if (c.month >= 0) {
      const qdd_explained e = explain_qdd_year(run, file_year, c);
      std::string where = e.line > 0 ? run.qdd_path + ":" + number(e.line) : run.qdd_path;
      out.add(0, "qdd-year",
              "no valid Q-days and D-days for " + month_of_year(c.month, file_year) +
                  " in QDD file: " + where + ": " + e.text);
    }
  }

  // The series: decode_wdc refuses short lines, which were reported; the
  // rest is decoded as it would be once they are mended or removed.
  if (short_count == 0) {
    check_series(run, lines, file_year, records, out);
  } else {
    std::vector<std::string_view> kept;
    kept.reserve(lines.size() - short_count);
    for (size_t i = 0; i < decoded; ++i) {
      if (!is_short_record(lines[i])) kept.push_back(lines[i]);
    }
    // The piece after the last line end must stay at the end. Without it, the last real record
    // would take its place and go unread. Findings still give the right lines, since they come
    // from `records` and not from positions in `kept`.
    kept.push_back(lines.back());
    check_series(run, kept, file_year, records, out);
  }
}

}  // namespace

// --- the run -------------------------------------------------------------------------

void use_qdd_text(archive_check& run, const std::string& path, const std::string& bytes) {
  run.qdd_path = path;
  qdd_data data = qdd_data_lines(bytes);
  run.table = parse_qdd(data.lines);
  run.qdd_lines = std::move(data.line_numbers);
  run.with_qdd = true;
  // Counted here because no findings are emitted at this point; when use_qdd fails to load the
  // file, emit does the counting.
  ++run.totals.files;
}

void use_qdd(archive_check& run, const std::string& path) {
  // Set before loading, so that check_summary can tell a QDD file that could not be read from none
  // given.
  run.qdd_path = path;
  std::optional<qdd_data> data = load_qdd(path.c_str());
  if (!data) {
    file_findings out(path);
    out.add(0, "qdd-unreadable",
            unreadable_qdd_reason(path) + ": tovira stops with \"Error opening QDD file\"");
    out.emit(run);
    return;
  }
  run.table = parse_qdd(data->lines);
  run.qdd_lines = std::move(data->line_numbers);
  run.with_qdd = true;
  ++run.totals.files;
}

void check_wdc_text(archive_check& run, const std::string& file, const std::string& bytes) {
  file_findings out(file);
  // The lines are views into `bytes`, which lives until the call returns; the findings hold text
  // of their own.
  check_lines(run, file, split_views(bytes), out);
  out.emit(run);
}

void check_file(archive_check& run, const std::string& path) {
  std::optional<std::string> bytes = load_regular_file(path.c_str());
  if (!bytes) {
    file_findings out(path);
    out.add(0, "unreadable",
            unreadable_reason(path) +
                ": tovira stops with \"Error opening WDC hourly mean file for one year\"");
    out.emit(run);
    return;
  }
  check_wdc_text(run, path, *bytes);
}

void check_path(archive_check& run, const std::string& path) {
  struct stat info;
  // A path that stat cannot reach goes to check_file as well, which reports it as unreadable with
  // the reason.
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    check_file(run, path);
    return;
  }
  std::optional<std::vector<std::string>> names = list_wdc_names(path);
  if (!names) {
    file_findings out(path);
    out.add(0, "unreadable-folder",
            "the folder cannot be listed (" + std::string(std::strerror(errno)) +
                "): tovira stops with \"Error opening WDC folder\"");
    out.emit(run);
    return;
  }
  const std::string dir = slash(path.c_str());
  for (const std::string& name : *names) check_file(run, dir + name);
}

void finish_check(archive_check& run) {
  if (!run.with_qdd) return;
  const qdd_table& t = run.table;
  file_findings out(run.qdd_path);
  std::set<int32_t> seen;
  for (int32_t k = 0; k < t.rows; ++k) {
    const int32_t year = t.year[k];
    // A year is handled once, at its first row, even if its rows are scattered over the table.
    if (!seen.insert(year).second) continue;
    const qdd_year_check c = check_qdd_year(t, year);
    if (c.month >= 0) {
      // A year of a checked file has its error there.
      if (run.file_years.count(year) > 0) continue;
      const qdd_explained e = explain_qdd_year(run, year, c);
      out.add(e.line, e.code,
              e.text + ": tovira would stop on a file of " + number(year) +
                  " (no valid Q-days and D-days for " + month_of_year(c.month, year) + ")");
      continue;
    }
    // The twelve rows from the start serve the year; any other row of it none.
    for (int32_t j = k; j < t.rows; ++j) {
      // With c.start 3, rows 3 to 14 are in use, and a row of the same year at 0 or 15 is
      // reported.
      if (t.year[j] != year || (j >= c.start && j < c.start + 12)) continue;
      out.add(run.qdd_lines[static_cast<size_t>(j)], "qdd-unused-row",
              "row of month " + number(t.month[j]) + " of " + number(year) +
                  " is never used: the months of " + number(year) + " are lines " +
                  number(run.qdd_lines[static_cast<size_t>(c.start)]) + "-" +
                  number(run.qdd_lines[static_cast<size_t>(c.start + 11)]));
    }
  }
  out.emit(run, false);
}

// --- output ----------------------------------------------------------------------------

std::string finding_text(const finding& f) {
  std::string text = f.file;
  if (f.line > 0) text += ":" + number(f.line);
  text += f.level == severity::error ? ": error: " : ": warning: ";
  text += f.message;
  text += '\n';
  return text;
}

namespace {

// Length of the UTF-8 sequence at `p` (at most `left` bytes), 0 when it is
// not a well-formed one (overlong forms, surrogates and code points past
// U+10FFFF are not).
size_t utf8_length(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n;
  uint32_t min;
  if (c < 0x80) return 1;
  // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    min = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    min = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
  // for four. For c3 a9 the code is 3 << 6 | 0x29 = 0xe9.
  uint32_t code = c & (0x7fu >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3fu);
  }
  // The minimum catches overlong forms that the lead byte lets through: e0 80 80 decodes to 0,
  // below 0x800.
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return n;
}

void put_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c >= 0x80) {
      const size_t n = utf8_length(p, left);
      if (n == 0) {
        // One bad byte gives one replacement, and reading resumes at the next byte. A cut-off e2
        // 82 at the end therefore gives two.
        out += "\\ufffd";
        ++p;
        --left;
      } else {
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
      }
      // The sequence is already consumed, so the single-byte step at the end of the loop must be
      // skipped.
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++p;
    --left;
  }
  out += '"';
}

}  // namespace

std::string finding_json(const finding& f) {
  std::string out = "{\"file\":";
  put_json_string(out, f.file);
  out += ",\"line\":";
  out += f.line > 0 ? number(f.line) : "null";
  out += ",\"severity\":";
  out += f.level == severity::error ? "\"error\"" : "\"warning\"";
  out += ",\"code\":";
  put_json_string(out, f.code);
  out += ",\"message\":";
  // Line ends within the strings are escaped, so each finding stays on one line of output.
  put_json_string(out, f.message);
  out += "}\n";
  return out;
}

std::string check_summary(const archive_check& run) {
  const check_totals& t = run.totals;
  std::string text = "tovira-check: " + number(t.files) + (t.files == 1 ? " file" : " files") +
                     " checked, " + number(t.files_with_errors) + " with errors; " +
                     number(t.errors) + (t.errors == 1 ? " error, " : " errors, ") +
                     number(t.warnings) + (t.warnings == 1 ? " warning" : " warnings");
  if (!run.with_qdd) {
    // Without a loaded table, a path that is set means that use_qdd failed on it.
    text += run.qdd_path.empty() ? "; QDD checks skipped (no QDD file)"
                                 : "; QDD checks skipped (the QDD file cannot be read)";
  }
  return text + "\n";
}

}  // namespace tovira
