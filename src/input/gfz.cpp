/*
 * Turns GFZ day lists into the months of a QDD file, collecting problems as messages instead of
 * stopping at the first. convert_gfz_files loads the inputs and convert_gfz drives the rest:
 * read_gfz parses each text through line_reader, merge_months sorts and drops repeats, and
 * warn_missing_months looks for gaps. The order matters, since the gap search walks a list that
 * must already be sorted with each month once. The steps append to one message list, whose
 * severities decide whether the conversion failed.
 */
#include "input/gfz.h"

#include <algorithm>
#include <utility>

#include "input/files.h"
#include "input/qdd.h"
#include "support/calendar.h"
#include "support/text.h"

namespace tovira {

namespace {

constexpr size_t q_count = 2 * days_per_set;  // Q1 to Q10
constexpr size_t d_count = days_per_set;      // D1 to D5
// Fifteen in all. The message texts below spell out 15, Q10 and D5 by hand, so they must change
// together with these counts.
constexpr size_t day_count = q_count + d_count;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// 1 to 12 for a month name of the calendar's table in any case, 0 otherwise.
int32_t month_number(std::string_view word) {
  // The length test also guards the three indexings below; a full name such as "June" is not
  // accepted.
  if (word.size() != 3) return 0;
  for (size_t m = 0; m < months.size(); ++m) {
    const std::string_view name = months[m];
    if (ascii_upper(word[0]) == name[0] && ascii_upper(word[1]) == name[1] &&
        ascii_upper(word[2]) == name[2])
      return static_cast<int32_t>(m + 1);
  }
  return 0;
}

// "Jan 1932", as the lists write it.
std::string listed_month(int32_t month, int32_t year) {
  std::string label(month_label(month));
  label[1] = ascii_lower(label[1]);
  label[2] = ascii_lower(label[2]);
  return label + ' ' + std::to_string(year);
}

// "Q1" to "Q10", "D1" to "D5" for the days in line order.
std::string day_name(size_t k) {
  std::string name(1, k < q_count ? 'Q' : 'D');
  // Ranks restart at 1 for the D-days: k = 9 gives Q10, k = 10 gives D1 and k = 14 gives D5.
  name += std::to_string(k < q_count ? k + 1 : k - q_count + 1);
  return name;
}

void add(std::vector<diagnostic>& messages, const std::string& file, int32_t line, severity level,
         std::string text) {
  messages.push_back({file, static_cast<size_t>(line), level, std::move(text)});
}

// The day of a day word: one or two digits, then at most one flag.
std::optional<int32_t> day_of(std::string_view word) {
  size_t digits = 0;
  while (digits < word.size() && is_digit(word[digits])) ++digits;
  // At most two digits keeps the number within 99; 0 or 45 still passes here and is refused later
  // against the month's length.
  if (digits == 0 || digits > 2) return std::nullopt;
  std::string_view flag = word.substr(digits);
  // The flag must be all that is left of the word: "8*" gives 8, while "8AK" and "8a" are refused.
  if (!flag.empty() && flag != "A" && flag != "K" && flag != "*") return std::nullopt;
  int32_t day = 0;
  for (size_t i = 0; i < digits; ++i) day = day * 10 + (word[i] - '0');
  return day;
}

// Holds references, so it must not outlive the file name and the message list it was made with.
struct line_reader {
  const std::string& file;
  std::vector<diagnostic>& messages;

  void error(int32_t line, std::string text) {
    add(messages, file, line, severity::error, std::move(text));
  }

  static bool starts_with_month(const std::vector<std::string>& words) {
    return !words.empty() && month_number(words[0]) != 0;
  }

  // The month of a month line; nothing (and an error, unless it is no month
  // line at all) otherwise. Sets `month_line` when the line is one.
  std::optional<qdd_month> read(std::string_view text, int32_t line, bool& month_line) {
    const std::vector<std::string> words = spliter(text);
    // Set before any check can fail, so that a faulty month line still counts as a month line for
    // read_gfz.
    month_line = starts_with_month(words);
    if (!month_line) return std::nullopt;
    qdd_month m;
    m.month = month_number(words[0]);
    if (words.size() < 2) {
      error(line, "no year after " + quoted(words[0]));
      return std::nullopt;
    }
    const std::string& year = words[1];
    // Four plain digits mean that std::stoi cannot throw and that the year fits the four columns
    // of a QDD line.
    if (year.size() != 4 || !std::all_of(year.begin(), year.end(), is_digit)) {
      error(line, quoted(year) + " after " + quoted(words[0]) + " is not a year of four digits");
      return std::nullopt;
    }
    m.year = std::stoi(year);
    const std::string label = listed_month(m.month, m.year);
    // The subtraction cannot wrap, as two words are known to be there. A flag set apart from its
    // day, as in "8 *", counts as one more day and is refused here.
    if (words.size() - 2 != day_count) {
      const size_t found = words.size() - 2;
      error(line, label + " has " + std::to_string(found) + (found == 1 ? " day" : " days") +
                      " instead of 15 (Q1 to Q10, D1 to D5)");
      return std::nullopt;
    }
    std::array<int32_t, day_count> days{};
    for (size_t k = 0; k < day_count; ++k) {
      std::optional<int32_t> day = day_of(words[2 + k]);
      if (!day) {
        error(line, day_name(k) + " of " + label + " is " + quoted(words[2 + k]) +
                        ", not a day (one or two digits, then A, K or * at most)");
        return std::nullopt;
      }
      days[k] = *day;
    }

    // From here on the faults of a line are reported together: all fifteen numbers are known, so
    // one bad day does not hide the next.
    bool valid = true;
    const int32_t length = month_length(m.month, m.year);
    for (size_t k = 0; k < day_count; ++k) {
      if (days[k] < 1 || days[k] > length) {
        error(line, day_name(k) + " of " + label + " is " + std::to_string(days[k]) + ", but " +
                        label + " has " + std::to_string(length) + " days");
        valid = false;
      }
    }
    // Repeats within the Q-days and within the D-days; a day may be in both.
    for (size_t k = 0; k < day_count; ++k) {
      // Each day is compared with the earlier ones of its own group, from index 0 for Q-days and
      // from 10 for D-days.
      const size_t first = k < q_count ? 0 : q_count;
      for (size_t j = first; j < k; ++j) {
        if (days[j] == days[k]) {
          error(line, day_name(k) + " of " + label + " is " + std::to_string(days[k]) + ", as is " +
                          day_name(j));
          valid = false;
          // One message per repeated day: 7, 7, 7 at Q1 to Q3 reports Q2 and Q3, both against Q1.
          break;
        }
      }
    }
    if (!valid) return std::nullopt;
    std::copy(days.begin(), days.begin() + q_count, m.q.begin());
    std::copy(days.begin() + q_count, days.end(), m.d.begin());
    return m;
  }
};

// The arrays are compared in rank order, so the same days in another order count as different.
bool same_days(const qdd_month& a, const qdd_month& b) {
  return a.q == b.q && a.d == b.d;
}

std::string place_text(const gfz_place& place) {
  return place.file + ':' + std::to_string(place.line);
}

}  // namespace

bool read_gfz(const std::string& text, const std::string& file, std::vector<gfz_month>& months_out,
              std::vector<diagnostic>& messages) {
  line_reader reader{file, messages};
  bool any = false;
  const std::vector<std::string> lines = split_lines(text);
  for (size_t k = 0; k < lines.size(); ++k) {
    const int32_t number = static_cast<int32_t>(k + 1);
    // split_lines leaves an empty last entry when the text ends with a line end, so a last entry
    // with content was not ended. This holds for a title as well as for a month line.
    if (k + 1 == lines.size() && !lines[k].empty()) {
      // "... 14  2" for "... 14  27" parses as well as the whole line, and
      // " De" for " Dec 1932 ..." is no month line at all: whatever a line
      // without its end holds, the rest of the file may be lost.
      reader.error(number, "the last line has no line end: the file may be cut short");
      // Counts as a month line, which keeps the warning below from being added on top of this
      // error.
      any = true;
      break;
    }
    bool month_line = false;
    std::optional<qdd_month> m = reader.read(lines[k], number, month_line);
    any = any || month_line;
    if (m) months_out.push_back({*m, {file, number}});
  }
  if (!any) {
    // Must stay the last message added before returning false: convert_gfz finds it again as the
    // last entry of the list.
    add(messages, file, 0, severity::warning,
        "no month line (a month name, a year and 15 days) in the file");
  }
  return any;
}

std::vector<gfz_month> merge_months(std::vector<gfz_month> list,
                                    std::vector<diagnostic>& messages) {
  // The sort must be stable: equal months keep their reading order, so the first one read is kept
  // and a conflict is reported at the later place.
  std::stable_sort(list.begin(), list.end(), [](const gfz_month& a, const gfz_month& b) {
    return std::pair(a.days.year, a.days.month) < std::pair(b.days.year, b.days.month);
  });
  std::vector<gfz_month> merged;
  merged.reserve(list.size());
  for (gfz_month& m : list) {
    // After the sort, repeats stand next to each other, so a look at the last kept month is
    // enough. A third copy is compared with the first, not with the second.
    if (!merged.empty() && merged.back().days.year == m.days.year &&
        merged.back().days.month == m.days.month) {
      const gfz_month& kept = merged.back();
      if (!same_days(kept.days, m.days)) {
        add(messages, m.place.file, m.place.line, severity::error,
            listed_month(m.days.month, m.days.year) + " is given here with other days than at " +
                place_text(kept.place));
      }
      continue;
    }
    merged.push_back(std::move(m));
  }
  return merged;
}

void warn_missing_months(const std::vector<gfz_month>& sorted, std::vector<diagnostic>& messages) {
  if (sorted.empty()) return;
  // A run of missing months, first to last, within one year.
  auto warn = [&](int32_t year, int32_t first, int32_t last, const gfz_month& near, bool after) {
    std::string text = listed_month(first, year);
    text += first == last ? " is missing " : " to " + listed_month(last, year) + " are missing ";
    text += after ? "after " : "before ";
    text += listed_month(near.days.month, near.days.year);
    text += " here; tovira will refuse the year " + std::to_string(year);
    add(messages, near.place.file, near.place.line, severity::warning, std::move(text));
  };
  // Both cursors move forward in step with the calendar loop. A repeated or unsorted entry would
  // never match and would stall `next`, making the months after it look missing.
  const gfz_month* before = nullptr;  // the last month given before the cursor
  size_t next = 0;                    // the next month given
  const int32_t last_year = sorted.back().days.year;
  // With only Mar and May 1932 given, the warnings are Jan to Feb before Mar, Apr after Mar, and
  // Jun to Dec after May.
  for (int32_t year = sorted.front().days.year; year <= last_year; ++year) {
    int32_t run_start = 0;  // first month of the current run of missing ones, or 0
    for (int32_t month = 1; month <= 12; ++month) {
      bool given = next < sorted.size() && sorted[next].days.year == year &&
                   sorted[next].days.month == month;
      if (!given && run_start == 0) run_start = month;
      // December closes an open run even when the next January is missing too, so each warning
      // concerns one year.
      if (given || month == 12) {
        if (run_start != 0) {
          // A given month ends the run just before it; otherwise December itself is missing and
          // belongs to the run.
          int32_t run_end = given ? month - 1 : month;
          // `before` is null only until the first given month. That month lies in the first year,
          // so a run closing then has sorted[next] to name.
          if (before != nullptr)
            warn(year, run_start, run_end, *before, true);
          else
            warn(year, run_start, run_end, sorted[next], false);
          run_start = 0;
        }
      }
      if (given) before = &sorted[next++];
    }
  }
}

qdd_conversion convert_gfz(const std::vector<gfz_source>& sources) {
  qdd_conversion result;
  std::vector<gfz_month> read_months;
  std::vector<size_t> empty_warnings;  // the "no month line" warning of each such input
  bool any_month_line = false;
  for (const gfz_source& source : sources) {
    // An input without text is an error, but the loop goes on so that the other inputs are still
    // checked.
    if (!source.text) {
      add(result.messages, source.file, 0, severity::error,
          source.problem == load_problem::too_large
              ? too_large_text(qdd_size_limit)
              : "cannot be read (missing, unreadable or a folder)");
      continue;
    }
    if (read_gfz(*source.text, source.file, read_months, result.messages)) {
      any_month_line = true;
    } else {
      // Indices are kept rather than pointers, because the list may reallocate as it grows.
      empty_warnings.push_back(result.messages.size() - 1);
    }
  }
  // A single month line in one input, even a faulty one, leaves the others' warnings as warnings.
  if (!any_month_line) {
    for (size_t k : empty_warnings) result.messages[k].level = severity::error;
  }
  std::vector<gfz_month> merged = merge_months(std::move(read_months), result.messages);
  // Must come after the raised warnings and the merge, since both can bring in errors.
  result.failed = std::any_of(result.messages.begin(), result.messages.end(),
                              [](const diagnostic& m) { return m.level == severity::error; });
  // After an error, the lines left out would show up as missing months and give misleading
  // warnings.
  if (!result.failed) warn_missing_months(merged, result.messages);
  result.months.reserve(merged.size());
  // The months are filled in even after a failure, so callers have to test `failed` before using
  // them.
  for (const gfz_month& m : merged) result.months.push_back(m.days);
  return result;
}

qdd_conversion convert_gfz_files(const std::vector<std::string>& paths) {
  std::vector<gfz_source> sources;
  sources.reserve(paths.size());
  // A list of every year since 1932 takes some 100 kB: no larger limit is needed than
  // the QDD file's.
  for (const std::string& path : paths) {
    // The order of `paths` is kept, and it decides which of two equal months counts as the first.
    loaded_file file = load_file_or_reason(path.c_str(), qdd_size_limit);
    if (file) {
      sources.push_back({path, std::move(file.bytes), load_problem::none});
    } else {
      sources.push_back({path, std::nullopt, file.problem});
    }
  }
  return convert_gfz(sources);
}

}  // namespace tovira
