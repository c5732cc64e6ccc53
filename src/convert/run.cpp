#include "convert/run.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

#include "convert/chunks.h"
#include "convert/collect.h"
#include "convert/records.h"
#include "input/files.h"
#include "support/console.h"
#include "support/diagnostic.h"
#include "support/fatal.h"
#include "support/progress_line.h"
#include "support/replace_file.h"
#include "support/text.h"

namespace tovira {

namespace {

constexpr std::string_view program = "tovira-wdc";

bool is_input_name(std::string_view name, file_kind only) {
  const file_kind kind = data_kind_of_name(name);
  return kind != file_kind::unknown && (only == file_kind::unknown || kind == only);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The folder that holds `path`: "." for a bare name.
std::string parent_of(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// OUT_DIR is made when missing, but only inside a folder that exists: a
// mistyped path should not become a tree of new folders.
std::vector<diagnostic> out_dir_problems(const std::string& out_dir) {
  if (is_folder(out_dir)) return {};
  if (exists(out_dir)) return {{out_dir, 0, severity::error, "not a folder"}};
  const std::string parent = parent_of(out_dir);
  if (is_folder(parent)) return {};
  return {{parent, 0, severity::error,
           exists(parent) ? std::string("not a folder")
                          : "no such folder (-o makes the last folder of OUT_DIR only)"}};
}

// A FIFO or a device would block the run or never end, so every input is
// looked at before any is opened. (One that cannot be looked at is left to
// its reading, which names the reason.)
bool is_special(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

struct run_state {
  std::vector<std::string> files;
  station_years all;
  size_t errors = 0;
  size_t read = 0;  // files read whole
  progress_line shown;
  // The station-years written so far, each to its temporary file.
  std::vector<prepared_file> prepared;
  size_t without_mean = 0;
  bool made_out_dir = false;
  bool read_failed = false;  // an error in the files, not in the writing
  unsigned jobs = 1;         // files read at once
  // Where each station-year's WDC file (its path, its text) goes, once it is
  // made without an error so far.
  std::function<void(const std::string&, std::string&)> take;
  // Where the messages are kept instead of shown, when the run is in memory.
  std::vector<run_message>* kept = nullptr;

  void say_line(severity level, std::string line) {
    errors += level == severity::error;
    if (kept != nullptr) {
      kept->push_back({level, std::move(line)});
    } else {
      shown.print(line);
    }
  }

  void say(const std::vector<diagnostic>& messages) {
    for (const diagnostic& d : messages) say_line(d.level, diagnostic_line(d));
  }
};

std::string plural(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Files looked at at once: a first look is an open, a read and a close, and
// more threads only wait on one another in the system (365 day files: 4.5 ms
// one at a time, some 2.5 ms four at a time, 4.5 ms fifteen at a time).
constexpr unsigned survey_jobs = 4;

// The first look at every file, a few at once: each file's station-years
// planned in order, and the messages of its header said.
void survey_files(run_state& run) {
  std::vector<diagnostic> messages;
  survey_files(run.files, run.all, messages, std::min(run.jobs, survey_jobs));
  run.say(messages);
  for (const file_plan& plan : run.all.files) run.read += plan.code.empty();  // read whole already
}

// Reads the files of one station-year into `sy`, then again, a few days at a
// time, those with times given twice.
void read_year(run_state& run, const station_key& key, station_year& sy) {
  const size_t errors = run.errors;
  std::vector<diagnostic> messages;
  std::vector<file_span> spans;
  collect_year(key, run.files, run.all, sy, spans, messages, run.jobs);
  run.say(messages);
  messages.clear();
  sy.forget_given();
  if (sy.repeated) {
    check_repeats(sy, spans, run.files, run.all, messages);
    run.say(messages);
  }
  for (size_t f : run.all.years.at(key)) run.read += run.all.files[f].first_year == key.second;
  if (run.kept == nullptr) {
    run.shown.count(run.read, run.files.size(), run.files[run.all.years.at(key).back()]);
  }
  run.read_failed = run.read_failed || run.errors > errors;
}

// The station-year's warnings: data that may not be absolute, and hours
// left missing by the 90 % rule.
void year_warnings(run_state& run, const std::string& path, const station_year& sy,
                   const wdc_year& records) {
  std::vector<diagnostic> w;
  if (!sy.data_type.empty()) {
    w.push_back({path, 0, severity::warning,
                 "the data is not definitive (Data Type " + sy.data_type + " at " +
                     sy.data_type_place + "): its values may not be absolute"});
  }
  for (const hours_left_missing& m : records.left_missing) {
    if (m.too_few + m.none == 0) continue;
    const std::string too_few = m.too_few == 1 ? "fewer than 90 % of its values present"
                                               : "fewer than 90 % of their values present";
    const std::string none = m.none == 1 ? "no value present" : "no values present";
    std::string why = m.none == 0      ? too_few
                      : m.too_few == 0 ? none
                                       : std::to_string(m.too_few) + " with " + too_few + ", " +
                                             std::to_string(m.none) + " with " + none;
    w.push_back({path, 0, severity::warning,
                 plural(static_cast<size_t>(m.too_few + m.none), "hour", "hours") + " of " +
                     m.letter + " left missing: " + why});
  }
  run.say(w);
}

}  // namespace

namespace {

// The input files of `paths`, as iaga_files says, and of each whether the
// listing of its folder already told it is a regular file (which then needs
// no look of its own: the listing is the look that the names of a folder of
// a year of day files can afford once, not three times).
struct listed_files {
  std::vector<std::string> files;
  std::vector<char> regular;
};

listed_files list_files(const std::vector<std::string>& paths, std::vector<std::string>& problems,
                        file_kind only) {
  listed_files out;
  for (const std::string& path : paths) {
    if (!is_folder(path)) {
      out.files.push_back(path);
      out.regular.push_back(0);
      continue;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      problems.push_back(diagnostic_line(path, 0, severity::error,
                                         std::string("cannot list: ") + std::strerror(errno)));
      continue;
    }
    std::vector<std::pair<std::string, char>> names;
    const std::string folder = slash(path.c_str());
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_type == DT_DIR || !is_input_name(e->d_name, only)) continue;
      // A link or an entry of a kind the listing does not tell is looked at.
      const bool regular = e->d_type == DT_REG;
      std::string full = folder + e->d_name;
      if (regular || !is_folder(full)) names.emplace_back(std::move(full), regular);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (auto& [name, regular] : names) {
      out.files.push_back(std::move(name));
      out.regular.push_back(regular);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> iaga_files(const std::vector<std::string>& paths,
                                    std::vector<std::string>& problems, file_kind only) {
  return list_files(paths, problems, only).files;
}

std::string wdc_file_name(const std::string& code, int year) {
  std::string name;
  for (char c : code) name += ascii_lower(c);
  return name + std::to_string(year) + ".wdc";
}

namespace {

void nothing_written(run_state& run, const std::string& read) {
  run.shown.print(std::string(program) + ": " + read + ", " +
                  plural(run.errors, "error", "errors") + ", nothing written\n");
}

bool make_out_dir(run_state& run, const std::string& out_dir) {
  if (run.made_out_dir || is_folder(out_dir)) return true;
  if (::mkdir(out_dir.c_str(), 0777) != 0) {
    run.say({{out_dir, 0, severity::error, std::string("cannot make: ") + std::strerror(errno)}});
    return false;
  }
  run.made_out_dir = true;
  return true;
}

// The records of a station-year, with its warnings, handed to run.take; the
// file named in `out_dir` ("": in memory, by its name alone).
void prepare_year(run_state& run, const std::string& out_dir, const station_year& sy) {
  const std::string name = wdc_file_name(sy.code, sy.year);
  const std::string path = out_dir.empty() ? name : slash(out_dir.c_str()) + name;
  wdc_year records = wdc_year_records(sy);
  if (!records.problem.empty()) {
    run.say({{sy.code + " " + std::to_string(sy.year), 0, severity::error, records.problem}});
    return;
  }
  if (records.text.empty()) return;
  year_warnings(run, path, sy, records);
  run.without_mean += static_cast<size_t>(records.hours_without_mean);
  if (run.errors == 0) run.take(path, records.text);
}

// Station-years one at a time, in order of station and year: only one
// year's sums are held. After an error in the files the others are still
// read for their messages; after any error none is written.
void read_and_prepare(run_state& run, const std::string& out_dir) {
  // A file read for one station-year may add a later one to the map.
  for (auto at = run.all.years.begin(); at != run.all.years.end(); ++at) {
    station_year sy;
    read_year(run, at->first, sy);
    if (!run.read_failed) prepare_year(run, out_dir, sy);
  }
}

// The run up to its first look at the files, as run_wdc and
// convert_to_memory share it: the listing, the inputs that are not regular
// files, then `setup`'s problems; of a folder, the files named as of the
// format `only`. False when the run stops there, before any
// file is opened (a folder that cannot be listed does not stop it).
bool start_run(run_state& run, const std::vector<std::string>& paths,
               const std::vector<diagnostic>& setup, file_kind only = file_kind::unknown) {
  std::vector<std::string> problems;
  listed_files listed = list_files(paths, problems, only);
  run.files = std::move(listed.files);
  for (std::string& p : problems) run.say_line(severity::error, std::move(p));
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (listed.regular[i] == 0 && is_special(run.files[i])) {
      run.say({{run.files[i], 0, severity::error, "not a regular file"}});
    }
  }
  run.say(setup);
  if (run.errors > problems.size()) return false;
  survey_files(run);
  return true;
}

int give_up(run_state& run, const std::string& out_dir, const std::string& read) {
  discard_files(run.prepared);
  if (run.made_out_dir) ::rmdir(out_dir.c_str());
  nothing_written(run, read);
  return exit_failure;
}

}  // namespace

namespace {

// Files read at once grow each thread's heap by their sums and bits. Grown
// by what each allocation lacks, every growth is a system call that holds
// up the page faults of the other threads (they share one map of memory),
// and what is freed is given back, to be faulted in anew for the next file.
// Grown and kept 64 MB at a time (address space: a page is still mapped only
// when touched), the year of minutes at -j 15 takes 15 ms instead of 22 ms,
// at 20 MB instead of 17 MB. Not under a limit of address space, which the
// steps would break, nor for one file at a time, which gains nothing. Under
// such a limit the threads share one heap instead: each heap of its own
// takes 64 MB of address space however little it holds.
void grow_heaps_in_large_steps(unsigned jobs) {
#if defined(__GLIBC__)
  struct rlimit space;
  if (jobs <= 1 || ::getrlimit(RLIMIT_AS, &space) != 0) return;
  if (space.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 1);
    return;
  }
  mallopt(M_TOP_PAD, 64 << 20);
#else
  (void)jobs;
#endif
}

// No more files at once than a limit of address space holds: each thread
// takes a stack of 8 MB and buffers and sums of some 16 MB at the most,
// beyond the 48 MB that one file at a time needs. (A thread that cannot be
// given its memory cannot always say so: the C library ends the process.)
unsigned jobs_that_fit(unsigned jobs) {
  struct rlimit space;
  if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return jobs;
  constexpr rlim_t base = rlim_t{48} << 20, per_job = rlim_t{24} << 20;
  const rlim_t fit = space.rlim_cur > base ? (space.rlim_cur - base) / per_job : 0;
  return static_cast<unsigned>(std::clamp<rlim_t>(fit, 1, std::max(jobs, 1u)));
}

}  // namespace

int run_wdc(const std::vector<std::string>& paths, const std::string& out_dir, bool from_minutes,
            unsigned jobs) {
  jobs = jobs_that_fit(jobs);
  grow_heaps_in_large_steps(jobs);
  run_state run;
  run.all.options.from_minutes = from_minutes;
  run.jobs = jobs;
  // An allocation that fails (a limit on memory) ends the run as any error
  // does: nothing replaced, the temporary files gone.
  try {
    if (!start_run(run, paths, out_dir_problems(out_dir))) {
      return give_up(run, out_dir, "0 files read");
    }
    run.take = [&](const std::string& path, std::string& text) {
      if (!make_out_dir(run, out_dir)) return;
      const std::string problem = prepare_file(path, text, run.prepared);
      if (!problem.empty()) run.say({{path, 0, severity::error, problem}});
    };
    read_and_prepare(run, out_dir);
  } catch (const std::bad_alloc&) {
    run.say_line(
        severity::error,
        std::string(program) + ": error: out of memory (with -j 1 one file is read at a time)\n");
  }
  const std::string read = plural(run.files.size(), "file", "files") + " read";
  if (run.errors > 0) return give_up(run, out_dir, read);
  const size_t years = run.prepared.size();
  const commit_result done = commit_files(run.prepared);
  if (!done.problem.empty()) {
    run.say({{done.path, 0, severity::error, done.problem}});
    run.shown.print(std::string(program) + ": " + read + ", " +
                    plural(run.errors, "error", "errors") + ", " +
                    plural(done.done, "station-year", "station-years") + " replaced before it, " +
                    std::to_string(years - done.done) + " not\n");
    return exit_failure;
  }
  run.shown.print(std::string(program) + ": " + read + ", " +
                  plural(done.done, "station-year", "station-years") + " written, " +
                  plural(run.without_mean, "hour", "hours") + " without a mean\n");
  return exit_ok;
}

namespace {

// The files whose content is not of the format `only`, one error each;
// returns how many.
size_t refuse_other_kinds(run_state& run, file_kind only) {
  size_t refused = 0;
  if (only == file_kind::unknown) return refused;
  for (size_t i = 0; i < run.files.size(); ++i) {
    const file_kind kind = run.all.files[i].kind;
    if (kind == file_kind::unknown || kind == only) continue;  // unread: said already
    run.say({{run.files[i], 0, severity::error,
              std::string(data_kind_name(kind)) + " by its content, not " +
                  std::string(data_kind_name(only)) + " as asked"}});
    ++refused;
  }
  return refused;
}

}  // namespace

converted convert_to_memory(const std::vector<std::string>& paths, const memory_options& options) {
  converted out;
  run_state run;
  run.kept = &out.messages;
  run.all.options.from_minutes = options.from_minutes;
  run.take = [&](const std::string& path, std::string& text) {
    out.years.push_back({path, std::move(text)});
  };
  if (start_run(run, paths, {}, options.only)) {
    // A file of another format is not read on: what its reading would say
    // is beside the point.
    if (refuse_other_kinds(run, options.only) == 0) read_and_prepare(run, "");
  }
  if (run.errors > 0) out.years.clear();
  out.status = run.errors > 0 ? exit_failure : exit_ok;
  return out;
}

}  // namespace tovira
