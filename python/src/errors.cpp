// Refusals become Python exceptions: the module never ends the interpreter.
#include <sys/stat.h>

#include <cerrno>

#include "input/year_file.h"
#include "module.h"
#include "support/vocabulary.h"

namespace tovira_python {

namespace {
// tovira.Error, created once when the module is imported and kept for the
// life of the interpreter.
PyObject* error_type = nullptr;
}  // namespace

// Must run before raise_error, which calls and sets error_type and would find it null. The base is
// ValueError, so a caller's `except ValueError` catches these refusals too.
void register_error(py::module_& m) {
  error_type = PyErr_NewExceptionWithDoc(
      "tovira.Error",
      "A file tovira refuses: `message` is tovira's text, `line` the record line at "
      "fault (None when there is none).",
      PyExc_ValueError, nullptr);
  if (error_type == nullptr) throw py::error_already_set();
  // add_object takes a reference of its own, so error_type keeps the one it was created with.
  m.add_object("Error", py::handle(error_type));
}

py::str decoded(const std::string& text) {
  // Python's file system encoding and error handler, the ones it uses for paths; on POSIX, bytes
  // that do not decode become surrogates instead of raising.
  PyObject* s = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// Needs the GIL and never returns. A `line` of 0 stands for no line and becomes None.
void raise_error(const std::string& message, size_t line) {
  tovira::file_refusal refusal{message};
  py::str text = decoded(tovira::refusal_text(refusal));
  py::object error = py::reinterpret_borrow<py::object>(error_type)(text);
  error.attr("message") = text;
  error.attr("line") = line == 0 ? py::object(py::none()) : py::object(py::int_(line));
  // An instance is set, not just a text, so that `message` and `line` reach the caller;
  // error_already_set then takes over the pending error, which must be set first.
  PyErr_SetObject(error_type, error.ptr());
  throw py::error_already_set();
}

void raise_unopened(const std::string& path, const std::string& message) {
  struct stat info;
  // errno means something only once stat has failed. A path that exists, or fails for another
  // reason, gets tovira.Error below.
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    tovira::file_refusal refusal{message};
    // Three arguments make Python fill errno, strerror and filename.
    py::object error = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(
        ENOENT, decoded(tovira::refusal_text(refusal)), decoded(path));
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    throw py::error_already_set();
  }
  raise_error(message);
}

void raise_memory(std::string_view message) {
  // The copy supplies the terminating null a string_view need not have.
  PyErr_SetString(PyExc_MemoryError, std::string(message).c_str());
  throw py::error_already_set();
}

void raise_no_element(const std::string& letter, const std::string& name,
                      const std::string& present) {
  std::string listed;
  // "XYZ" is listed as "X, Y, Z".
  for (char c : present) listed += std::string(listed.empty() ? "" : ", ") + c;
  py::str text = py::str("no {} records in {}, which holds {}")
                     .format(letter, decoded(name), listed.empty() ? "none" : listed);
  PyErr_SetObject(PyExc_KeyError, text.ptr());
  throw py::error_already_set();
}

size_t element_of(const std::string& letter) {
  // Exactly one byte is looked up: "" and "XY" give -1 and so the ValueError.
  int e = letter.size() == 1 ? tovira::element_index(letter[0]) : -1;
  if (e < 0) throw py::value_error("no element '" + letter + "': one of X, Y, Z, F, H, D, I");
  return static_cast<size_t>(e);
}

}  // namespace tovira_python
