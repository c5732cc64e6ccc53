// The checks against the QDD file: that it can be read as tovira reads it,
// that it gives each checked file's year, and what its rows would do to the
// years no checked file has.
#pragma once

#include <cstdint>
#include <string>

#include "check/state.h"

namespace tovira {

// The QDD file `path` for the checks against it; an error finding when it
// cannot be read as tovira reads it.
void use_qdd(archive_check& run, const std::string& path);
// The same on the QDD file's bytes.
void use_qdd_text(archive_check& run, const std::string& path, const std::string& bytes);

// With a QDD file: an error when it lacks the twelve valid rows of
// `file_year`, naming the first month that fails and the QDD line concerned.
void check_file_year(const archive_check& run, int32_t file_year, file_findings& out);

// After the last file: the QDD rows that no checked file needs but that
// would stop tovira for their year, and the rows no year uses.
void check_qdd_rows(archive_check& run);

}  // namespace tovira
