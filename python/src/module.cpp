#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "module.h"

namespace {

// Each file's turn holds a few blocks of a megabyte or less for a moment
// (the file's bytes, the daily report, its Python text). Under glibc's
// defaults those are mapped and unmapped, or trimmed off the heap's top,
// turn after turn: some 800 page faults a file, more system time than user
// time, and threads that queue on the address space's lock. Blocks of up to
// 4 MiB come from the heap, and up to 8 MiB free at a heap's top stay
// there, so that the next turn reuses the same pages. A process that sets
// malloc's tunables itself keeps them.
void keep_turn_memory() {
#if defined(__GLIBC__)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if ((tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) ||
      std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr ||
      std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr) {
    return;
  }
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "tovira's library: WDC year files, QDD tables and their analysis";
  m.attr("__version__") = TOVIRA_VERSION;
  // Each docstring begins with its own signature line, in the form
  // inspect.signature reads, in place of pybind11's typed one.
  pybind11::options options;
  options.disable_function_signatures();
  keep_turn_memory();
  tovira_python::register_error(m);
  tovira_python::bind_input(m);
  tovira_python::bind_analysis(m);
  tovira_python::bind_quality(m);
  tovira_python::bind_convert(m);
}
