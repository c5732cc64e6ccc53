// tovira-plot: the year of every WDC hourly-mean file of a folder as an HTML
// page with inline SVG, from the same computation as tovira's reports, and an
// index of the pages.
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/plot.h"
#include "input/files.h"
#include "input/qdd.h"
#include "input/year_file.h"
#include "support/console.h"
#include "support/fatal.h"
#include "support/text.h"

using namespace tovira;

namespace {

constexpr std::string_view version = TOVIRA_VERSION;

constexpr std::string_view usage =
    "usage: tovira-plot [--help] [--version] WDC_DIR OUT_DIR QDD_FILE\n"
    "\n"
    "Draws the year of every WDC hourly-mean file of WDC_DIR that tovira would\n"
    "accept as the page OUT_DIR/SSS_YYYY.html (the stem of its reports), and at\n"
    "the end OUT_DIR/index.html, which lists the pages of the run.\n"
    "\n"
    "  WDC_DIR    folder of WDC hourly-mean files (names ending in wdc or WDC)\n"
    "  OUT_DIR    folder that receives the pages; it must exist\n"
    "  QDD_FILE   the five quiet and five disturbed days of every month\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A file tovira would refuse is named with tovira's message and skipped.\n"
    "Exit status: 0 when every file was drawn, 1 when a file was skipped or the\n"
    "run failed, 2 for a usage error.\n";

[[noreturn]] void usage_error(const std::string& problem) {
  print_err("tovira-plot: error: " + problem + "\n" + std::string(usage));
  quit(exit_usage);
}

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

void count(progress& p, size_t done, size_t total, const std::string& name) {
  if (!p.shown) return;
  print_err("\r\033[K" + std::to_string(done) + "/" + std::to_string(total) + " " + name);
  p.on_line = true;
}

void save_or_end(progress& p, const std::string& path, const std::string& bytes) {
  int error = save_file(path, bytes);
  if (error != 0) {
    say(p, path + ": error: cannot write the page: " + std::strerror(error) + "\n");
    quit(exit_failure);
  }
}

struct run_state {
  std::map<std::string, page_summary> pages;  // by page name
  size_t skipped = 0;
};

void draw_file(progress& p, const std::string& wdc_dir, const std::string& out_dir,
               const qdd_table& table, const std::string& name, run_state& run) {
  std::string path = wdc_dir + name;
  year_file_turn turn = take_year_file(path, name, table);
  if (turn.refusal) {
    std::string where = path;
    if (turn.refusal->line > 0) {
      where += ':';
      where += std::to_string(turn.refusal->line);
    }
    say(p, where + ": error: " + refusal_text(*turn.refusal) + "\n");
    ++run.skipped;
    return;
  }
  year_page page = draw_year_page(turn.file, name, version);
  turn = {};
  std::string page_path = out_dir + page.summary.page_name;
  auto earlier = run.pages.find(page.summary.page_name);
  if (earlier != run.pages.end()) {
    say(p, path + ": warning: " + page_path + " replaced: written before for " +
               earlier->second.file_name + "\n");
  }
  save_or_end(p, page_path, page.html);
  run.pages[page.summary.page_name] = std::move(page.summary);
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!options_done && a == "--help") {
      print_out(usage);
      quit(exit_ok);
    }
    if (!options_done && a == "--version") {
      print_out("tovira-plot " + std::string(version) + "\n");
      quit(exit_ok);
    }
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      usage_error("unknown option '" + std::string(a) + "'");
    } else {
      operands.emplace_back(a);
    }
  }
  if (operands.size() != 3) {
    usage_error("expected WDC_DIR OUT_DIR QDD_FILE, got " + std::to_string(operands.size()) +
                (operands.size() == 1 ? " argument" : " arguments"));
  }
  const std::string wdc_dir = slash(operands[0].c_str());
  const std::string out_dir = slash(operands[1].c_str());
  const std::string& qdd_file = operands[2];

  progress p;
  p.shown = err_is_terminal();
  qdd_table table;
  try {
    std::optional<qdd_data> data = load_qdd(qdd_file.c_str());
    if (!data) {
      say(p, qdd_file + ": error: Error opening QDD file\n");
      quit(exit_failure);
    }
    table = parse_qdd(data->lines);
  } catch (const std::bad_alloc&) {
    say(p, qdd_file + ": error: Not enough memory for QDD file\n");
    quit(exit_failure);
  }
  std::optional<std::vector<std::string>> names = list_wdc_names(wdc_dir);
  if (!names) {
    say(p, operands[0] + ": error: Error opening WDC folder\n");
    quit(exit_failure);
  }

  run_state run;
  for (size_t i = 0; i < names->size(); ++i) {
    const std::string& name = (*names)[i];
    count(p, i + 1, names->size(), name);
    try {
      draw_file(p, wdc_dir, out_dir, table, name, run);
    } catch (const std::bad_alloc&) {
      say(p, wdc_dir + name + ": error: Not enough memory for WDC hourly mean file for one year\n");
      ++run.skipped;
    }
  }
  std::vector<page_summary> listed;
  for (auto& [page, summary] : run.pages) listed.push_back(std::move(summary));
  if (p.on_line) say(p, "");
  save_or_end(p, out_dir + "index.html", draw_index_page(listed, version));
  quit(run.skipped > 0 ? exit_failure : exit_ok);
}
