#include "input/year_file.h"

#include <string_view>
#include <vector>

#include "input/files.h"
#include "support/fatal_texts.h"

namespace tovira {

year_file_turn read_year_file(const std::string& path, const std::string& name) {
  year_file_turn turn;
  std::optional<std::string> bytes = load_regular_file(path.c_str());
  if (!bytes) {
    turn.refusal = file_refusal{fatal_text::framed(fatal_text::file_open)};
    return turn;
  }
  return read_year_text(*bytes, name);
}

year_file_turn read_year_text(const std::string& bytes, const std::string& name) {
  year_file_turn turn;
  // Views into the bytes, which stay where they are until the decoding ends.
  std::vector<std::string_view> lines = split_views(bytes);
  wdc_problem problem = first_wdc_problem(lines);
  if (problem.fault != wdc_fault::none) {
    turn.refusal = file_refusal{wdc_fault_message(name, problem), true, problem.line};
    return turn;
  }
  // check_wdc and decode_wdc are tovira's own readers, which end the run on a
  // bad file through the fatal exit; first_wdc_problem above is the same
  // check without the exit, so that the companions and the Python module get
  // the refusal as a value. Having passed it, neither can fail now: the lines
  // are checked twice, which costs a pass over them and keeps tovira's readers
  // as tovira has them.
  turn.file.id = check_wdc(lines, name);
  turn.file.series = decode_wdc(lines, name, turn.file.id.file_year);
  return turn;
}

std::optional<file_refusal> take_qd_days(const qdd_table& table, year_file& file) {
  int32_t bad_month = qdd_year_fault(table, file.id.file_year);
  if (bad_month >= 0) return file_refusal{qdd_year_message(bad_month, file.id.file_year)};
  // Cannot fail now: qdd_year_fault found what it would refuse.
  file.qd_days = qdd_year_days(table, file.id.file_year);
  return std::nullopt;
}

year_file_turn take_year_file(const std::string& path, const std::string& name,
                              const qdd_table& table) {
  year_file_turn turn = read_year_file(path, name);
  if (!turn.refusal) turn.refusal = take_qd_days(table, turn.file);
  return turn;
}

std::string refusal_text(const file_refusal& refusal) {
  const std::string& m = refusal.message;
  size_t first = m.find_first_not_of(" \n");
  if (first == std::string::npos) return {};
  size_t last = m.find_last_not_of(" \n");
  return m.substr(first, last - first + 1);
}

}  // namespace tovira
