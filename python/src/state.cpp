// The pickled state of WdcYear, Qdd and Analysis: each object's own data as
// bytes, so that a worker process gets the year or table without the file
// it was read from. An analysis travels as its year and its Q-days and
// D-days and is computed again where it lands: the same code gives the same
// figures and reports, byte for byte.
#include <cstring>

#include "module.h"

namespace tovira_python {

namespace {

// The state's layout; a state of another layout is refused.
constexpr int state_version = 1;
// WdcYear's second layout carries the WDC text of a year made in memory.
constexpr int year_state_version = 2;

template <typename T>
py::bytes bytes_of(const std::vector<T>& v) {
  return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <typename T>
std::vector<T> vector_of(const py::handle& h) {
  std::string raw = py::cast<py::bytes>(h);
  if (raw.size() % sizeof(T) != 0) throw py::value_error("not a tovira state: ragged bytes");
  std::vector<T> v(raw.size() / sizeof(T));
  if (!raw.empty()) std::memcpy(v.data(), raw.data(), raw.size());
  return v;
}

py::tuple checked(const py::tuple& state, size_t size, int version = state_version) {
  if (state.size() != size || py::cast<int>(state[0]) != version) {
    throw py::value_error("not a tovira state of this version");
  }
  return state;
}

}  // namespace

py::tuple year_state(const wdc_year& y) {
  py::list series;
  for (const tovira::hourly_series& s : y.file.series) {
    series.append(py::make_tuple(bytes_of(s.values), bytes_of(s.days), bytes_of(s.missing_hours)));
  }
  // A year made in memory travels with its WDC text, which to_wdc() gives.
  py::object text = y.text ? py::object(py::bytes(*y.text)) : py::object(py::none());
  return py::make_tuple(year_state_version, py::bytes(y.path), py::bytes(y.name),
                        py::bytes(y.file.id.station_code), y.file.id.file_year, series, text);
}

std::shared_ptr<wdc_year> year_from_state(const py::tuple& raw) {
  py::tuple state = checked(raw, 7, year_state_version);
  auto y = std::make_shared<wdc_year>();
  y->path = py::cast<std::string>(py::cast<py::bytes>(state[1]));
  y->name = py::cast<std::string>(py::cast<py::bytes>(state[2]));
  y->file.id.station_code = py::cast<std::string>(py::cast<py::bytes>(state[3]));
  y->file.id.file_year = py::cast<int32_t>(state[4]);
  py::list series = py::cast<py::list>(state[5]);
  if (series.size() != tovira::element_count) throw py::value_error("not a tovira state");
  for (size_t e = 0; e < tovira::element_count; ++e) {
    py::tuple parts = py::cast<py::tuple>(series[e]);
    if (parts.size() != 3) throw py::value_error("not a tovira state");
    tovira::hourly_series& s = y->file.series[e];
    s.values = vector_of<float>(parts[0]);
    s.days = vector_of<int32_t>(parts[1]);
    s.missing_hours = vector_of<uint32_t>(parts[2]);
    // Every reader indexes the values by the records' days and hours.
    if (s.values.size() != s.days.size() * tovira::hours_per_day ||
        s.missing_hours.size() != s.days.size()) {
      throw py::value_error("not a tovira state: series of unequal lengths");
    }
  }
  if (!state[6].is_none()) y->text = py::cast<std::string>(py::cast<py::bytes>(state[6]));
  return y;
}

py::tuple qdd_state(const qdd& q) {
  const tovira::qdd_table& t = q.table;
  py::list q_days, d_days;
  for (size_t k = 0; k < tovira::days_per_set; ++k) {
    q_days.append(bytes_of(t.q[k]));
    d_days.append(bytes_of(t.d[k]));
  }
  return py::make_tuple(state_version, py::bytes(q.path), bytes_of(t.year), bytes_of(t.month),
                        q_days, d_days);
}

std::shared_ptr<qdd> qdd_from_state(const py::tuple& raw) {
  py::tuple state = checked(raw, 6);
  auto q = std::make_shared<qdd>();
  q->path = py::cast<std::string>(py::cast<py::bytes>(state[1]));
  tovira::qdd_table& t = q->table;
  t.year = vector_of<int32_t>(state[2]);
  t.month = vector_of<int32_t>(state[3]);
  t.rows = static_cast<int32_t>(t.year.size());
  py::list q_days = py::cast<py::list>(state[4]), d_days = py::cast<py::list>(state[5]);
  if (q_days.size() != tovira::days_per_set || d_days.size() != tovira::days_per_set) {
    throw py::value_error("not a tovira state");
  }
  bool even = t.month.size() == t.year.size();
  for (size_t k = 0; k < tovira::days_per_set; ++k) {
    t.q[k] = vector_of<int32_t>(q_days[k]);
    t.d[k] = vector_of<int32_t>(d_days[k]);
    even = even && t.q[k].size() == t.year.size() && t.d[k].size() == t.year.size();
  }
  if (!even) throw py::value_error("not a tovira state: columns of unequal lengths");
  return q;
}

py::tuple analysis_state(const year_analysis& a) {
  std::vector<int32_t> days;
  for (const auto& month : a.qd_days) days.insert(days.end(), month.begin(), month.end());
  return py::make_tuple(state_version, a.year, bytes_of(days));
}

std::shared_ptr<year_analysis> analysis_from_state(const py::tuple& raw) {
  py::tuple state = checked(raw, 3);
  auto year = py::cast<std::shared_ptr<wdc_year>>(state[1]);
  if (!year) throw py::value_error("not a tovira state");
  std::vector<int32_t> days = vector_of<int32_t>(state[2]);
  tovira::year_qd_days qd_days{};
  if (days.size() != 12 * qd_days[0].size()) throw py::value_error("not a tovira state");
  for (size_t m = 0; m < 12; ++m) {
    std::copy_n(days.begin() + static_cast<std::ptrdiff_t>(m * qd_days[m].size()),
                qd_days[m].size(), qd_days[m].begin());
  }
  return analyse_days(std::move(year), qd_days);
}

}  // namespace tovira_python
