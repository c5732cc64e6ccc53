// Qdd: the QDD table as tovira reads it, and the year check as tovira makes
// it before a file's analysis.
#include <sys/stat.h>

#include <algorithm>

#include "input/files.h"
#include "module.h"
#include "support/fatal_texts.h"

namespace tovira_python {

namespace {

std::shared_ptr<qdd> read_qdd(const std::string& path) {
  // Only a regular file, as read_wdc takes: opening a FIFO would wait for a
  // writer that may never come, with the caller's interpreter held.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    raise_unopened(path, tovira::fatal_text::framed(tovira::fatal_text::qdd_open));
  }
  auto table = std::make_shared<qdd>();
  table->path = path;
  bool loaded = without_gil(tovira::fatal_text::qdd_memory, [&] {
    std::optional<tovira::qdd_data> data = tovira::load_qdd(path.c_str());
    if (data) table->table = tovira::parse_qdd(data->lines);
    return data.has_value();
  });
  if (!loaded) raise_unopened(path, tovira::fatal_text::framed(tovira::fatal_text::qdd_open));
  return table;
}

// tovira.Error with tovira's message when the table cannot give `year`.
void check_year(const qdd& table, int32_t year) {
  int32_t bad_month = tovira::qdd_year_fault(table.table, year);
  if (bad_month >= 0) raise_error(tovira::qdd_year_message(bad_month, year));
}

// The month's Q-days and D-days as days of the month, in QDD order.
py::tuple month_days(const qdd& table, int32_t year, int32_t month) {
  if (month < 1 || month > 12) throw py::value_error("month " + std::to_string(month));
  check_year(table, year);
  int32_t row = tovira::check_qdd_year(table.table, year).start + month - 1;
  py::list quiet, disturbed;
  for (int32_t k = 0; k < tovira::days_per_set; ++k) {
    quiet.append(tovira::qdd_day(table.table, row, k));
    disturbed.append(tovira::qdd_day(table.table, row, tovira::days_per_set + k));
  }
  return py::make_tuple(quiet, disturbed);
}

// The file's name and the years its rows name, first and last.
std::string qdd_repr(const qdd& q) {
  const std::vector<int32_t>& years = q.table.year;
  std::string name = q.path.substr(q.path.find_last_of('/') + 1);
  if (years.empty()) return py::str("<tovira.Qdd {}: no rows>").format(decoded(name));
  auto [low, high] = std::minmax_element(years.begin(), years.end());
  return py::str("<tovira.Qdd {}: {} rows, years {} to {}>")
      .format(decoded(name), q.table.rows, *low, *high);
}

}  // namespace

void bind_wdc(py::module_& m);

void bind_input(py::module_& m) {
  bind_wdc(m);
  py::class_<qdd, std::shared_ptr<qdd>>(m, "Qdd", "A QDD table as tovira reads it.")
      .def_property_readonly("path", [](const qdd& q) { return decoded(q.path); })
      .def(
          "__len__", [](const qdd& q) { return q.table.rows; }, "__len__(self)\n--\n\nThe rows.")
      .def("check_year", &check_year, py::arg("year"),
           "check_year(self, year)\n--\n\nRaises tovira.Error, with tovira's message, when the "
           "table cannot give the "
           "year's Q-days and D-days.")
      .def("days", &month_days, py::arg("year"), py::arg("month"),
           "days(self, year, month)\n--\n\n(quiet, disturbed): the five Q-days and five D-days of "
           "the month, days of the "
           "month in QDD order, after the year check.")
      .def("__repr__", &qdd_repr)
      .def("_state", &qdd_state);
  m.def("_qdd_from_state", &qdd_from_state);
  m.def("_read_qdd", &read_qdd, py::arg("path"));
}

}  // namespace tovira_python
