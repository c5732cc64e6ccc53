// Analysis: a year's figures per element and month, computed by the library
// functions tovira's analyse_year calls, and both reports' texts as tovira
// writes them.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/reports.h"
#include "module.h"
#include "support/fatal_texts.h"

namespace tovira_python {

namespace {

using tovira::hours_per_day;

// A summary line's figures; printing each with the report's format gives
// the report's text.
struct month_record {
  int32_t month;
  float sum_of_delta, q_average, d_average, a_average;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Shorter reports are copied with the GIL held: giving it up and taking it
// back again would cost the other threads more than the copy.
constexpr size_t copy_without_gil = size_t{256} << 10;

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 128;
}

// A daily report line as the library writes it: the day, the element, 24
// figures and the day's sum, each in its field, for values of up to 12
// digits before the point.
constexpr size_t daily_line_room = 384;

// The header and a daily line for every day of the year of each of
// `elements` elements, whatever records the file holds.
constexpr size_t daily_room(size_t elements) {
  return (elements * 366 + 1) * daily_line_room;
}

size_t daily_room(const tovira::year_file& file) {
  size_t elements = 0;
  for (const tovira::hourly_series& s : file.series) elements += !s.values.empty();
  return daily_room(elements);
}

// A Python text of up to `room` ASCII characters, made with the GIL held and
// written without it: no other thread can see it until it is taken.
class ascii_text {
 public:
  // No room: nothing made, nothing fits.
  explicit ascii_text(size_t room)
      : room_(room), text_(room ? PyUnicode_New(static_cast<Py_ssize_t>(room), 127) : nullptr) {
    if (room && text_ == nullptr) throw py::error_already_set();
  }
  ascii_text(const ascii_text&) = delete;
  ascii_text& operator=(const ascii_text&) = delete;
  ~ascii_text() { Py_XDECREF(text_); }

  // Without the GIL: where the report's lines go (none without room).
  tovira::text_room room() {
    char* begin = text_ ? static_cast<char*>(PyUnicode_DATA(text_)) : nullptr;
    return {begin, begin ? begin + room_ : nullptr};
  }

  // Without the GIL: the text is what `filled` (from room()) holds, when
  // that fitted and is ASCII.
  bool keep(const tovira::text_room& filled) {
    if (text_ == nullptr || filled.overflowed) return false;
    std::string_view text(
        static_cast<const char*>(PyUnicode_DATA(text_)),
        static_cast<size_t>(filled.at - static_cast<char*>(PyUnicode_DATA(text_))));
    if (!is_ascii(text)) return false;
    length_ = text.size();
    return true;
  }

  // With the GIL: the text cut to what was kept; a null object when
  // nothing was.
  py::object take() {
    if (!length_) return {};
    if (PyUnicode_Resize(&text_, static_cast<Py_ssize_t>(*length_)) < 0) {
      throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(std::exchange(text_, nullptr));
  }

 private:
  size_t room_;
  PyObject* text_;
  std::optional<size_t> length_;
};

// The figures of every element with values, without the GIL.
void analyse_series(year_analysis& a) {
  const tovira::year_file& file = a.year->file;
  a.elements.reserve(file.series.size());
  for (size_t e = 0; e < file.series.size(); ++e) {
    const tovira::hourly_series& s = file.series[e];
    if (s.values.empty()) continue;
    element_months& em = a.elements.emplace_back();
    em.element = e;
    tovira::day_starts index = tovira::index_days(s.days);
    for (int32_t month = 1; month <= 12; ++month) {
      size_t m = static_cast<size_t>(month - 1);
      em.stats[m] = tovira::compute_month_stats(s, index, file.id.file_year, month, a.qd_days[m]);
      tovira::daily_deviations(s.values, em.stats[m], em.deviations[m]);
    }
  }
}

// Both reports and the warnings, without the GIL: the daily report into
// `daily` (a string, or the room of its Python text).
template <typename Daily>
void write_reports(year_analysis& a, Daily& daily) {
  const tovira::year_file& file = a.year->file;
  a.summary_report.clear();
  a.warnings.clear();
  tovira::reports out = tovira::report_texts(a.summary_report, daily, a.warnings);
  tovira::analyse_year(file.series, file.id.file_year, a.qd_days, out, a.year->name);
}

// A report as Python text, as pybind11 would decode it (UTF-8); ASCII, the
// usual case, is copied into the text at once, without the GIL, instead of
// decoded with it held: threads wait for the GIL for less.
py::str report_text(const std::string& report, bool ascii) {
  if (!ascii) return py::str(report);
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(report.size()), 127);
  if (text == nullptr) throw py::error_already_set();
  py::str out = py::reinterpret_steal<py::str>(text);
  if (report.size() < copy_without_gil) {
    std::memcpy(PyUnicode_DATA(text), report.data(), report.size());
    return out;
  }
  // No other thread can see the new text yet.
  py::gil_scoped_release release;
  std::memcpy(PyUnicode_DATA(text), report.data(), report.size());
  return out;
}

// The rest of a file's turn after its reading, without the GIL: the
// Q-days and D-days that `days(id, out)` puts in `out` (or the refusal it
// gives instead), the figures and both reports. The daily report is
// written straight into `daily`, the room of its Python text, and only
// where it does not fit there (or is not ASCII) into a string of its own.
template <typename Days>
std::optional<tovira::file_refusal> analyse_read_year(year_analysis& a, ascii_text& daily,
                                                      Days&& days) {
  std::optional<tovira::file_refusal> refusal = days(a.year->file.id, a.qd_days);
  if (refusal) return refusal;
  analyse_series(a);
  tovira::text_room room = daily.room();
  if (room.at != nullptr) {
    write_reports(a, room);
    if (daily.keep(room)) {
      a.ascii_reports = is_ascii(a.summary_report);
      return std::nullopt;
    }
  }
  // Grown once, instead of by doubling through a megabyte.
  a.daily_report.reserve(daily_room(a.year->file));
  write_reports(a, a.daily_report);
  a.ascii_reports = is_ascii(a.summary_report) && is_ascii(a.daily_report);
  return std::nullopt;
}

// The analysis of `year` with the Q-days and D-days of analyse_read_year's
// `days`, or tovira.Error with the refusal it gives instead.
template <typename Days>
std::shared_ptr<year_analysis> analysis_of(std::shared_ptr<const wdc_year> year, Days&& days) {
  auto a = std::make_shared<year_analysis>();
  a->year = std::move(year);
  // The daily report's Python text is made here at its largest size and
  // written as the analysis ends, without the GIL: daily_report() then costs
  // no second wait for the GIL, which is what eight threads lost most time
  // on, and the report is written once, not also copied.
  ascii_text daily(daily_room(a->year->file));
  std::optional<tovira::file_refusal> refusal = without_gil(
      tovira::fatal_text::file_memory, [&] { return analyse_read_year(*a, daily, days); });
  if (refusal) raise_error(refusal->message);
  a->daily_text = daily.take();
  return a;
}

// The Q-days and D-days of the year a file names, from `table`, or its
// refusal.
auto days_from(const qdd& table) {
  return [&](const tovira::wdc_identity& id, tovira::year_qd_days& out) {
    tovira::year_file file_days;
    file_days.id = id;
    std::optional<tovira::file_refusal> refusal = tovira::take_qd_days(table.table, file_days);
    out = file_days.qd_days;
    return refusal;
  };
}

std::shared_ptr<year_analysis> analyse(std::shared_ptr<wdc_year> year, const qdd& table) {
  return analysis_of(std::move(year), days_from(table));
}

// read_wdc and analyse in one turn, which waits for the GIL once: the file
// is read, analysed and both reports made while it is released.
std::shared_ptr<year_analysis> analyse_file(const std::string& path, const std::string& name,
                                            const qdd& table) {
  auto year = std::make_shared<wdc_year>();
  year->path = path;
  year->name = name;
  auto a = std::make_shared<year_analysis>();
  // Room for any year file's daily report (a megabyte), made before the
  // file is read: only what the report fills is ever touched.
  ascii_text daily(daily_room(tovira::element_count));
  std::optional<tovira::file_refusal> read_refusal, days_refusal;
  without_gil(tovira::fatal_text::file_memory, [&] {
    tovira::year_file_turn turn = tovira::read_year_file(path, name);
    read_refusal = std::move(turn.refusal);
    if (read_refusal) return;
    year->file = std::move(turn.file);
    a->year = year;
    days_refusal = analyse_read_year(*a, daily, days_from(table));
  });
  if (read_refusal) raise_refusal(path, *read_refusal);
  if (days_refusal) raise_error(days_refusal->message);
  a->daily_text = daily.take();
  return a;
}

std::string analysed_elements(const year_analysis& a) {
  std::string letters;
  for (const element_months& em : a.elements) letters += tovira::components[em.element];
  return letters;
}

// The element's place in a.elements; none when the file has no records of it.
std::optional<size_t> place_of(const year_analysis& a, size_t e) {
  for (size_t at = 0; at < a.elements.size(); ++at) {
    if (a.elements[at].element == e) return at;
  }
  return std::nullopt;
}

element_view element(const std::shared_ptr<year_analysis>& a, const std::string& letter) {
  size_t e = element_of(letter);
  std::optional<size_t> at = place_of(*a, e);
  if (!at) {
    raise_no_element(std::string(tovira::components[e]), a->year->name, analysed_elements(*a));
  }
  return {a, *at};
}

// `in`, as a mapping of element letters answers it: false for anything
// that is not the letter of an element with records.
bool holds(const year_analysis& a, const py::object& key) {
  if (!py::isinstance<py::str>(key) || py::len(key) != 1) return false;
  Py_UCS4 letter = PyUnicode_ReadChar(key.ptr(), 0);
  int e = letter < 128 ? tovira::element_index(static_cast<char>(letter)) : -1;
  return e >= 0 && place_of(a, static_cast<size_t>(e)).has_value();
}

py::array_t<month_record> months(const element_view& v) {
  const element_months& em = v.months();
  py::array_t<month_record> out(12);
  month_record* p = out.mutable_data();
  for (size_t m = 0; m < 12; ++m) {
    tovira::month_figures f = tovira::summary_figures(em.element, em.stats[m], em.deviations[m]);
    p[m] = {static_cast<int32_t>(m + 1), f.value[0], f.value[1], f.value[2], f.value[3]};
  }
  return out;
}

py::array_t<float> quiet_level(const element_view& v) {
  const element_months& em = v.months();
  py::array_t<float> out({py::ssize_t{12}, py::ssize_t{hours_per_day}});
  float* p = out.mutable_data();
  for (size_t m = 0; m < 12; ++m) {
    for (size_t h = 0; h < hours_per_day; ++h) {
      p[m * hours_per_day + h] = em.stats[m].q_missing ? nan : em.stats[m].quiet_level[h];
    }
  }
  return out;
}

size_t month_at(int32_t month) {
  if (month < 1 || month > 12) throw py::value_error("month " + std::to_string(month));
  return static_cast<size_t>(month - 1);
}

py::array_t<float> deviations(const element_view& v, int32_t month) {
  const tovira::month_deviations& dev = v.months().deviations[month_at(month)];
  py::array_t<float> out({py::ssize_t{dev.days}, py::ssize_t{hours_per_day}});
  float* p = out.mutable_data();
  for (size_t d = 0; d < static_cast<size_t>(dev.days); ++d) {
    for (size_t h = 0; h < hours_per_day; ++h) {
      p[d * hours_per_day + h] = dev.row[d].missing ? nan : dev.row[d].deviation[h];
    }
  }
  return out;
}

py::array_t<float> signed_deviations(const element_view& v, int32_t month) {
  const element_months& em = v.months();
  const tovira::month_stats& stats = em.stats[month_at(month)];
  const tovira::month_deviations& dev = em.deviations[month_at(month)];
  py::array_t<float> out({py::ssize_t{stats.month_days}, py::ssize_t{hours_per_day}});
  float* p = out.mutable_data();
  tovira::signed_deviations(v.analysis->year->file.series[em.element].values, stats, p);
  for (size_t d = 0; d < static_cast<size_t>(dev.days); ++d) {
    if (dev.row[d].missing) std::fill(p + d * hours_per_day, p + (d + 1) * hours_per_day, nan);
  }
  return out;
}

// The day of the year of the record each deviation row comes from: row d
// is the d-th run of 24 values from the month's first hour, by position in
// the series, whatever days the records carry. 0 where the row has no
// record (the month's first day absent, or the series ended).
py::array_t<int32_t> row_days(const element_view& v, int32_t month) {
  const element_months& em = v.months();
  const tovira::month_stats& stats = em.stats[month_at(month)];
  const std::vector<int32_t>& days = v.analysis->year->file.series[em.element].days;
  py::array_t<int32_t> out(py::ssize_t{stats.month_days});
  int32_t* p = out.mutable_data();
  size_t first = static_cast<size_t>(stats.month_start) / hours_per_day;
  for (size_t d = 0; d < static_cast<size_t>(stats.month_days); ++d) {
    p[d] = !stats.start_missing && first + d < days.size() ? days[first + d] : 0;
  }
  return out;
}

py::array_t<float> day_sums(const element_view& v, int32_t month) {
  const tovira::month_deviations& dev = v.months().deviations[month_at(month)];
  py::array_t<float> out(py::ssize_t{dev.days});
  float* p = out.mutable_data();
  for (size_t d = 0; d < static_cast<size_t>(dev.days); ++d) {
    p[d] = dev.row[d].missing ? nan : dev.row[d].day_sum;
  }
  return out;
}

py::list warnings(const year_analysis& a) {
  py::list out;
  for (const std::string& w : a.warnings) out.append(decoded(w));
  return out;
}

std::string analysis_repr(const year_analysis& a) {
  return py::str("<tovira.Analysis of {}: {} {}, elements {}>")
      .format(decoded(a.year->name), decoded(a.year->file.id.station_code),
              a.year->file.id.file_year, analysed_elements(a));
}

std::string element_repr(const element_view& v) {
  const year_analysis& a = *v.analysis;
  return py::str("<tovira.ElementAnalysis {} of {}: {} {}>")
      .format(tovira::components[v.months().element], decoded(a.year->name),
              decoded(a.year->file.id.station_code), a.year->file.id.file_year);
}

}  // namespace

std::shared_ptr<year_analysis> analyse_days(std::shared_ptr<const wdc_year> year,
                                            const tovira::year_qd_days& qd_days) {
  return analysis_of(std::move(year), [&](const tovira::wdc_identity&, tovira::year_qd_days& out) {
    out = qd_days;
    return std::optional<tovira::file_refusal>();
  });
}

void bind_analysis(py::module_& m) {
  PYBIND11_NUMPY_DTYPE(month_record, month, sum_of_delta, q_average, d_average, a_average);
  py::class_<year_analysis, std::shared_ptr<year_analysis>>(
      m, "Analysis",
      "A year's analysis, element by element, as tovira makes it: a mapping of the element "
      "letters with records (in tovira's order, XYZFHDI) to their ElementAnalysis.")
      .def_property_readonly("elements", &analysed_elements,
                             "The letters of the elements analysed, in tovira's order.")
      .def_property_readonly(
          "station", [](const year_analysis& a) { return decoded(a.year->file.id.station_code); })
      .def_property_readonly("year",
                             [](const year_analysis& a) { return a.year->file.id.file_year; })
      .def_property_readonly(
          "wdc_year",
          [](const year_analysis& a) { return std::const_pointer_cast<wdc_year>(a.year); },
          "The WdcYear analysed.")
      .def("__getitem__", &element, py::arg("element"),
           "__getitem__(self, element)\n--\n\nThe element's ElementAnalysis; KeyError when "
           "the file has no records of it.")
      .def("__contains__", &holds, py::arg("element"), "__contains__(self, element)\n--\n\n")
      .def(
          "__len__", [](const year_analysis& a) { return a.elements.size(); },
          "__len__(self)\n--\n\n")
      .def(
          "__iter__",
          [](const year_analysis& a) { return py::iter(py::str(analysed_elements(a))); },
          "__iter__(self)\n--\n\nThe element letters, in tovira's order.")
      .def(
          "summary_report",
          [](const year_analysis& a) { return report_text(a.summary_report, a.ascii_reports); },
          "summary_report(self)\n--\n\n"
          "The summary report, byte for byte as tovira writes its file.")
      .def(
          "daily_report",
          [](const year_analysis& a) -> py::object {
            if (a.daily_text) return a.daily_text;
            return report_text(a.daily_report, a.ascii_reports);
          },
          "daily_report(self)\n--\n\n"
          "The daily report, byte for byte as tovira writes its file.")
      .def_property_readonly("warnings", &warnings,
                             "The warnings tovira writes for the file, without their line ends.")
      .def("__repr__", &analysis_repr)
      .def("_state", &analysis_state);
  m.def("_analysis_from_state", &analysis_from_state);
  py::class_<element_view>(m, "ElementAnalysis", "One element's twelve months.")
      .def_property_readonly(
          "_year", [](const element_view& v) { return v.analysis->year->file.id.file_year; })
      .def_property_readonly(
          "element",
          [](const element_view& v) { return std::string(tovira::components[v.months().element]); })
      .def_property_readonly("months", &months,
                             "Per month: sum_of_delta and the Q, D and A averages, the summary "
                             "line's float32 figures (9999 where it shows the missing marker).")
      .def_property_readonly("quiet_level", &quiet_level, "(12, 24); NaN for a month without.")
      .def("deviations", &deviations, py::arg("month"),
           "deviations(self, month)\n--\n\n"
           "(days, 24): the absolute deviations, one row per day of the month by tovira's "
           "positional walk (row d is the d-th run of 24 values from the month's first "
           "hour; dates() gives each row's date); NaN on a missing row.")
      .def("signed_deviations", &signed_deviations, py::arg("month"),
           "signed_deviations(self, month)\n--\n\n"
           "(days, 24): each hour's value minus its quiet level, rows as deviations() "
           "has them; NaN on a missing row.")
      .def("_row_days", &row_days, py::arg("month"))
      .def("day_sums", &day_sums, py::arg("month"),
           "day_sums(self, month)\n--\n\n"
           "(days,): the daily sums, rows as deviations() has them; NaN on a missing row.")
      .def("__repr__", &element_repr);
  m.def("_analyse_file", &analyse_file, py::arg("path"), py::arg("name"),
        py::arg("qdd").none(false));
  // Not None: a null year or table would be read as one.
  m.def("analyse", &analyse, py::arg("year").none(false), py::arg("qdd").none(false),
        "analyse(year, qdd)\n--\n\n"
        "The year's analysis with the QDD table's Q-days and D-days; tovira.Error when the "
        "table cannot give them.");
}

}  // namespace tovira_python
