#include "module.h"

PYBIND11_MODULE(_core, m) {
  m.doc() = "tovira's library: WDC year files, QDD tables and their analysis";
  tovira_python::register_error(m);
  tovira_python::bind_input(m);
  tovira_python::bind_analysis(m);
}
