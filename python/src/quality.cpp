// Judgement: what the library's judge of the data finds in a year, as
// tovira-check reports it: steps, spikes and stuck runs per element, and the
// leave-one-out shifts of each month's quiet level by its Q-days.
#include "analysis/quality.h"

#include <cmath>
#include <limits>

#include "analysis/quality_options.h"
#include "module.h"
#include "support/fatal_texts.h"

namespace tovira_python {

namespace {

using tovira::hours_per_day;

// A year judged, with or without a QDD table (without: no Q-day shifts).
struct year_judgement {
  std::shared_ptr<const wdc_year> year;
  bool with_qdd = false;
  tovira::year_qd_days qd_days{};  // the year's Q-days and D-days, with a table
  tovira::quality_params params;
  std::vector<tovira::element_quality> elements;
};

// The file's units (nT; tenths of minutes of arc for D and I) per unit of
// the module's arrays (nT; degrees).
double units_per_value(size_t element) {
  return tovira::is_angle(element) ? 600.0 : 1.0;
}

const char* kind_code(tovira::fault_kind kind) {
  switch (kind) {
    case tovira::fault_kind::step:
      return "step";
    case tovira::fault_kind::spike:
      return "spike";
    case tovira::fault_kind::stuck:
      break;
  }
  return "stuck";
}

// The hour of the year (from 0 at 1 January 00 UT) of position `at` of a
// series: its record's day and its hour.
int64_t hour_of_year(const tovira::hourly_series& s, int32_t at) {
  const int32_t day = s.days[static_cast<size_t>(at) / hours_per_day];
  return int64_t{day - 1} * hours_per_day + at % hours_per_day;
}

// The shift of the hour that moves most (the first of them), in twentieths.
int32_t largest_signed(const tovira::qday_shift& q) {
  int32_t most = 0;
  for (int32_t t : q.twentieths) {
    if (std::abs(t) > std::abs(most)) most = t;
  }
  return most;
}

// Per finding, as tovira-check reports them, element by element: (element,
// kind, hour of the year, hours, size in the arrays' unit, words).
py::list records(const year_judgement& j) {
  py::list out;
  const tovira::year_file& file = j.year->file;
  for (const tovira::element_quality& q : j.elements) {
    const tovira::hourly_series& s = file.series[q.element];
    const std::string letter(tovira::components[q.element]);
    const double per = units_per_value(q.element);
    for (const tovira::quality_fault& f : q.faults) {
      out.append(py::make_tuple(letter, kind_code(f.kind), hour_of_year(s, f.at), f.hours,
                                f.size / per,
                                decoded(tovira::fault_text(f, s, q.element, file.id.file_year))));
    }
    for (const tovira::qday_shift& d : q.qdays) {
      if (!tovira::qday_worth_telling(d, j.params)) continue;
      out.append(py::make_tuple(letter, "qday-shift", hour_of_year(s, d.at), 0,
                                largest_signed(d) / 20.0 / per,
                                decoded(tovira::qday_text(d, q.faults, j.params, q.element))));
    }
  }
  return out;
}

std::string judged_elements(const year_judgement& j) {
  std::string letters;
  for (const tovira::element_quality& q : j.elements) letters += tovira::components[q.element];
  return letters;
}

// (12, 5, 24): per month, Q-day (in the table's order) and hour, the new
// quiet level minus the old when the day is left out; NaN where the month
// lacks its five Q-days, or without a table.
py::array_t<double> qday_shifts(const year_judgement& j, const std::string& letter) {
  const size_t e = element_of(letter);
  const tovira::element_quality* q = nullptr;
  for (const tovira::element_quality& each : j.elements) {
    if (each.element == e) q = &each;
  }
  if (q == nullptr) {
    raise_no_element(std::string(tovira::components[e]), j.year->name, judged_elements(j));
  }
  constexpr py::ssize_t set = tovira::days_per_set;
  py::array_t<double> out({py::ssize_t{12}, set, py::ssize_t{hours_per_day}});
  double* p = out.mutable_data();
  std::fill(p, p + 12 * set * hours_per_day, std::numeric_limits<double>::quiet_NaN());
  const double per = units_per_value(e);
  for (const tovira::qday_shift& d : q->qdays) {
    const size_t row =
        (static_cast<size_t>(d.month - 1) * set + static_cast<size_t>(d.rank)) * hours_per_day;
    for (size_t h = 0; h < hours_per_day; ++h) p[row + h] = d.twentieths[h] / 20.0 / per;
  }
  return out;
}

// Judges `j`'s year with its Q-days (when it has them) and thresholds.
void assess(year_judgement& j) {
  without_gil(tovira::fatal_text::file_memory, [&] {
    const tovira::year_file& file = j.year->file;
    j.elements = tovira::assess_year(file.series, file.id.file_year,
                                     j.with_qdd ? &j.qd_days : nullptr, j.params);
  });
}

std::shared_ptr<year_judgement> judge(std::shared_ptr<wdc_year> year, const py::object& table) {
  auto j = std::make_shared<year_judgement>();
  if (!table.is_none()) {
    tovira::year_file days;
    days.id = year->file.id;
    const qdd& q = table.cast<const qdd&>();
    if (auto refusal = tovira::take_qd_days(q.table, days)) raise_error(refusal->message);
    j->with_qdd = true;
    j->qd_days = days.qd_days;
  }
  j->year = std::move(year);
  assess(*j);
  return j;
}

// The pickled state: the year, its Q-days and D-days (None without a table)
// and the thresholds by their options' names. The judgement is made again
// where it lands, by the same code and so the same.
constexpr int judgement_state_version = 1;

py::tuple judgement_state(const year_judgement& j) {
  py::object days = py::none();
  if (j.with_qdd) {
    py::list all;
    for (const auto& month : j.qd_days) {
      for (int32_t day : month) all.append(day);
    }
    days = py::tuple(all);
  }
  py::dict thresholds;
  for (const tovira::quality_option& o : tovira::quality_options())
    thresholds[py::str(std::string(o.name))] = j.params.*o.field;
  return py::make_tuple(judgement_state_version, std::const_pointer_cast<wdc_year>(j.year), days,
                        thresholds);
}

std::shared_ptr<year_judgement> judgement_from_state(const py::tuple& state) {
  if (state.size() != 4 || py::cast<int>(state[0]) != judgement_state_version)
    throw py::value_error("not a tovira state of this version");
  auto j = std::make_shared<year_judgement>();
  j->year = py::cast<std::shared_ptr<wdc_year>>(state[1]);
  if (!j->year) throw py::value_error("not a tovira state");
  if (!state[2].is_none()) {
    py::tuple days = py::cast<py::tuple>(state[2]);
    if (days.size() != 12 * j->qd_days[0].size()) throw py::value_error("not a tovira state");
    size_t k = 0;
    for (auto& month : j->qd_days) {
      for (int32_t& day : month) day = py::cast<int32_t>(days[k++]);
    }
    j->with_qdd = true;
  }
  py::dict thresholds = py::cast<py::dict>(state[3]);
  if (thresholds.size() != tovira::quality_options().size())
    throw py::value_error("not a tovira state: thresholds of another judge");
  for (const tovira::quality_option& o : tovira::quality_options()) {
    py::str name(std::string(o.name));
    if (!thresholds.contains(name))
      throw py::value_error("not a tovira state: thresholds of another judge");
    const int32_t value = py::cast<int32_t>(thresholds[name]);
    if (value < o.least || value > o.greatest || value % o.grain != 0)
      throw py::value_error("not a tovira state: a threshold out of its range");
    j->params.*o.field = value;
  }
  assess(*j);
  return j;
}

std::string judgement_repr(const year_judgement& j) {
  size_t found = 0;
  for (const tovira::element_quality& q : j.elements) found += q.faults.size();
  return py::str("<tovira.Judgement of {}: {} {}, elements {}, {} faults{}>")
      .format(decoded(j.year->name), decoded(j.year->file.id.station_code),
              j.year->file.id.file_year, judged_elements(j), found,
              j.with_qdd ? "" : ", no Q-days");
}

}  // namespace

void bind_quality(py::module_& m) {
  py::class_<year_judgement, std::shared_ptr<year_judgement>>(
      m, "Judgement",
      "What the judge of the data finds in a year, as tovira-check reports it: steps, spikes "
      "and stuck runs per element, and the Q-days that move a month's quiet level.")
      .def_property_readonly("elements", &judged_elements,
                             "The letters of the elements judged (those with data), in "
                             "tovira's order.")
      .def_property_readonly(
          "wdc_year",
          [](const year_judgement& j) { return std::const_pointer_cast<wdc_year>(j.year); },
          "The WdcYear judged.")
      .def("_records", &records)
      .def("qday_shifts", &qday_shifts, py::arg("element"),
           "qday_shifts(self, element)\n--\n\n"
           "(12, 5, 24) float64: per month, Q-day (in the QDD table's order) and hour, how "
           "much leaving the day out would move the month's quiet level (the mean of the other "
           "four minus that of all five), in nT or degrees as the analysis gives the quiet "
           "level; NaN where the month lacks its five Q-days, and everywhere without a QDD "
           "table.")
      .def("__repr__", &judgement_repr)
      .def("_state", &judgement_state);
  m.def("_judge", &judge, py::arg("year").none(false), py::arg("qdd").none(true));
  m.def("_judgement_from_state", &judgement_from_state);
}

}  // namespace tovira_python
