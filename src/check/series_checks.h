// The checks of the series tovira makes of a file: per element, the days it
// lacks, whether it holds any value, its filled hours, and its filled Q-days
// and D-days.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/record_checks.h"
#include "check/state.h"

namespace tovira {

// The series decode_wdc makes of the lines of a file of `file_year` whose
// records `scan` found. decode_wdc refuses short lines, which the record
// checks reported: the rest is decoded as it would be once they are mended
// or removed.
void check_series(const archive_check& run, const std::vector<std::string_view>& lines,
                  int32_t file_year, const record_scan& scan, file_findings& out);

}  // namespace tovira
