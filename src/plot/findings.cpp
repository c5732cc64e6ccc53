/*
 * Attaches the results of assess_year to the elements of a page and puts them into words.
 * judge_elements turns each fault's positions in the series into cells of the year, and files the
 * notes on Q-days under their month. The wording functions and marks_drawn only read the faults
 * stored that way, so they must run after it. It appends to what an element already holds, so a
 * second run on the same elements would double the entries.
 */
#include "plot/findings.h"

#include <algorithm>

#include "support/vocabulary.h"

namespace tovira {

namespace {

// The cell (day of the year from 0, times 24, plus the hour) of position
// `at` of a series: its record's day and its hour; -1 outside the year.
int32_t cell_of(const hourly_series& s, int32_t at, int32_t days) {
  // Records are looked up by position, since the series need not hold every day: position 50 is
  // hour 2 of record 2, and if that record is day 10 the cell is 9 * 24 + 2 = 218.
  size_t k = static_cast<size_t>(at) / hours_per_day;
  if (at < 0 || k >= s.days.size()) return -1;
  int32_t day = s.days[k];
  if (day < 1 || day > days) return -1;
  return (day - 1) * hours_per_day + at % hours_per_day;
}

fault_mark mark_of(const quality_fault& f, const hourly_series& s, const element_year& y,
                   int32_t file_year) {
  fault_mark mark;
  mark.kind = f.kind;
  mark.size = f.size;
  mark.text = fault_text(f, s, y.element, file_year);
  // A step is marked at its first hour alone; other kinds cover their whole length, at least one
  // hour.
  int32_t covered = f.kind == fault_kind::step ? 1 : std::max(1, f.hours);
  for (int32_t h = 0; h < covered; ++h) {
    int32_t cell = cell_of(s, f.at + h, y.days);
    if (cell >= 0) mark.cells.push_back(cell);
  }
  return mark;
}

}  // namespace

void judge_elements(const year_file& file, const quality_params& params,
                    std::vector<element_year>& elements) {
  std::vector<element_quality> judged =
      assess_year(file.series, file.id.file_year, &file.qd_days, params);
  for (const element_quality& q : judged) {
    auto y = std::find_if(elements.begin(), elements.end(),
                          [&](const element_year& e) { return e.element == q.element; });
    // A judged element the page does not show is passed over.
    if (y == elements.end()) continue;
    const hourly_series& s = file.series[q.element];
    for (const quality_fault& f : q.faults) {
      fault_mark mark = mark_of(f, s, *y, file.id.file_year);
      // A fault wholly outside the year is dropped, so every fault added here has at least one
      // cell; the drawing code takes the first cell without checking.
      if (!mark.cells.empty()) y->faults.push_back(std::move(mark));
    }
    for (const qday_shift& shift : q.qdays) {
      // The month is checked before it serves as an index below.
      if (shift.month < 1 || shift.month > 12 || !qday_worth_telling(shift, params)) continue;
      y->qday_notes[static_cast<size_t>(shift.month - 1)].push_back(
          qday_text(shift, q.faults, params, q.element));
    }
  }
}

std::string faults_words(const element_year& y) {
  std::string words;
  // With 23 faults the text lists the first 20 and ends in "; and 3 more".
  size_t listed = std::min(y.faults.size(), listed_faults);
  for (size_t k = 0; k < listed; ++k) {
    if (k > 0) words += "; ";
    words += y.faults[k].text;
  }
  if (y.faults.size() > listed) {
    words += "; and " + std::to_string(y.faults.size() - listed) + " more";
  }
  return words;
}

std::string all_faults_words(const std::vector<element_year>& elements) {
  std::string words;
  for (const element_year& y : elements) {
    if (y.faults.empty()) continue;
    words += words.empty() ? "Found in the data, marked at their hours: " : ". ";
    words += std::string(components[y.element]) + ": " + faults_words(y);
  }
  return words.empty() ? "No step, spike or stuck run was found." : words + ".";
}

size_t marks_drawn(const element_year& y) {
  return std::min(y.faults.size(), marked_faults);
}

}  // namespace tovira
