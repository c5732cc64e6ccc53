#include "analysis/reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "analysis/deviations.h"
#include "analysis/month_stats.h"
#include "support/calendar.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/format.h"

namespace tovira {

namespace {
constexpr int year_width = 5, month_width = 6, day_width = 6, element_width = 10, figure_width = 14,
              day_sum_label_width = 4;

// Four leading fields, the day's figures and its sum, "D:" and the line end.
static_assert(sizeof(report_line::text) >=
              4 * max_field_chars + (hours_per_day + 1) * max_field_chars + 4 + 1);

int create(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Where the lines of one report go: its file, or a text kept for the caller
// (in a string or in the caller's room).
struct line_sink {
  int fd = -1;
  std::string* text = nullptr;
  text_room* room = nullptr;
};

line_sink summary_sink(const reports& out) {
  return {out.summary_fd, out.summary_text};
}

line_sink daily_sink(const reports& out) {
  return {out.daily_fd, out.daily_text, out.daily_room};
}

// Every line goes to the OS as soon as it is complete (one write per line), so
// a run that ends early leaves whole lines behind. A failed write ends the
// run: a report cut short must not pass for a finished one.
// Out of line, so that the file's path stays small enough to be inlined.
[[gnu::noinline]] void keep_line(std::string& text, const char* begin, const char* end) {
  text.append(begin, end);
}

[[gnu::noinline]] void keep_line(text_room& room, const char* begin, const char* end) {
  size_t size = static_cast<size_t>(end - begin);
  if (room.overflowed || size > static_cast<size_t>(room.end - room.at)) {
    room.overflowed = true;
    return;
  }
  std::memcpy(room.at, begin, size);
  room.at += size;
}

void write_line(line_sink to, const char* begin, const char* end) {
  if (to.text != nullptr) {
    keep_line(*to.text, begin, end);
    return;
  }
  if (to.room != nullptr) {
    keep_line(*to.room, begin, end);
    return;
  }
  const int fd = to.fd;
  while (begin < end) {
    ssize_t done = ::write(fd, begin, static_cast<size_t>(end - begin));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) Err("\n Can't write output text file");
    begin += done;
  }
}

void write_headers(const reports& out) {
  report_line buffer;
  char* line = buffer.text;
  char* p = put_text(line, "YEAR", year_width);
  p = put_text(p, "MONTH", month_width);
  p = put_text(p, "COMPONENT", element_width);
  char* common = p;
  p = put_text(p, "SUM OF DELTA", figure_width);
  p = put_text(p, "Q AVERAGES", figure_width);
  p = put_text(p, "D AVERAGES", figure_width);
  p = put_text(p, "A AVERAGES", figure_width);
  *p++ = '\n';
  write_line(summary_sink(out), line, p);
  p = put_text(common, "24H 1D", figure_width);
  *p++ = '\n';
  write_line(daily_sink(out), line, p);
}

// The 24 deviations, "D:" and the day sum from `p` on.
char* put_day_figures(char* p, const day_row& row) {
  p = put_fixed_run(p, row.deviation.data(), row.deviation.size(), figure_width);
  p = put_text(p, "D:", day_sum_label_width);
  return put_fixed_run(p, &row.day_sum, 1, figure_width);
}

// The year and month of a day line; returns where its day goes.
char* put_year_and_month(char* p, int32_t file_year, int32_t month) {
  p = put_int(p, file_year, year_width);
  return put_text(p, month_label(month), month_width);
}

void write_day_lines(line_sink to, int32_t file_year, int32_t month, std::string_view element,
                     const month_deviations& dev) {
  // The lines of a month differ only from their day on: the year and month
  // are laid down once, and each day of the month (at most 31) fills its
  // field exactly, so the element after it stays too.
  report_line line;
  char* day_at = put_year_and_month(line.text, file_year, month);
  char* figures = put_text(put_int(day_at, 1, day_width), element, element_width);
  for (int32_t d = 0; d < dev.days; ++d) {
    put_int(day_at, d + 1, day_width);
    char* end = put_day_figures(figures, dev.row[static_cast<size_t>(d)]);
    *end++ = '\n';
    write_line(to, line.text, end);
  }
}

void write_month_line(line_sink to, int32_t file_year, int32_t month, size_t element,
                      const month_stats& stats, const month_deviations& dev) {
  report_line buffer;
  char* line = buffer.text;
  char* p = put_int(line, file_year, year_width);
  p = put_text(p, month_label(month), month_width);
  p = put_text(p, components[element], element_width);
  month_figures figures = summary_figures(element, stats, dev);
  for (size_t k = 0; k < figures.value.size(); ++k) {
    p = put_fixed(p, figures.value[k], figure_width, figures.decimals[k]);
  }
  *p++ = '\n';
  write_line(to, line, p);
}

// A warning goes to standard error, or is kept without its line end.
void warn(const reports& out, std::string msg) {
  if (out.warnings == nullptr) {
    print_err(msg);
    return;
  }
  msg.pop_back();
  out.warnings->push_back(std::move(msg));
}

void warn_incomplete(const reports& out, const std::string& file_name, std::string_view element,
                     int32_t month) {
  std::string msg = "Warning: incomplete data in " + file_name + ", element ";
  msg += element;
  msg += ", month ";
  msg += month_label(month);
  msg += '\n';
  warn(out, std::move(msg));
}
// The figures of those days rest on filled hours, though the month's line
// shows nothing of it.
void warn_filled(const reports& out, const std::string& file_name, std::string_view element,
                 int32_t month, const filled_days& days) {
  if (days.count == 0) return;
  std::string msg = "Warning: filled hours on Q-days or D-days in " + file_name + ", element ";
  msg += element;
  msg += ", month ";
  msg += month_label(month);
  msg += ':';
  for (int32_t k = 0; k < days.count; ++k) {
    msg += ' ';
    msg += std::to_string(days.day[static_cast<size_t>(k)]);
  }
  msg += '\n';
  warn(out, std::move(msg));
}

// Reports kept for the caller, the daily text going where `daily` says.
reports kept_reports(std::string& summary, line_sink daily, std::vector<std::string>& warnings) {
  reports out;
  out.summary_text = &summary;
  out.daily_text = daily.text;
  out.daily_room = daily.room;
  out.warnings = &warnings;
  write_headers(out);
  return out;
}
}  // namespace

char* put_day_line(report_line& line, int32_t file_year, int32_t month, int32_t day,
                   std::string_view element, const day_row& row) {
  char* p = put_year_and_month(line.text, file_year, month);
  p = put_int(p, day, day_width);
  p = put_text(p, element, element_width);
  p = put_day_figures(p, row);
  *p++ = '\n';
  return p;
}

month_figures summary_figures(size_t element, const month_stats& stats,
                              const month_deviations& dev) {
  int decimals = is_angle(element) ? 4 : 2;
  return {{dev.sum_of_delta, stats.q_avg, stats.d_avg, stats.a_avg},
          {2, decimals, decimals, decimals}};
}

bool is_incomplete(const month_stats& stats, const month_deviations& dev) {
  return stats.q_missing || stats.d_missing || stats.a_missing || dev.missing;
}

std::string report_stem(const std::string& station_code, int32_t file_year) {
  return station_code + "_" + std::to_string(file_year);
}

std::string summary_report_name(const std::string& out_dir, const std::string& station_code,
                                int32_t file_year) {
  return out_dir + report_stem(station_code, file_year) + ".txt";
}

std::string daily_report_name(const std::string& out_dir, const std::string& station_code,
                              int32_t file_year) {
  return out_dir + report_stem(station_code, file_year) + "_dh.txt";
}

reports open_reports(const std::string& out_dir, const std::string& station_code,
                     int32_t file_year) {
  reports out;
  out.summary_name = summary_report_name(out_dir, station_code, file_year);
  out.daily_name = daily_report_name(out_dir, station_code, file_year);
  out.summary_fd = create(out.summary_name);
  out.daily_fd = create(out.daily_name);
  if (out.summary_fd < 0) Err("\n Can't open output text file");
  if (out.daily_fd < 0) Err("\n Can't open output 2 text file");
  write_headers(out);
  return out;
}

reports report_texts(std::string& summary, std::string& daily, std::vector<std::string>& warnings) {
  return kept_reports(summary, {.text = &daily}, warnings);
}

reports report_texts(std::string& summary, text_room& daily, std::vector<std::string>& warnings) {
  return kept_reports(summary, {.room = &daily}, warnings);
}

void analyse_year(const year_series& series, int32_t file_year, const year_qd_days& qd_days,
                  reports& out, const std::string& file_name) {
  month_deviations dev;
  for (size_t e = 0; e < series.size(); ++e) {
    const hourly_series& s = series[e];
    if (s.values.empty()) continue;
    std::string_view element = components[e];
    day_starts index = index_days(s.days);
    // Filled days are not worth naming in a series that is all filler.
    bool has_data = holds_data(s);
    for (int32_t month = 1; month <= 12; ++month) {
      const auto& row = qd_days[static_cast<size_t>(month - 1)];
      month_stats stats = compute_month_stats(s, index, file_year, month, row);
      daily_deviations(s.values, stats, dev);
      write_day_lines(daily_sink(out), file_year, month, element, dev);
      write_month_line(summary_sink(out), file_year, month, e, stats, dev);
      if (is_incomplete(stats, dev)) warn_incomplete(out, file_name, element, month);
      if (has_data)
        warn_filled(out, file_name, element, month,
                    filled_qd_days(s, index, file_year, month, row));
    }
    if (!has_data)
      warn(out, "Warning: no data in " + file_name + ", element " + std::string(element) + "\n");
  }
}

void finish_reports(reports& out) {
  // Closed first, so that "Output file: " is only ever shown for a report that
  // reached the disk whole.
  int summary_closed = ::close(out.summary_fd);
  int daily_closed = ::close(out.daily_fd);
  out.summary_fd = out.daily_fd = -1;
  if (summary_closed != 0 || daily_closed != 0) Err("\n Can't write output text file");
  print_out("Output file: " + out.summary_name + "\n");
  flush_out();
}

}  // namespace tovira
