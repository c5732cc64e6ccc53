// WdcYear and Qdd: a year file decoded as tovira decodes it, and the QDD
// table as tovira reads it, with tovira's refusals as exceptions.
#include <cmath>
#include <limits>

#include "input/files.h"
#include "module.h"
#include "support/calendar.h"
#include "support/fatal_texts.h"

namespace tovira_python {

namespace {

using tovira::hourly_series;
using tovira::hours_per_day;

// Gives a year whose `text` stays empty, which is how to_wdc() later tells it from a year made in
// memory. `name` is taken as given and not derived from `path`; the messages for a missing element
// quote it.
std::shared_ptr<wdc_year> read_wdc(const std::string& path, const std::string& name) {
  auto year = std::make_shared<wdc_year>();
  year->path = path;
  year->name = name;
  // The GIL is released while the file is read and decoded, so the lambda may touch only C++
  // objects. A failed allocation inside it comes back as MemoryError with the file_memory text.
  tovira::year_file_turn turn = without_gil(tovira::fatal_text::file_memory,
                                            [&] { return tovira::read_year_file(path, name); });
  // Looked at only once without_gil has returned and the GIL is held again, since raising builds a
  // Python exception. raise_refusal never returns, so the move below happens only for a turn
  // without a refusal.
  if (turn.refusal) raise_refusal(path, *turn.refusal);
  year->file = std::move(turn.file);
  return year;
}

// An element counts as present when its series has values, even if each of them was missing before
// the fill. hourly_table takes its columns from this string, so the order of the letters is also
// the order of the columns.
std::string elements_of(const wdc_year& year) {
  std::string letters;
  for (size_t e = 0; e < tovira::element_count; ++e) {
    if (!year.file.series[e].values.empty()) letters += tovira::components[e];
  }
  return letters;
}

// KeyError, as a mapping of element letters raises it, for an element the
// file has no records of.
const hourly_series& series_of(const wdc_year& year, const std::string& letter) {
  // Raises ValueError for anything but one element letter, so `e` is a valid index below.
  size_t e = element_of(letter);
  const hourly_series& s = year.file.series[e];
  if (s.values.empty()) {
    // Names the element by the table's letter, not the caller's, as element_of accepts either
    // case.
    raise_no_element(std::string(tovira::components[e]), year.name, elements_of(year));
  }
  // A reference into `year`, valid only as long as the year lives; the callers copy from it into
  // new arrays.
  return s;
}

// One entry per record in the file's order, so a day that several records carry appears several
// times, in step with the rows of hours() and filled().
py::array_t<int32_t> days(const wdc_year& year, const std::string& letter) {
  const std::vector<int32_t>& d = series_of(year, letter).days;
  py::array_t<int32_t> out(static_cast<py::ssize_t>(d.size()));
  std::copy(d.begin(), d.end(), out.mutable_data());
  return out;
}

// The hours as decoded, NaN where a value was missing before the fill.
py::array_t<double> hours(const wdc_year& year, const std::string& letter) {
  const hourly_series& s = series_of(year, letter);
  py::array_t<double> out({static_cast<py::ssize_t>(s.days.size()), py::ssize_t{hours_per_day}});
  double* p = out.mutable_data();
  // Both sides are flat with 24 values a record, so one index serves: i = 50 is row 2, hour 2.
  // This relies on values.size() being days.size() * 24, which year_from_state checks for a
  // pickled year.
  for (size_t i = 0; i < s.values.size(); ++i) {
    p[i] = tovira::was_missing(s, i) ? std::numeric_limits<double>::quiet_NaN() : s.values[i];
  }
  return out;
}

// Same shape and same was_missing test as hours(), so the two arrays match cell by cell.
py::array_t<bool> filled(const wdc_year& year, const std::string& letter) {
  const hourly_series& s = series_of(year, letter);
  py::array_t<bool> out({static_cast<py::ssize_t>(s.days.size()), py::ssize_t{hours_per_day}});
  bool* p = out.mutable_data();
  for (size_t i = 0; i < s.values.size(); ++i) p[i] = tovira::was_missing(s, i);
  return out;
}

// Every hour of the file's year (rows) for each element with values
// (columns), NaN where no record or a missing hour stood. A day that several
// records carry takes the first, as the analysis does.
py::array_t<double> hourly_table(const wdc_year& year) {
  const int32_t y = year.file.id.file_year;
  // The day number of 31 December serves as the number of days, 365 or 366.
  const int32_t year_days = tovira::relDay(31, 12, y);
  std::string letters = elements_of(year);
  py::array_t<double> out(
      {py::ssize_t{year_days} * hours_per_day, static_cast<py::ssize_t>(letters.size())});
  double* p = out.mutable_data();
  const size_t size = static_cast<size_t>(out.size());
  // Some 60,000 values for a full year: filled without the GIL (no other
  // thread can see the new array yet).
  py::gil_scoped_release release;
  // The loops below write only hours that are present, so days without a record and missing hours
  // keep this NaN.
  std::fill(p, p + size, std::numeric_limits<double>::quiet_NaN());
  for (size_t c = 0; c < letters.size(); ++c) {
    const hourly_series& s =
        year.file.series[static_cast<size_t>(tovira::element_index(letters[c]))];
    tovira::day_starts index = tovira::index_days(s.days);
    // The second bound keeps `day` within 366 as an index into index.first, whatever the year
    // gives.
    for (int32_t day = 1; day <= year_days && day < 367; ++day) {
      // The position in s.values of hour 0 of the day's record, negative when the day has none.
      int32_t at = index.first[static_cast<size_t>(day)];
      if (at < 0) continue;
      for (int32_t h = 0; h < hours_per_day; ++h) {
        size_t i = static_cast<size_t>(at + h);
        // Days count from 1 and rows from 0: day 2, hour 3 is row 27. With 7 columns, column 2 of
        // that row is p[27 * 7 + 2] = p[191].
        size_t row = static_cast<size_t>((day - 1) * hours_per_day + h);
        if (!tovira::was_missing(s, i)) p[row * letters.size() + c] = s.values[i];
      }
    }
  }
  // `release` is declared after `out` and so is destroyed before it: the GIL is held again before
  // any Python object is let go.
  return out;
}

// The test is on the optional, not on the path or on the text's length. The text also travels in
// the pickled state, so a year rebuilt from it answers as the first one did.
py::str to_wdc(const wdc_year& year) {
  if (!year.text) {
    raise_error(year.name + " was read from a WDC file (" + year.path +
                "), whose text is not kept: to_wdc() gives the text of a year made by "
                "read_iaga, read_iaf, read_imagcdf or read_observatory");
  }
  return decoded(*year.text);
}

}  // namespace

// The kind of refusal is told by its message alone: the comparison must match the framed file_open
// text exactly, or a missing file would raise tovira.Error in place of FileNotFoundError.
void raise_refusal(const std::string& path, const tovira::file_refusal& refusal) {
  if (refusal.message == tovira::fatal_text::framed(tovira::fatal_text::file_open)) {
    raise_unopened(path, refusal.message);
  }
  raise_error(refusal.message, refusal.line);
}

// Called from bind_input in qdd.cpp, which declares it by hand, so a change of signature has to be
// made there too. The shared_ptr holder lets analyses and judgements keep the same year alive
// after Python drops its own reference.
void bind_wdc(py::module_& m) {
  py::class_<wdc_year, std::shared_ptr<wdc_year>>(m, "WdcYear",
                                                  "A WDC year file decoded as tovira decodes it.")
      .def_property_readonly("path", [](const wdc_year& y) { return decoded(y.path); })
      .def_property_readonly("name", [](const wdc_year& y) { return decoded(y.name); })
      .def_property_readonly("station",
                             [](const wdc_year& y) { return decoded(y.file.id.station_code); })
      .def_property_readonly("year", [](const wdc_year& y) { return y.file.id.file_year; })
      .def_property_readonly("elements", &elements_of,
                             "The elements with records, in tovira's order (XYZFHDI).")
      .def("days", &days, py::arg("element"),
           "days(self, element)\n--\n\nThe day of the year of each record. KeyError when the "
           "file has no records of the element.")
      .def("hours", &hours, py::arg("element"),
           "hours(self, element)\n--\n\nThe hourly values, (records, 24); NaN where the hour is "
           "missing: a blank "
           "field, a field of 9999, or a field whose value with the record's tabular base "
           "is exactly 9999. KeyError when the file has no records of the element.")
      .def("filled", &filled, py::arg("element"),
           "filled(self, element)\n--\n\n"
           "The hours that tovira fills, (records, 24): those hours() gives as NaN.")
      .def("to_wdc", &to_wdc,
           "to_wdc(self)\n--\n\nThe WDC text of a year made from INTERMAGNET files, as "
           "tovira-wdc writes it, byte for byte. tovira.Error for a year read from a WDC file, "
           "whose text is not kept.")
      .def("_hourly_table", &hourly_table)
      .def("__repr__",
           [](const wdc_year& y) {
             return py::str("<tovira.WdcYear {}: {} {}, elements {}>")
                 .format(decoded(y.name), decoded(y.file.id.station_code), y.file.id.file_year,
                         elements_of(y));
           })
      .def("_state", &year_state);
  // Takes the tuple that `_state` gives and raises ValueError for another layout version or for
  // series whose lengths disagree.
  m.def("_year_from_state", &year_from_state);
  m.def("_read_wdc", &read_wdc, py::arg("path"), py::arg("name"));
}

}  // namespace tovira_python
