/*
 * Turns argv into operands and one value slot per entry of the option table, and settles job
 * counts. read_command_line walks the words and hands those that look like options to take, which
 * finds the entry through match and stores the value under the same index. Bad input ends in
 * usage_error; the code after such a call relies on it not returning.
 */
#include "support/options.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "support/console.h"
#include "support/diagnostic.h"
#include "support/fatal.h"

namespace tovira {

void usage_error(const program_text& program, std::string_view problem) {
  print_err(diagnostic_line(program.name, 0, severity::error, problem));
  print_err(program.usage);
  quit(exit_usage);
}

// Run before help or version text is printed, so that output with nowhere to go ends in
// exit_failure, not exit_ok.
void require_stdout(const program_text& program) {
  if (!stdout_was_closed()) return;
  print_err(diagnostic_line(program.name, 0, severity::error, "standard output is closed"));
  quit(exit_failure);
}

namespace {

std::string option_name(const option& o) {
  if (!o.long_name.empty()) return "--" + std::string(o.long_name);
  return std::string{'-', o.short_name};
}

// "needs a QDD_FILE", "needs an OUT_DIR": the article by the first letter
// of the value's name.
std::string needs_value(const option& o) {
  // front() needs a non-empty name; take gets here only for options that have a value.
  const bool vowel = std::string_view("AEIOUaeiou").find(o.value.front()) != std::string::npos;
  return option_name(o) + (vowel ? " needs an " : " needs a ") + std::string(o.value);
}

struct reader {
  const program_text& program;
  std::span<const option> options;
  command_line result;

  // The option that `arg` names, and where its attached value starts
  // (npos when none is attached); options.size() when none matches.
  std::pair<size_t, size_t> match(std::string_view arg) const {
    for (size_t k = 0; k < options.size(); ++k) {
      const option& o = options[k];
      // A shared beginning is not yet a match: "--output" against "out" leaves "put", and the
      // search goes on. "--out=x" gives 6, the index of "x".
      if (arg.starts_with("--") && !o.long_name.empty() && arg.substr(2).starts_with(o.long_name)) {
        const std::string_view rest = arg.substr(2 + o.long_name.size());
        if (rest.empty()) return {k, std::string_view::npos};
        if (rest[0] == '=' && !o.value.empty()) return {k, 2 + o.long_name.size() + 1};
      } else if (!arg.starts_with("--") && o.short_name != 0 && arg[1] == o.short_name) {
        if (arg.size() == 2) return {k, std::string_view::npos};
        // "-j8" gives 2. A flag without a value takes no attached text, so "-ab" never stands for
        // two flags.
        if (!o.value.empty()) return {k, 2};
      }
    }
    return {options.size(), 0};
  }

  // Takes the option at argv[i]; returns the index of the last word used.
  int take(int i, int argc, const char* const* argv) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      require_stdout(program);
      print_out(program.usage);
      quit(exit_ok);
    }
    if (arg == "--version") {
      require_stdout(program);
      print_out(std::string(program.name) + " " + std::string(program.version) + "\n");
      quit(exit_ok);
    }
    const auto [k, attached] = match(arg);
    if (k == options.size()) usage_error(program, "unknown option " + std::string(arg));
    const option& o = options[k];
    std::string value;
    if (!o.value.empty()) {
      if (result.values[k]) usage_error(program, option_name(o) + " given twice");
      if (attached != std::string_view::npos) {
        value = arg.substr(attached);
      } else if (i + 1 < argc) {
        // The next word is taken as it stands, even when it begins with "-".
        value = argv[++i];
      } else {
        usage_error(program, needs_value(o));
      }
      if (value.empty() && !o.empty_allowed) {
        usage_error(program, needs_value(o));
      }
    }
    // A flag stores an empty string, so a filled slot means "given"; repeating a flag is harmless.
    result.values[k] = std::move(value);
    return i;
  }
};

}  // namespace

command_line read_command_line(const program_text& program, std::span<const option> options,
                               int argc, const char* const* argv) {
  name_lost_output(program.name);
  reader r{program, options, {}};
  r.result.values.resize(options.size());
  bool only_operands = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty word and a lone "-" are operands; match relies on the length test when it reads
    // arg[1].
    if (only_operands || arg.size() < 2 || arg[0] != '-') {
      r.result.operands.emplace_back(arg);
    } else if (arg == "--") {
      only_operands = true;
    } else {
      i = r.take(i, argc, argv);
    }
  }
  return std::move(r.result);
}

unsigned default_jobs(unsigned most) {
  cpu_set_t set;
  unsigned n = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  // Both counts may be 0, which becomes 1; the inner max keeps the upper bound from falling below
  // the lower, as clamp requires.
  return std::clamp(n, 1u, std::max(most, 1u));
}

unsigned jobs_value(const program_text& program, std::string_view text) {
  unsigned n = 0;
  for (char c : text) {
    // Testing the limit before each further digit keeps a long run from overflowing. Empty text
    // leaves 0 and is refused below.
    if (c < '0' || c > '9' || n > most_jobs) {
      n = 0;
      break;
    }
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < 1 || n > most_jobs) {
    usage_error(program, "-j takes a whole number from 1 to " + std::to_string(most_jobs) +
                             ", not '" + std::string(text) + "'");
  }
  return n;
}

}  // namespace tovira
