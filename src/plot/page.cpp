/*
 * Builds the HTML page of one year file and, along the way, the figures the run's index shows of
 * it. The elements with values are analysed and judged first, into one vector that the drawing
 * steps only read; the same step fills the summary, whose letters the header prints. Drawing then
 * appends to one markup buffer in page order: header, one magnetogram for all elements, and per
 * element its figures and month table. Helpers that leave boxes open count on a partner to close
 * them.
 */
#include "plot/page.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "analysis/reports.h"
#include "plot/deviation_figure.h"
#include "plot/findings.h"
#include "plot/magnetogram_figure.h"
#include "plot/page_frame.h"
#include "plot/quiet_figure.h"
#include "plot/scales.h"
#include "plot/year_figures.h"
#include "support/calendar.h"
#include "support/markup.h"

namespace tovira {

namespace {

// The note of a month's row: incomplete data, and each Q-day that moves the
// quiet level by the threshold or more (or holds a fault), by how much.
std::string month_note(const element_year& y, size_t k) {
  // An element without data is left out here, since its rows already read "no data"; Q-day notes,
  // if there are any, are still added.
  std::string note = y.incomplete[k] && y.has_data ? "incomplete data" : "";
  for (const std::string& q : y.qday_notes[k]) {
    if (!note.empty()) note += ". ";
    note += q;
  }
  return note;
}

// A month without data spans the four figure columns with one cell, so its days and note still
// fall under their headings; a change of columns has to reach the headings and both branches. An
// element without data gets the table too, each row then reading "no data".
void draw_month_table(markup& m, const element_year& y, const std::string& heading,
                      const std::string& summary_name) {
  std::string caption = heading + ": the month lines of " + summary_name +
                        (is_angle(y.element) ? " (in degrees, as the report gives them)" : "");
  start_scroll_box(m, caption);
  start(m, "table", {{"class", "months"}});
  element(m, "caption", {}, caption);
  start(m, "thead");
  start(m, "tr");
  for (const char* h : {"MONTH", "SUM OF DELTA", "Q AVERAGES", "D AVERAGES", "A AVERAGES",
                        "Q/D days with filled hours", "note"}) {
    element(m, "th", {}, h);
  }
  end(m);
  end(m);
  start(m, "tbody");
  for (size_t k = 0; k < 12; ++k) {
    start(m, "tr");
    element(m, "th", {}, months[k]);
    const month_figures& f = y.figures[k];
    if (!y.has_data || y.month_without_data[k]) {
      // The report's figures of a month without a measured hour are zeros
      // and markers computed from nothing.
      element(m, "td", {{"class", "nodata-cell"}, {"colspan", 4}}, "no data");
    } else {
      for (size_t i = 0; i < f.value.size(); ++i) {
        element(m, "td", {{"class", "num"}}, report_figure(f.value[i], f.decimals[i]));
      }
    }
    std::string days;
    for (int32_t i = 0; i < y.filled[k].count; ++i) {
      if (i > 0) days += ' ';
      days += std::to_string(y.filled[k].day[static_cast<size_t>(i)]);
    }
    element(m, "td", {}, days);
    element(m, "td", {}, month_note(y, k));
    end(m);
  }
  end(m);
  end(m);
  end(m);
}

// The filled Q/D days of the year, "JAN 3 4; MAR 22", or "none".
std::string filled_note(const element_year& y) {
  std::string out;
  for (size_t k = 0; k < 12; ++k) {
    if (y.filled[k].count == 0) continue;
    if (!out.empty()) out += "; ";
    out += months[k];
    for (int32_t i = 0; i < y.filled[k].count; ++i) {
      out += ' ';
      out += std::to_string(y.filled[k].day[static_cast<size_t>(i)]);
    }
  }
  return out.empty() ? "none" : out;
}

// A figure in a box of its own that scrolls sideways on a narrow screen,
// named after the figure, with its key facts as text under it.
void start_plot(markup& m, const std::string& label) {
  // Leaves two elements open, the figure and the scroll box inside it; the drawing goes there, and
  // end_plot has to follow it.
  start(m, "figure", {{"class", "plot"}});
  start_scroll_box(m, label);
}

void end_plot(markup& m, const std::string& caption) {
  // Closes the scroll box first, so that the caption belongs to the figure but does not scroll
  // sideways with the drawing. The last end closes the figure.
  end(m);
  element(m, "figcaption", {}, caption);
  end(m);
}

// Appends one entry to each of three parallel lists, even for an element without data, so that
// entry i belongs to letter i of summary.elements.
void summarise(const element_year& y, page_summary& summary) {
  double sum = 0;
  int months_given = 0;
  for (size_t k = 0; k < 12; ++k) {
    // Unusable months stay out of both the sum and the divisor: two usable months of 120 and 180
    // give 300 / 2 = 150, not 300 / 12 = 25.
    if (y.sum_missing[k] || y.month_without_data[k]) continue;
    sum += static_cast<double>(y.figures[k].value[0]);
    ++months_given;
  }
  // With no usable month the level is a placeholder 0; level_missing tells it from a true mean of
  // 0.
  summary.level.push_back(months_given > 0 ? static_cast<float>(sum / months_given) : 0.0f);
  summary.level_missing.push_back(months_given == 0);
  summary.no_data.push_back(!y.has_data);
}

// The Q/D days with filled hours in any element: a day filled in four
// elements is one day.
int32_t filled_day_count(const std::vector<element_year>& elements) {
  // One bit per day, indexed by the day number itself, so 1 to 31 fit in 32 bits. Setting a bit
  // again changes nothing, which merges the elements: JAN 3 filled in two elements and JAN 4 in
  // one give 2.
  std::array<std::bitset<32>, 12> days{};
  for (const element_year& y : elements) {
    for (size_t k = 0; k < 12; ++k) {
      for (int32_t i = 0; i < y.filled[k].count; ++i)
        days[k].set(static_cast<size_t>(y.filled[k].day[static_cast<size_t>(i)]));
    }
  }
  int32_t n = 0;
  for (const auto& month : days) n += static_cast<int32_t>(month.count());
  return n;
}

// The elements with values, analysed, and what the index shows of them.
std::vector<element_year> analyse_elements(const year_file& file, const quality_params& judge,
                                           page_summary& summary) {
  std::vector<element_year> elements;
  for (size_t e = 0; e < file.series.size(); ++e) {
    // Skipping an empty series makes positions in elements differ from series indices, so e itself
    // goes to analyse_element and picks the letter.
    if (file.series[e].values.empty()) continue;
    elements.push_back(analyse_element(file.series[e], e, file.id.file_year, file.qd_days));
    summary.elements += components[e];
    summarise(elements.back(), summary);
  }
  // Takes the complete vector, and has to come before the counts below, which add up the faults it
  // marks.
  judge_elements(file, judge, elements);
  for (const element_year& y : elements) {
    summary.faults += static_cast<int32_t>(y.faults.size());
    // Added up per element: a Q-day noted in two elements counts twice here, unlike in
    // filled_day_count.
    for (const auto& notes : y.qday_notes)
      summary.moving_qdays += static_cast<int32_t>(notes.size());
  }
  // A month incomplete in several elements counts once; elements without data do not count.
  std::array<bool, 12> incomplete{};
  for (const element_year& y : elements) {
    for (size_t k = 0; k < 12; ++k)
      incomplete[k] = incomplete[k] || (y.has_data && y.incomplete[k]);
  }
  summary.incomplete_months =
      static_cast<int32_t>(std::count(incomplete.begin(), incomplete.end(), true));
  summary.filled_qd_days = filled_day_count(elements);
  return elements;
}

// Letters such as "HDZ" are printed as "H, D, Z". Each link's target has to match the section id
// that draw_element writes.
void draw_header(markup& m, const year_file& file, const std::string& file_name,
                 const std::string& elements_letters, const std::vector<element_year>& elements) {
  const std::string& code = file.id.station_code;
  int32_t year = file.id.file_year;
  start(m, "header");
  element(m, "h1", {}, code + " " + std::to_string(year));
  std::string letters;
  for (char c : elements_letters) {
    if (!letters.empty()) letters += ", ";
    letters += c;
  }
  element(m, "p", {},
          "From " + file_name + ". Elements: " + (letters.empty() ? "none" : letters) +
              ". The figures are those of " + summary_report_name("", code, year) + " and " +
              daily_report_name("", code, year) +
              ": per element and month, the quiet level of each hour of the day is the mean of "
              "that hour over the month's five Q-days, and every hour's deviation is its "
              "distance from it.");
  if (!elements.empty()) {
    start(m, "nav");
    for (const element_year& y : elements) {
      std::string letter(components[y.element]);
      element(m, "a", {{"href", "#e-" + letter}}, "element " + letter);
    }
    end(m);
  } else {
    element(m, "p", {}, "The file holds no record of any element.");
  }
  end(m);
}

void draw_figures(markup& m, const element_year& y, const year_file& file,
                  const std::string& heading) {
  // The map and the caption's scale note share this one scale, so the words fit the colours drawn.
  colour_scale scale = colour_top(y);
  start_plot(m, heading + ": deviation map and day sums");
  draw_deviation_figure(m, y, file.qd_days, scale, heading);
  end_plot(m, scale_note(y, scale) + " " + largest_note(y, largest_days(y)) +
                  " Q/D days with filled hours: " + filled_note(y) + ". " + faults_note(y));
  start_plot(m, heading + ": quiet-day curves");
  draw_quiet_figure(m, y, heading);
  end_plot(m,
           "The quiet level of each hour minus the month's Q average, per month, on one "
           "scale.");
}

void draw_element(markup& m, const element_year& y, const year_file& file,
                  const std::string& station_year) {
  std::string letter(components[y.element]);
  std::string heading = station_year + ", element " + letter;
  start(m, "section", {{"class", "element"}, {"id", "e-" + letter}});
  element(m, "h2", {},
          heading + " (" + std::string(unit_shown(y.element).long_name) +
              (is_angle(y.element) ? "; the table in degrees)" : ")"));
  // A series whose hours are all missing is not empty, so it passes analyse_elements and keeps its
  // section, header link and table; only the figures give way to a warning and a panel.
  if (!y.has_data) {
    element(m, "p", {{"class", "warning"}},
            "No data: every hour of element " + letter +
                " is missing in the file. No figure of it is drawn: the report's lines of it hold "
                "zeros and missing markers computed from nothing.");
    start_plot(m, heading + ": no data");
    draw_no_data_panel(m, y, heading);
    end_plot(m, "No data in this file: no map, no day sums and no quiet curves.");
  } else {
    draw_figures(m, y, file, heading);
  }
  draw_month_table(m, y, heading, summary_report_name("", file.id.station_code, file.id.file_year));
  end(m);
}

}  // namespace

std::string page_name(const std::string& station_code, int32_t file_year) {
  return report_stem(station_code, file_year) + ".html";
}

year_page draw_year_page(const year_file& file, const std::string& file_name,
                         std::string_view version, const quality_params& judge) {
  year_page page;
  page_summary& summary = page.summary;
  const std::string& code = file.id.station_code;
  int32_t year = file.id.file_year;
  summary.page_name = page_name(code, year);
  summary.station_code = code;
  summary.file_year = year;
  summary.file_name = file_name;
  // Runs before any drawing: the header reads summary.elements, and the magnetogram expects judged
  // elements.
  std::vector<element_year> elements = analyse_elements(file, judge, summary);

  std::string station_year = code + " " + std::to_string(year);
  markup m;
  m.text.reserve(1200 * 1024);
  start_page(m, station_year + ": deviations from the quiet level");
  draw_header(m, file, file_name, summary.elements, elements);
  start(m, "main");
  if (!elements.empty()) {
    start_plot(m, station_year + ": magnetogram");
    draw_magnetogram(m, elements, station_year);
    end_plot(m,
             "The hourly values of each element over the year, on the time axis of the maps "
             "below: baselines, steps, spikes and the secular drift. " +
                 magnetogram_scale_words(elements) + " " + all_faults_words(elements));
  }
  for (const element_year& y : elements) draw_element(m, y, file, station_year);
  end(m);
  page_foot(m, version);
  page.html = finish(m);
  return page;
}

}  // namespace tovira
