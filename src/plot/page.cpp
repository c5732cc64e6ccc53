#include "plot/page.h"

#include <vector>

#include "analysis/reports.h"
#include "plot/deviation_figure.h"
#include "plot/page_frame.h"
#include "plot/quiet_figure.h"
#include "plot/scales.h"
#include "plot/year_figures.h"
#include "support/calendar.h"
#include "support/markup.h"

namespace tovira {

namespace {

void draw_month_table(markup& m, const element_year& y, const std::string& heading,
                      const std::string& summary_name) {
  start(m, "table", {{"class", "months"}});
  element(m, "caption", {}, heading + ": the month lines of " + summary_name);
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
    for (size_t i = 0; i < f.value.size(); ++i) {
      element(m, "td", {{"class", "num"}}, report_figure(f.value[i], f.decimals[i]));
    }
    std::string days;
    for (int32_t i = 0; i < y.filled[k].count; ++i) {
      if (i > 0) days += ' ';
      days += std::to_string(y.filled[k].day[static_cast<size_t>(i)]);
    }
    element(m, "td", {}, days);
    element(m, "td", {}, y.incomplete[k] ? "incomplete data" : "");
    end(m);
  }
  end(m);
  end(m);
}

// The elements with values, analysed, and what the index shows of them.
std::vector<element_year> analyse_elements(const year_file& file, page_summary& summary) {
  std::vector<element_year> elements;
  for (size_t e = 0; e < file.series.size(); ++e) {
    if (file.series[e].values.empty()) continue;
    elements.push_back(analyse_element(file.series[e], e, file.id.file_year, file.qd_days));
    summary.elements += components[e];
    std::array<float, 12> sums{};
    std::array<bool, 12> sums_missing{};
    for (size_t k = 0; k < 12; ++k) {
      sums[k] = elements.back().figures[k].value[0];
      sums_missing[k] = elements.back().sum_missing[k];
    }
    summary.month_sum.push_back(sums);
    summary.month_sum_missing.push_back(sums_missing);
  }
  return elements;
}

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

void draw_element(markup& m, const element_year& y, const year_file& file,
                  const std::string& station_year) {
  std::string letter(components[y.element]);
  std::string heading = station_year + ", element " + letter;
  start(m, "section", {{"class", "element"}, {"id", "e-" + letter}});
  element(m, "h2", {}, heading + " (" + std::string(unit_of(y.element)) + ")");
  if (!y.has_data) {
    element(m, "p", {{"class", "warning"}},
            "No data: every hour of element " + letter +
                " is missing in the file. Its deviations are zero and its averages the "
                "missing marker as computed; they mean nothing.");
  }
  draw_deviation_figure(m, y, file.qd_days, heading);
  draw_quiet_figure(m, y, heading);
  draw_month_table(m, y, heading, summary_report_name("", file.id.station_code, file.id.file_year));
  end(m);
}

}  // namespace

std::string page_name(const std::string& station_code, int32_t file_year) {
  return report_stem(station_code, file_year) + ".html";
}

year_page draw_year_page(const year_file& file, const std::string& file_name,
                         std::string_view version) {
  year_page page;
  page_summary& summary = page.summary;
  const std::string& code = file.id.station_code;
  int32_t year = file.id.file_year;
  summary.page_name = page_name(code, year);
  summary.station_code = code;
  summary.file_year = year;
  summary.file_name = file_name;
  std::vector<element_year> elements = analyse_elements(file, summary);

  std::string station_year = code + " " + std::to_string(year);
  markup m;
  m.text.reserve(800 * 1024);
  start_page(m, station_year + ": deviations from the quiet level");
  draw_header(m, file, file_name, summary.elements, elements);
  for (const element_year& y : elements) draw_element(m, y, file, station_year);
  page_foot(m, version);
  page.html = finish(m);
  return page;
}

}  // namespace tovira
