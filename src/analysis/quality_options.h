// The thresholds of the data judge (quality_params) as command-line options:
// one table, read by every program that judges data, so that a threshold is
// named, bounded and explained in one row and every program takes it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/quality.h"
#include "support/options.h"

namespace tovira {

// One threshold. A value is given in its own unit (times, per cent, nT...),
// which is `scale` of the field's: --step-noise 2.5 is 10 quarters.
struct quality_option {
  std::string_view name;           // "step-min", for --step-min
  int32_t quality_params::*field;  // the threshold it sets
  std::string_view value;          // the value's name in the usage: "UNITS"
  std::string_view meaning;        // what it sets, for the usage text
  int32_t scale = 1;               // the field's units per unit given
  int32_t grain = 1;               // the field's units of the finest value taken
  int32_t least = 0;               // the range taken, both ends included, in
  int32_t greatest = 0;            // the field's units
};

// Every threshold of quality_params, once each.
std::span<const quality_option> quality_options();

// `own` followed by the judge's options in the table's order, for
// read_command_line: the judge's are at own.size() and after.
std::vector<option> with_quality_options(std::span<const option> own);

// The field's value that `text` gives ("12", "2.5"), or none when it is not
// a number of the row's grain within its range.
std::optional<int32_t> quality_value(const quality_option& row, std::string_view text);

// "--step-min takes a whole number from 1 to 10000, not 'TEXT'".
std::string quality_value_problem(const quality_option& row, std::string_view text);

// "1 to 30; default 5", "0 to 15 in steps of 0.25; default 3": the usage's
// and the manual page's words for the row.
std::string quality_range_text(const quality_option& row);

// The thresholds on `line` (read with with_quality_options, the judge's
// options from `first` on), the defaults where none is given; a value
// quality_value refuses is the program's usage error.
quality_params given_quality_params(const program_text& program, const command_line& line,
                                    size_t first);

// The usage line "BEFORE [--step-days DAYS] ... AFTER", broken before 80
// columns, its later lines indented under the first word after the
// program's name.
std::string quality_synopsis(std::string_view before, std::string_view after);

// The usage text's paragraph of the judge's options: one line each (and
// its continuations), with its range and default.
std::string quality_usage();

}  // namespace tovira
