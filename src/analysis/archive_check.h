// The check of an archive before a run: every reason for which tovira would
// stop on a file (errors), and what lets it run but bends its figures or its
// output (warnings), each with its file and line. Every test is made by the
// library code tovira itself runs: the record layout, the readers, the QDD
// rule, the fill and the filled-day rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/qdd.h"

namespace tovira {

enum class severity { error, warning };

struct finding {
  std::string file;  // as given or listed: PATH, PATH/NAME, or the QDD path
  size_t line = 0;   // 1-based; 0 when no one line applies
  severity level = severity::warning;
  std::string_view code;  // short and stable, one of finding_codes
  std::string message;
};

struct finding_code {
  std::string_view code;
  severity level;
};

// Every code a finding can carry, errors first.
extern const std::array<finding_code, 23> finding_codes;

struct check_totals {
  size_t files = 0;  // WDC files, paths that cannot be listed, and the QDD file
  size_t files_with_errors = 0;
  size_t errors = 0;
  size_t warnings = 0;
};

// What the check of an archive carries from one file to the next. Findings go
// to `sink` file by file, each file's in the order of their lines (those
// without a line last).
struct archive_check {
  std::function<void(const finding&)> sink;
  check_totals totals;

  bool with_qdd = false;  // a QDD file was given and could be read
  std::string qdd_path;
  qdd_table table;
  std::vector<size_t> qdd_lines;  // the QDD file's line of each table row

  std::set<int32_t> file_years;  // the years of the checked files
  // Summary report name (station and year) -> the first file that gives it.
  std::map<std::string, std::string> report_owner;
};

// The QDD file `path` for the checks against it; an error finding when it
// cannot be read as tovira reads it.
void use_qdd(archive_check& run, const std::string& path);
// The same on the QDD file's bytes.
void use_qdd_text(archive_check& run, const std::string& path, const std::string& bytes);

// Checks `path`: when it is a folder, its entries that tovira reads, in the
// order it reads them, each as PATH/NAME; otherwise the one file `path`.
void check_path(archive_check& run, const std::string& path);

// Checks the WDC file `path`.
void check_file(archive_check& run, const std::string& path);

// Checks the bytes of one WDC file, named `file` in its findings.
void check_wdc_text(archive_check& run, const std::string& file, const std::string& bytes);

// After the last file: the QDD rows that no checked file needs but that would
// stop tovira for their year, and the rows no year uses.
void finish_check(archive_check& run);

// "FILE:LINE: error: TEXT" (or "FILE: warning: TEXT" without a line), with
// its line end.
std::string finding_text(const finding& f);

// The finding as one JSON object and a line end: file, line (null without
// one), severity, code and message. Bytes of a name that are not UTF-8 are
// written as U+FFFD.
std::string finding_json(const finding& f);

// "tovira-check: N files checked, N with errors; N errors, N warnings", and
// that the QDD checks were skipped when no QDD file was used; with its line
// end.
std::string check_summary(const archive_check& run);

}  // namespace tovira
