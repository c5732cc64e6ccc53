// The INTERMAGNET readers: tovira-wdc's run over IAGA-2002, IAF and ImagCDF
// files with each station-year's WDC text kept in memory, then read back as
// tovira reads a WDC file, so that a year from them is the year tovira would
// read from the file tovira-wdc writes.
#include "convert/run.h"
#include "input/year_file.h"
#include "module.h"

namespace tovira_python {

namespace {

constexpr std::string_view convert_memory = "Not enough memory to convert the files";

tovira::file_kind kind_of(const std::string& format) {
  if (format == "iaga") return tovira::file_kind::iaga;
  if (format == "iaf") return tovira::file_kind::iaf;
  if (format == "imagcdf") return tovira::file_kind::imagcdf;
  if (format.empty()) return tovira::file_kind::unknown;
  throw py::value_error("no format '" + format + "': one of iaga, iaf, imagcdf or ''");
}

struct conversion {
  tovira::converted run;
  std::vector<std::shared_ptr<wdc_year>> years;
  std::string refused;  // a WDC text that tovira would refuse: the converter's fault
};

// Without the GIL: nothing here touches Python.
conversion convert_files(const std::vector<std::string>& paths,
                         const tovira::memory_options& options) {
  conversion c;
  c.run = tovira::convert_to_memory(paths, options);
  for (tovira::converted_year& made : c.run.years) {
    tovira::year_file_turn turn = tovira::read_year_text(made.text, made.name);
    if (turn.refusal) {
      c.refused = tovira::refusal_text(*turn.refusal);
      break;
    }
    auto year = std::make_shared<wdc_year>();
    year->name = made.name;
    year->file = std::move(turn.file);
    year->text = std::move(made.text);
    c.years.push_back(std::move(year));
  }
  return c;
}

// ([WdcYear], [(level, line)], failed) of the paths (bytes): the years made, tovira-wdc's
// messages in its order (each line without its line end), and whether there
// was an error (then no year is made).
py::tuple convert(const py::list& raw_paths, const std::string& format, bool from_minutes) {
  std::vector<std::string> paths;
  for (const py::handle& p : raw_paths) paths.push_back(py::cast<std::string>(p));
  const tovira::memory_options options{from_minutes, kind_of(format)};
  conversion c = without_gil(convert_memory, [&] { return convert_files(paths, options); });
  if (!c.refused.empty()) raise_error("the converter made a WDC file tovira refuses: " + c.refused);
  py::list messages;
  for (const tovira::run_message& m : c.run.messages) {
    std::string line = m.line;
    if (line.ends_with('\n')) line.pop_back();
    messages.append(py::make_tuple(tovira::severity_name(m.level), decoded(line)));
  }
  py::list years;
  for (std::shared_ptr<wdc_year>& y : c.years) years.append(py::cast(std::move(y)));
  return py::make_tuple(years, messages, c.run.status != 0);
}

}  // namespace

void bind_convert(py::module_& m) {
  m.def("_convert", &convert, py::arg("paths"), py::arg("format"), py::arg("from_minutes"));
}

}  // namespace tovira_python
