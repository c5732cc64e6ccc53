// The checks of a WDC file's lines, record by record: its first record, every
// decoded line, its last line, and its station and year against the files
// checked before it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check/state.h"
#include "input/wdc.h"
#include "support/vocabulary.h"

namespace tovira {

// Where the records of one element are, for the checks of its series.
struct element_records {
  std::vector<size_t> lines;  // the line of each record, in file order
  // The line of the first record of each day of the year, 0 for none.
  std::array<size_t, 367> first_of_day{};
};

using file_records = std::array<element_records, element_count>;

// What the record checks of a file with a first record leave for the others.
struct record_scan {
  file_records records;
  size_t short_lines = 0;  // decoded lines that are too short for a record
};

// A file that tovira refuses at its first record: why, and every further
// short line, which would stop tovira as well once the first is mended.
void check_without_first_record(const std::vector<std::string_view>& lines, file_findings& out);

// A "/" or NUL byte in the station code of `head`, the first record.
void check_station_code(const wdc_fields& head, file_findings& out);

// Every decoded line of a file whose first record is `head`: short lines,
// element letters, station, year, month and day, repeated days and hourly
// fields.
record_scan check_records(const std::vector<std::string_view>& lines, const wdc_fields& head,
                          file_findings& out);

// A last line that is a whole record, which tovira never reads.
void check_last_line(const std::vector<std::string_view>& lines, file_findings& out);

// A file of a station and year that an earlier file `file` of the run has:
// its reports would replace the earlier one's.
void check_same_station_year(archive_check& run, const std::string& file, const wdc_fields& head,
                             file_findings& out);

}  // namespace tovira
