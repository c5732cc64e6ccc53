// tovira: Q-day, D-day and all-day averages and hourly deviations from the
// quiet level for every WDC hourly-mean file of a folder.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <map>
#include <new>
#include <string>
#include <vector>

#include "analysis/reports.h"
#include "input/files.h"
#include "input/qdd.h"
#include "input/wdc.h"
#include "input/year_file.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/fatal_texts.h"
#include "support/text.h"

using namespace tovira;

namespace {

constexpr const char* banner = "< tovira 1.0, Apr 25, 2024 >";
constexpr const char* usage =
    "\nExample:tovira /home/tuvel/kapo/wdc/ /home/tuvel/kapo/results/ /home/tuvel/qdd.txt\n"
    "where:\n"
    " /home/tuvel/kapo/wdc/     - WDC folder (hourly files) \n"
    " /home/tuvel/kapo/results/ - Output directory \n"
    " /home/tuvel/qdd.txt - qdd.txt includes q-days and d-days \n";

// Every turn allocates and frees about the same megabyte (the file, its
// lines, seven series). Keeping it in the process, instead of handing it back
// to the OS at the end of each turn and faulting it in again at the start of
// the next, saves some 75 page faults per file: over 200 files, 408 minor
// faults instead of 15,238, and a run 3.8 % shorter.
void keep_freed_memory() {
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

// A refused file ends the run with its message, on the stream tovira has
// always used for it.
[[noreturn]] void refuse(const file_refusal& refusal) {
  if (!refusal.on_stdout) Err(refusal.message.c_str());
  print_out(refusal.message);
  quit(exit_failure);
}

// One file's turn. Every input check (loading, first record, decoding, the
// year's Q-days and D-days) comes before the reports are opened, so a file
// that is rejected leaves the reports of an earlier run untouched.
void run_turn(const std::string& wdc_dir, const std::string& out_dir, const qdd_table& table,
              const std::string& name, std::map<std::string, std::string>& written) {
  std::string path = wdc_dir + name;
  print_out("Reading: " + path + "\n");
  year_file_turn turn = take_year_file(path, name, table);
  if (turn.refusal) refuse(*turn.refusal);
  const wdc_identity& id = turn.file.id;

  std::string summary_name = summary_report_name(out_dir, id.station_code, id.file_year);
  auto [earlier, first_time] = written.try_emplace(summary_name, name);
  if (!first_time) {
    print_err("Warning: " + summary_name + " replaced: written before for " + earlier->second +
              "\n");
    earlier->second = name;
  }
  reports out = open_reports(out_dir, id.station_code, id.file_year);
  analyse_year(turn.file.series, id.file_year, turn.file.qd_days, out, name);
  finish_reports(out);
}

// An allocation that fails ends the run like any other fatal error, with the
// standard output flushed and a message that names what did not fit.
template <typename Work>
void within_memory(const std::string& message, Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    Err(message.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  print_err(banner);
  if (argc != 4) {
    print_err(usage);
    quit(exit_usage);
  }
  keep_freed_memory();
  const std::string wdc_dir = slash(argv[1]);
  const std::string out_dir = slash(argv[2]);
  const std::string qdd_file = argv[3];

  print_out("\nReading: " + qdd_file + "\n");
  qdd_table table;
  within_memory(fatal_text::framed(fatal_text::qdd_memory),
                [&] { table = parse_qdd(read_qdd(qdd_file.c_str())); });
  const std::vector<std::string> names = read_dir(wdc_dir);

  // Summary report name -> the file that wrote it last in this run.
  std::map<std::string, std::string> written;
  for (const std::string& name : names) {
    within_memory(fatal_text::framed(fatal_text::file_memory),
                  [&] { run_turn(wdc_dir, out_dir, table, name, written); });
  }
  quit(exit_ok);
}
