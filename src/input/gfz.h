// The lists of international quiet and disturbed days as GFZ Potsdam publishes
// them, read and merged into the months of a QDD file.
//
// A month line holds a month name, a year and fifteen days, Q1 to Q10 then D1
// to D5, each day of one or two digits possibly followed by one flag
// character, A, K or *:
//
//    Jan 1932   22  19  21  18  20    23   5   4   6  17     2  28  27  25   8*
//
// Words are separated by white space; only their order counts, so the decade
// tables and the yearly lists read alike. A line whose first word is not a
// month name (Jan to Dec, in any case) is not a month line and is skipped:
// titles, column heads, blank lines. The flags are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/files.h"
#include "input/qdd.h"
#include "support/diagnostic.h"

namespace tovira {

// A place in the input: a file as it was named, and a line counted from 1.
struct gfz_place {
  std::string file;
  int32_t line = 0;
};

// One month line and where it was read.
struct gfz_month {
  qdd_month days;
  gfz_place place;
};

// The month lines of one GFZ text, in text order, appended to `found`; a
// problem of the text appended to `messages`. A month line that does not
// parse, or that has a day its month lacks, or a day twice among Q1 to Q10
// or among D1 to D5, is an error and is not appended; so is a month line
// that ends the text without a line end, which a cut file gives. A text
// without any month line gets a warning. True when the text holds a month
// line (read or not).
bool read_gfz(const std::string& text, const std::string& file, std::vector<gfz_month>& found,
              std::vector<diagnostic>& messages);

// `list` sorted by year and month, each month once. A month given twice
// with the same days is kept once (the first place); given with other days, it
// is an error at the later place that names the earlier one.
std::vector<gfz_month> merge_months(std::vector<gfz_month> list, std::vector<diagnostic>& messages);

// Warnings for the months that `sorted` (merged as above) lacks between its
// first and its last month, and in the first and the last year that it
// touches: `tovira` refuses every WDC file of such a year. Each warning names
// a run of missing months within one year, at the place of the month before
// the run (or, at the start of the first year, the month after it).
void warn_missing_months(const std::vector<gfz_month>& sorted, std::vector<diagnostic>& messages);

// One GFZ input: its name, and its bytes, or nothing and why when it could
// not be read.
struct gfz_source {
  std::string file;
  std::optional<std::string> text;
  load_problem problem = load_problem::unreadable;  // when there is no text
};

// All inputs read, merged and checked: the months in QDD order, and the
// messages in the order found (the inputs' own, then the merge's, then the
// missing months, which are looked for only when there is no error). When no
// input holds a month line at all, each one's warning is an error: a QDD file
// of the header alone would replace a good one.
struct qdd_conversion {
  std::vector<qdd_month> months;
  std::vector<diagnostic> messages;
  bool failed = false;  // some message is an error: no QDD file is to be written
};

qdd_conversion convert_gfz(const std::vector<gfz_source>& sources);

// convert_gfz over the files at `paths`, each read whole (pipes too).
qdd_conversion convert_gfz_files(const std::vector<std::string>& paths);

}  // namespace tovira
