// The check of an archive before a run: every reason for which tovira would
// stop on a file (errors), and what lets it run but bends its figures or its
// output (warnings), each with its file and line. Every test is made by the
// library code tovira itself runs: the folder scan, the readers, the record
// layout, the QDD rule, the fill and the filled-day rule.
//
// A run: use_qdd (when a QDD file is given), then check_path for each PATH,
// then finish_check; the findings go to the run's sink as they are made.
#pragma once

#include <string>

#include "check/findings.h"
#include "check/qdd_checks.h"
#include "check/state.h"

namespace tovira {

// Checks `path` as tovira reads a folder: when it is one (the empty path is
// "/", as for tovira), its entries that tovira reads, in the order it reads
// them, each as PATH/NAME; otherwise the one file `path`. A path that does
// not exist is the folder tovira cannot open.
void check_path(archive_check& run, const std::string& path);

// Checks the WDC file `path`.
void check_file(archive_check& run, const std::string& path);

// Checks the bytes of one WDC file, named `file` in its findings.
void check_wdc_text(archive_check& run, const std::string& file, std::string bytes);

// After the last file: the findings on the rows of the QDD file.
void finish_check(archive_check& run);

}  // namespace tovira
