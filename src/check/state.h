// The check of an archive as it goes: what it carries from one file to the
// next, and how the findings of one file are gathered, put in line order,
// counted and handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/quality.h"
#include "check/findings.h"
#include "input/qdd.h"

namespace tovira {

class file_order;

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

  bool qdd_given = false;  // a QDD file was named, readable or not
  bool with_qdd = false;   // ... and it could be read
  std::string qdd_path;
  qdd_table table;
  std::vector<size_t> qdd_lines;  // the QDD file's line of each table row

  // The judge of the data (steps, spikes, stuck runs, Q-day shifts): on
  // unless left out, with its thresholds.
  bool judge_data = true;
  quality_params judge;

  std::set<int32_t> file_years;  // the years of the checked files
  // Summary report name (station and year) -> the first file that gives it.
  std::map<std::string, std::string> report_owner;

  // Where the files' findings wait for their series checks, when those run
  // on worker threads (check/file_order.h); none: each file is done at once.
  // The workers read only the QDD table and the judge's settings above,
  // which stay as they are once the files are being checked.
  file_order* order = nullptr;
};

// The findings of one file, held until the file is done.
class file_findings {
 public:
  explicit file_findings(std::string file) : file_(std::move(file)) {}

  void add(size_t line, finding_kind kind, std::string text);

  // Hands the findings to the run in the order of their lines, those without
  // a line last (findings of one line in the order they were added), and
  // counts them; the file counts as one checked unless told otherwise.
  void emit(archive_check& run, bool counts_as_file = true);

 private:
  std::string file_;
  std::vector<finding> found_;
};

// The checks of a file that need nothing of the files before it (its series
// and their judgement), which add the last of its findings.
using later_checks = std::function<void(file_findings&)>;

// Hands on the findings of a file once `later` (if any) has added its own:
// at once, or through the run's order (on a worker), so that every file's
// findings still reach the sink in the order in which they are handed on.
void hand_on(archive_check& run, file_findings&& out, bool counts_as_file = true,
             later_checks later = {});

// Consecutive record lines with the same finding (records of another year,
// say) give one finding at the first, naming the range, instead of one each.
// Occurrences with the same key belong together; `records` names them in the
// range ("records" when they all say the same).
class line_run {
 public:
  line_run(file_findings& out, finding_kind kind, std::string_view records = "records")
      : out_(out), kind_(kind), records_(records) {}
  line_run(const line_run&) = delete;
  line_run& operator=(const line_run&) = delete;
  ~line_run() { flush(); }

  // An occurrence at `line`: `key` tells which occurrences belong together;
  // `message` is only asked for at the start of a run.
  template <typename Message>
  void add(size_t line, std::string_view key, Message&& message) {
    if (count_ > 0 && line == last_ + 1 && key == key_) {
      last_ = line;
      ++count_;
      return;
    }
    flush();
    first_ = last_ = line;
    count_ = 1;
    key_ = key;
    message_ = message();
  }

  // Hands on the run so far, if any.
  void flush();

 private:
  file_findings& out_;
  finding_kind kind_;
  std::string_view records_;
  size_t first_ = 0, last_ = 0, count_ = 0;
  std::string key_;
  std::string message_;
};

}  // namespace tovira
