#include "module.h"

PYBIND11_MODULE(_core, m) {
  m.doc() = "tovira's library: WDC year files, QDD tables and their analysis";
  m.attr("__version__") = TOVIRA_VERSION;
  tovira_python::register_error(m);
  tovira_python::bind_input(m);
  tovira_python::bind_analysis(m);
}
