// A WDC file's turn up to its analysis, as every program takes it: loaded,
// its first record checked, its records decoded, its year's Q-days and D-days
// taken from the QDD table. The checks come in this order, and the first that
// fails refuses the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "input/qdd.h"
#include "input/wdc.h"
#include "support/vocabulary.h"

namespace tovira {

// Why a file is refused: tovira's message and where.
struct file_refusal {
  // As tovira writes it on standard output, or as it hands it to Err (which
  // adds a line end) for standard error.
  std::string message;
  bool on_stdout = false;  // "Not correct WDC file" messages
  size_t line = 0;         // the record line at fault (1-based), 0 when none
};

struct year_file {
  wdc_identity id;
  year_series series;
  year_qd_days qd_days{};
};

struct year_file_turn {
  std::optional<file_refusal> refusal;
  year_file file;  // complete when there is no refusal
};

// The turn of the file at `path`, listed as `name`, up to its decoded series:
// every refusal of take_year_file but the QDD table's. `qd_days` stays empty.
year_file_turn read_year_file(const std::string& path, const std::string& name);

// The same turn of a file's bytes already in memory (`bytes`, listed as
// `name`): every refusal of read_year_file but the opening's.
year_file_turn read_year_text(const std::string& bytes, const std::string& name);

// The Q-days and D-days of `file`'s year from the run's QDD table, or the
// refusal "No valid Q-days and D-days for MON YEAR in QDD file".
std::optional<file_refusal> take_qd_days(const qdd_table& table, year_file& file);

// The turn of the file at `path`, listed as `name`, with the run's QDD table.
// Refusals: "Error opening WDC hourly mean file for one year" (not a regular
// file, or unreadable), the "Not correct WDC file" messages of check_wdc and
// decode_wdc, and "No valid Q-days and D-days for MON YEAR in QDD file".
year_file_turn take_year_file(const std::string& path, const std::string& name,
                              const qdd_table& table);

// The message of `refusal` without its surrounding line ends and blanks, for
// programs that put it after a file name.
std::string refusal_text(const file_refusal& refusal);

}  // namespace tovira
