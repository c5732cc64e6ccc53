#include "plot/run.h"

#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/files.h"
#include "input/qdd.h"
#include "input/year_file.h"
#include "plot/index_page.h"
#include "plot/page.h"
#include "plot/turns.h"
#include "support/console.h"
#include "support/diagnostic.h"
#include "support/fatal.h"
#include "support/fatal_texts.h"
#include "support/options.h"
#include "support/replace_file.h"
#include "support/text.h"

namespace tovira {

namespace {

constexpr std::string_view version = TOVIRA_VERSION;

constexpr program_text program = {
    "tovira-plot", version,
    "usage: tovira-plot [--help] [--version] WDC_DIR OUT_DIR QDD_FILE\n"
    "\n"
    "Draws the year of every WDC hourly-mean file of WDC_DIR that tovira would\n"
    "accept as the page OUT_DIR/SSS_YYYY.html (the stem of its reports), and at\n"
    "the end OUT_DIR/index.html, which lists the pages of the run.\n"
    "\n"
    "  WDC_DIR     folder of WDC hourly-mean files (names ending in wdc or WDC)\n"
    "  OUT_DIR     folder that receives the pages; it must exist\n"
    "  QDD_FILE    the five quiet and five disturbed days of every month\n"
    "  --help, -h  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "A file tovira would refuse is named with tovira's message and skipped.\n"
    "Exit status: 0 when every file was drawn, 1 when a file was skipped or the\n"
    "run failed, 2 for a usage error.\n"};

// The counter on a terminal: one line, rewritten for every file and cleared
// before any message, so that messages stand on lines of their own.
struct progress {
  bool shown = false;
  bool on_line = false;
};

void say(progress& p, const std::string& message) {
  if (p.on_line) {
    print_err("\r\033[K");
    p.on_line = false;
  }
  print_err(message);
}

void say(progress& p, std::string_view file, size_t line, severity level, std::string_view text) {
  say(p, diagnostic_line(file, line, level, text));
}

void count(progress& p, size_t done, size_t total, const std::string& name) {
  if (!p.shown) return;
  print_err("\r\033[K" + std::to_string(done) + "/" + std::to_string(total) + " " + escaped(name));
  p.on_line = true;
}

// A page replaces the entry of OUT_DIR of its name, whatever that entry is:
// a symbolic link is not followed, and an earlier page stays whole when the
// new one cannot be written.
bool save(progress& p, const std::string& path, const std::string& bytes) {
  std::string problem = replace_file(path, bytes);
  if (problem.empty()) return true;
  say(p, path, 0, severity::error, problem);
  return false;
}

struct run_state {
  std::string wdc_dir, out_dir;
  qdd_table table;
  progress shown;
  std::map<std::string, page_summary> pages;  // by page name
  std::vector<skipped_file> skipped;
};

// Says what the turn of `name` gave, and writes its page; false when the
// page could not be written (the message is said). Pages of one name are
// written in the folder's order, so that the last file's page stays.
bool handle_turn(run_state& run, const std::string& name, file_turn& turn) {
  progress& p = run.shown;
  std::string path = run.wdc_dir + name;
  if (turn.refusal || turn.out_of_memory) {
    std::string why =
        turn.refusal ? refusal_text(*turn.refusal) : std::string(fatal_text::file_memory);
    say(p, path, turn.refusal ? turn.refusal->line : 0, severity::error, why);
    run.skipped.push_back({name, why});
    return true;
  }
  year_page& page = turn.page;
  std::string page_path = run.out_dir + page.summary.page_name;
  auto earlier = run.pages.find(page.summary.page_name);
  if (earlier != run.pages.end()) {
    say(p, path, 0, severity::warning,
        page_path + " replaced: written before for " + earlier->second.file_name);
  }
  if (!save(p, page_path, page.html)) return false;
  run.pages[page.summary.page_name] = std::move(page.summary);
  return true;
}

// The QDD table, or the end of the run with tovira's message.
qdd_table read_table(progress& p, const std::string& qdd_file) {
  try {
    std::optional<qdd_data> data = load_qdd(qdd_file.c_str());
    if (!data) {
      say(p, qdd_file, 0, severity::error, fatal_text::qdd_open);
      quit(exit_failure);
    }
    return parse_qdd(data->lines);
  } catch (const std::bad_alloc&) {
    say(p, qdd_file, 0, severity::error, fatal_text::qdd_memory);
    quit(exit_failure);
  }
}

void draw_files(run_state& run, const std::vector<std::string>& names) {
  bool written = true;
  {
    turn_pipeline turns(run.wdc_dir, names, run.table, version);
    for (size_t i = 0; i < names.size() && written; ++i) {
      file_turn turn = turns.next();
      count(run.shown, i + 1, names.size(), names[i]);
      written = handle_turn(run, names[i], turn);
    }
  }
  if (!written) quit(exit_failure);
}

}  // namespace

void run_plot(int argc, const char* const* argv) {
  start_console();
  command_line line = read_command_line(program, {}, argc, argv);
  const std::vector<std::string>& operands = line.operands;
  if (operands.size() != 3) {
    usage_error(program, "expected WDC_DIR OUT_DIR QDD_FILE, got " +
                             std::to_string(operands.size()) +
                             (operands.size() == 1 ? " argument" : " arguments"));
  }
  run_state run;
  run.wdc_dir = slash(operands[0].c_str());
  run.out_dir = slash(operands[1].c_str());
  run.shown.shown = err_is_terminal();
  run.table = read_table(run.shown, operands[2]);
  std::optional<std::vector<std::string>> names = list_wdc_names(run.wdc_dir);
  if (!names) {
    say(run.shown, operands[0], 0, severity::error, fatal_text::folder_open);
    quit(exit_failure);
  }
  draw_files(run, *names);
  std::vector<page_summary> listed;
  for (auto& [page, summary] : run.pages) listed.push_back(std::move(summary));
  if (run.shown.on_line) say(run.shown, "");
  if (!save(run.shown, run.out_dir + "index.html", draw_index_page(listed, run.skipped, version)))
    quit(exit_failure);
  quit(run.skipped.empty() ? exit_ok : exit_failure);
}

}  // namespace tovira
