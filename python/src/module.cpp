#include "module.h"

PYBIND11_MODULE(_core, m) {
  m.doc() = "tovira's library: WDC year files, QDD tables and their analysis";
  m.attr("__version__") = TOVIRA_VERSION;
  // Each docstring begins with its own signature line, in the form
  // inspect.signature reads, in place of pybind11's typed one.
  pybind11::options options;
  options.disable_function_signatures();
  tovira_python::register_error(m);
  tovira_python::bind_input(m);
  tovira_python::bind_analysis(m);
}
