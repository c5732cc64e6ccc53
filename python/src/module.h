// The objects of the Python module `tovira`: a decoded year file, a QDD
// table and a year's analysis, each what the library's own turn of a file
// holds. Every rule is the library's; this face only hands its results to
// Python.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/deviations.h"
#include "analysis/month_stats.h"
#include "input/qdd.h"
#include "input/year_file.h"

namespace tovira_python {

namespace py = pybind11;

// A file's turn up to its decoded series (WdcYear).
struct wdc_year {
  std::string path;  // "" for a year made in memory
  std::string name;  // as tovira lists it: the file's name without its folder
  tovira::year_file file;
  // The WDC text of a year made in memory by the converter, as tovira-wdc
  // writes it; none for a year read from a file.
  std::optional<std::string> text;
};

// A QDD file's table (Qdd).
struct qdd {
  std::string path;
  tovira::qdd_table table;
};

// One element's twelve months, as analyse_year computes them.
struct element_months {
  size_t element = 0;  // index in tovira::components
  std::array<tovira::month_stats, 12> stats;
  std::array<tovira::month_deviations, 12> deviations;
};

// A year's analysis (Analysis): the figures of every element with values, and
// the two reports' texts and the warnings as tovira writes them.
struct year_analysis {
  std::shared_ptr<const wdc_year> year;
  tovira::year_qd_days qd_days{};
  std::vector<element_months> elements;
  std::string summary_report;
  std::string daily_report;  // only where daily_text is none
  std::vector<std::string> warnings;
  // The reports kept as strings hold ASCII alone (found without the GIL):
  // handed to Python by a copy, not a decoding.
  bool ascii_reports = false;
  // The daily report as Python text, written into it while the analysis was
  // computed (none where it is not ASCII or outgrew its room).
  py::object daily_text;
};

// One element of an analysis (ElementAnalysis).
struct element_view {
  std::shared_ptr<const year_analysis> analysis;
  size_t at = 0;  // in analysis->elements
  const element_months& months() const { return analysis->elements[at]; }
};

// The errors (errors.cpp). Each raises the Python exception and never returns.
void register_error(py::module_& m);
// tovira.Error with `message` (its surrounding blanks and line ends dropped)
// and `line` (none when 0).
[[noreturn]] void raise_error(const std::string& message, size_t line = 0);
// FileNotFoundError when nothing is at `path`, else tovira.Error: for a file
// that could not be opened.
[[noreturn]] void raise_unopened(const std::string& path, const std::string& message);
[[noreturn]] void raise_memory(std::string_view message);
// The exception for a year file's refusal as read_wdc raises it
// (input.cpp): FileNotFoundError or tovira.Error with the line at fault.
[[noreturn]] void raise_refusal(const std::string& path, const tovira::file_refusal& refusal);
// Text from the library (names come from outside) as Python text: the file
// system's encoding, undecodable bytes escaped as surrogates.
py::str decoded(const std::string& text);

// Runs `work` without the GIL; an allocation that fails becomes MemoryError
// with `memory_text`, tovira's message for it.
template <typename Work>
auto without_gil(std::string_view memory_text, Work&& work) {
  try {
    py::gil_scoped_release release;
    return work();
  } catch (const std::bad_alloc&) {
    raise_memory(memory_text);
  }
}

// KeyError for element `letter`, which file `name` has no records of:
// "no X records in NAME, which holds H, D, Z" (`present`: the letters it has).
[[noreturn]] void raise_no_element(const std::string& letter, const std::string& name,
                                   const std::string& present);

// The index in tovira::components of element letter `letter` (one
// character, either case); ValueError for anything else.
size_t element_of(const std::string& letter);

// The pickled states (state.cpp); ValueError for a state they cannot hold.
py::tuple year_state(const wdc_year& y);
std::shared_ptr<wdc_year> year_from_state(const py::tuple& state);
py::tuple qdd_state(const qdd& q);
std::shared_ptr<qdd> qdd_from_state(const py::tuple& state);
py::tuple analysis_state(const year_analysis& a);
std::shared_ptr<year_analysis> analysis_from_state(const py::tuple& state);

// The analysis of `year` with the year's Q-days and D-days (analysis.cpp).
std::shared_ptr<year_analysis> analyse_days(std::shared_ptr<const wdc_year> year,
                                            const tovira::year_qd_days& qd_days);

void bind_input(py::module_& m);     // input.cpp
void bind_analysis(py::module_& m);  // analysis.cpp
void bind_quality(py::module_& m);   // quality.cpp
void bind_convert(py::module_& m);   // convert.cpp

}  // namespace tovira_python
