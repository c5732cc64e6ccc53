// The texts tovira writes to its two streams and at the top of its reports,
// byte for byte, for the tests and fuzz targets to expect. They are written
// out here, not taken from the tool, so that a changed text fails a test.
// Needs nothing but the standard library, so the fuzz build can use it too.
#pragma once

#include <string>

namespace tovira_test {

// --- standard error -----------------------------------------------------------

// The first thing on standard error, without a line end.
inline const std::string banner = "< tovira 1.0, Apr 25, 2024 >";

// After the banner when the command line does not hold three arguments.
inline const std::string usage =
    "\nExample:tovira /home/tuvel/kapo/wdc/ /home/tuvel/kapo/results/ /home/tuvel/qdd.txt\n"
    "where:\n"
    " /home/tuvel/kapo/wdc/     - WDC folder (hourly files) \n"
    " /home/tuvel/kapo/results/ - Output directory \n"
    " /home/tuvel/qdd.txt - qdd.txt includes q-days and d-days \n";

// The messages that end a run, as they stand on standard error (with the
// line end the fatal exit adds).
inline const std::string qdd_open_error = "\n  Error opening QDD file\n\n";
inline const std::string folder_open_error = "\n  Error opening WDC folder\n\n";
inline const std::string file_open_error =
    "\n  Error opening WDC hourly mean file for one year\n\n";
inline const std::string summary_open_error = "\n Can't open output text file\n";
inline const std::string daily_open_error = "\n Can't open output 2 text file\n";
inline const std::string write_error = "\n Can't write output text file\n";

// No usable quiet and disturbed days for `month` ("JAN") of `year`.
inline const std::string no_qd_days_head = "\n  No valid Q-days and D-days for ";
inline std::string no_qd_days(const std::string& month, int year) {
  return no_qd_days_head + month + " " + std::to_string(year) + " in QDD file\n\n";
}

// A month of `element` of the file `file_name` with a figure that cannot be
// computed.
inline std::string incomplete_warning(const std::string& file_name, const std::string& element,
                                      const std::string& month) {
  return "Warning: incomplete data in " + file_name + ", element " + element + ", month " + month +
         "\n";
}

// Q-days and D-days of a month (days of the month, in the order given) whose
// hours were partly or wholly filled.
inline std::string filled_warning(const std::string& file_name, const std::string& element,
                                  const std::string& month, const std::string& days) {
  return "Warning: filled hours on Q-days or D-days in " + file_name + ", element " + element +
         ", month " + month + ": " + days + "\n";
}

// An element whose records hold no value at all.
inline std::string no_data_warning(const std::string& file_name, const std::string& element) {
  return "Warning: no data in " + file_name + ", element " + element + "\n";
}

// Standard output lost something; said at the end of the run.
inline const std::string stdout_error = "\n  Can't write standard output\n";

// An allocation failed in a file's turn, or in loading the QDD table.
inline const std::string file_memory_error =
    "\n  Not enough memory for WDC hourly mean file for one year\n\n";
inline const std::string qdd_memory_error = "\n  Not enough memory for QDD file\n\n";

// A second file of the same station and year in one run.
inline std::string replaced_warning(const std::string& summary_path, const std::string& earlier) {
  return "Warning: " + summary_path + " replaced: written before for " + earlier + "\n";
}

// --- standard output ----------------------------------------------------------

// The first line of the run: an empty line, then the QDD file as typed.
inline std::string reading_qdd(const std::string& path) {
  return "\nReading: " + path + "\n";
}

// The start of a file's turn.
inline std::string reading(const std::string& path) {
  return "Reading: " + path + "\n";
}

// The end of a file's turn, naming its summary report.
inline std::string output_file(const std::string& summary_path) {
  return "Output file: " + summary_path + "\n";
}

// A file without a complete first record, and one with a short record line.
inline std::string not_correct_wdc(const std::string& file_name) {
  return "Not correct WDC file: " + file_name + " !\n";
}

inline std::string not_correct_wdc(const std::string& file_name, int line) {
  return "Not correct WDC file: " + file_name + ", line " + std::to_string(line) + " !\n";
}

// --- the reports ------------------------------------------------------------

inline const std::string summary_header =
    " YEAR MONTH COMPONENT  SUM OF DELTA    Q AVERAGES    D AVERAGES    A AVERAGES";
inline const std::string daily_header = " YEAR MONTH COMPONENT        24H 1D";

}  // namespace tovira_test
