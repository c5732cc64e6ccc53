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
#include "support/progress_line.h"
#include "support/replace_file.h"
#include "support/text.h"

namespace tovira {

namespace {

constexpr std::string_view version = TOVIRA_VERSION;

void say(progress_line& p, std::string_view file, size_t line, severity level,
         std::string_view text) {
  p.print(diagnostic_line(file, line, level, text));
}

// A page replaces the entry of OUT_DIR of its name, whatever that entry is:
// a symbolic link is not followed, and an earlier page stays whole when the
// new one cannot be written.
bool save(progress_line& p, const std::string& path, const std::string& bytes) {
  std::string problem = replace_file(path, bytes);
  if (problem.empty()) return true;
  say(p, path, 0, severity::error, problem);
  return false;
}

struct run_state {
  std::string wdc_dir, out_dir;
  qdd_table table;
  quality_params judge;
  unsigned jobs = 1;
  progress_line shown;
  std::map<std::string, page_summary> pages;  // by page name
  std::vector<skipped_file> skipped;
};

// Says what the turn of `name` gave, and writes its page; false when the
// page could not be written (the message is said). Pages of one name are
// written in the folder's order, so that the last file's page stays.
bool handle_turn(run_state& run, const std::string& name, file_turn& turn) {
  progress_line& p = run.shown;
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
qdd_table read_table(progress_line& p, const std::string& qdd_file) {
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
    turn_pipeline turns(run.wdc_dir, names, run.table, version, run.judge, run.jobs);
    for (size_t i = 0; i < names.size() && written; ++i) {
      file_turn turn = turns.next();
      run.shown.count(i + 1, names.size(), names[i]);
      written = handle_turn(run, names[i], turn);
    }
  }
  if (!written) quit(exit_failure);
}

}  // namespace

void run_plot(const std::string& wdc_dir, const std::string& out_dir, const std::string& qdd_file,
              const quality_params& judge, unsigned jobs) {
  run_state run;
  run.judge = judge;
  run.jobs = jobs;
  run.wdc_dir = slash(wdc_dir.c_str());
  run.out_dir = slash(out_dir.c_str());
  run.table = read_table(run.shown, qdd_file);
  std::optional<std::vector<std::string>> names = list_wdc_names(run.wdc_dir);
  if (!names) {
    say(run.shown, wdc_dir, 0, severity::error, fatal_text::folder_open);
    quit(exit_failure);
  }
  draw_files(run, *names);
  std::vector<page_summary> listed;
  for (auto& [page, summary] : run.pages) listed.push_back(std::move(summary));
  run.shown.clear();
  if (!save(run.shown, run.out_dir + "index.html", draw_index_page(listed, run.skipped, version)))
    quit(exit_failure);
  quit(run.skipped.empty() ? exit_ok : exit_failure);
}

}  // namespace tovira
