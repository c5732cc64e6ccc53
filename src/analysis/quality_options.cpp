/*
 * Ties each threshold's option name to a pointer to its quality_params member in one constexpr
 * table, and derives parsing, error messages and usage text from the rows. Compile-time checks
 * over the table establish what the run-time code relies on, such as positive scales and defaults
 * within their ranges. Options are matched by position alone: with_quality_options appends them in
 * table order and given_quality_params reads them back by the same index, so its `first` must be
 * the number of the program's own options. quality_value turns text into the field's integer units
 * without rounding, and given_units turns them back into text.
 */
#include "analysis/quality_options.h"

#include <array>

namespace tovira {

namespace {

using p = quality_params;

// The ranges keep every product the judge forms within 32 bits for values
// within 2^23 units (differences of 2^24, their spreads of 2^25): 15 times
// such a spread (60 quarters), 100 times a change, and --step-min times the
// share of F - |B| per unit, up to 10^6 per mille where F is far too small.
constexpr std::array<quality_option, 35> table = {{
    {"step-days", &p::step_days, "DAYS", "days of each window a step's levels are taken over", 1, 1,
     1, 30},
    {"step-min", &p::step_min, "UNITS", "the least step", 1, 1, 1, 2000},
    {"step-noise", &p::step_noise_quarters, "TIMES",
     "times the day-to-day spread of the hours' changes that a step makes", 4, 1, 0, 60},
    {"step-surprise-days", &p::step_surprise_days, "DAYS",
     "days each side whose same-hour changes give an hour's expected change", 1, 1, 1, 30},
    {"step-activity", &p::step_activity_quarters, "TIMES",
     "times the usual hour-to-hour surprise a day each side that a step makes", 4, 1, 0, 60},
    {"step-activity-level", &p::step_activity_level_quarters, "TIMES",
     "the same for H, X, Z and F at an hour restless in another element", 4, 1, 0, 60},
    {"step-calm-percent", &p::step_calm_percent, "PERCENT",
     "or this per cent of --step-activity for them where the other elements stay calm", 1, 1, 0,
     100},
    {"step-calm-parts", &p::step_calm_parts, "PARTS",
     "calm: their surprise at most 1/PARTS of the step's own from the hour before to 3 after", 1, 1,
     1, 100},
    {"step-level", &p::step_level_quarters, "TIMES",
     "or, for D, I and Y, times its spread that a step's level change makes", 4, 1, 0, 60},
    {"step-quiet-hours", &p::step_quiet_hours, "HOURS",
     "UT hours of least day-to-day change that a step's own levels are taken over", 1, 1, 1, 24},
    {"step-quiet-days", &p::step_quiet_days, "DAYS",
     "quietest days of each window that a step's own levels are taken over (0: all)", 1, 1, 0, 30},
    {"step-quiet-window", &p::step_quiet_window_days, "DAYS",
     "days each side whose quieter half's levels may pass a step instead", 1, 1, 2, 30},
    {"step-quiet-level", &p::step_quiet_level_quarters, "TIMES",
     "times its spread that the change of those levels makes", 4, 1, 0, 60},
    {"step-quiet-disturbed", &p::step_quiet_disturbed_quarters, "TIMES",
     "times the usual day's median surprise of a day that those days must hold", 4, 1, 0, 60},
    {"step-agree-noise", &p::step_agree_noise_quarters, "TIMES",
     "for D, I and Y, times its spread that a step's change makes where the longer levels agree", 4,
     1, 0, 60},
    {"step-agree-level", &p::step_agree_level_quarters, "TIMES",
     "times their spread that the change of those longer levels makes for it", 4, 1, 0, 60},
    {"step-held-min", &p::step_held_min, "UNITS",
     "the least change of level held over days that is a step though no hour passes", 1, 1, 1,
     2000},
    {"step-move-hours", &p::step_move_hours, "HOURS",
     "hours each side whose mean move a step's hour must not fall short of (0: none)", 1, 1, 0, 24},
    {"step-score", &p::step_score_quarters, "DOUBLINGS",
     "or, for D, I and Y, the sum of the binary logs of its measures over their thresholds", 4, 1,
     0, 240},
    {"step-score-cap", &p::step_score_cap_quarters, "DOUBLINGS",
     "the most that one measure adds to that sum", 4, 1, 0, 64},
    {"step-score-floor", &p::step_score_floor_quarters, "DOUBLINGS",
     "the most by which one measure may fall short for the sum to count", 4, 1, 0, 64},
    {"field-share", &p::field_share_min, "TENTHS",
     "tenths of nT of F - |B| that a step must move for F - |B| to judge it", 1, 1, 1, 10000},
    {"field-slack", &p::field_slack_percent, "PERCENT",
     "per cent by which a step's own change may miss the move of F - |B|", 1, 1, 0, 1000},
    {"field-jump-hours", &p::field_jump_hours, "HOURS",
     "hours each side over which F - |B| must make half of a step's move", 1, 1, 1, 120},
    {"field-spike-slack", &p::field_spike_slack_percent, "PERCENT",
     "per cent by which F - |B| may miss a spike's share", 1, 1, 0, 1000},
    {"spike-min", &p::spike_min, "UNITS", "the least spike", 1, 1, 1, 100000},
    {"spike-noise", &p::spike_noise, "TIMES",
     "times the local hour-to-hour change that a spike stands out", 1, 1, 0, 100},
    {"spike-line-min", &p::spike_line_min, "UNITS",
     "or the least distance of a one-hour spike from its neighbours' line", 1, 1, 1, 100000},
    {"spike-line-noise", &p::spike_line_noise, "TIMES",
     "times the median such distance a day each side that it stands out", 1, 1, 0, 100},
    {"spike-line-parts", &p::spike_line_parts, "PARTS",
     "the hours beside its neighbours within 1/PARTS of it of their own line", 1, 1, 1, 100},
    {"restless-parts", &p::restless_parts, "PARTS",
     "an hour of another element is restless from 1/PARTS of --spike-min", 1, 1, 1, 100},
    {"restless-noise", &p::restless_noise, "TIMES",
     "and from this many times its local hour-to-hour change", 1, 1, 0, 100},
    {"stuck-min", &p::stuck_min, "HOURS", "the least run of equal hours", 1, 1, 2, 8784},
    {"stuck-unlikely", &p::stuck_unlikely, "REPEATS",
     "repeats of the run that the days around it almost never make", 1, 1, 0, 8784},
    {"qday-shift", &p::qday_shift_twentieths, "UNITS",
     "name a Q-day that moves the quiet level of some hour by UNITS", 20, 2, 2, 1999998},
}};

// A scale of 2s and 5s only, so that every value has a finite decimal.
constexpr bool decimal_scale(int32_t scale) {
  while (scale % 2 == 0) scale /= 2;
  while (scale % 5 == 0) scale /= 5;
  // What is left after dividing out the 2s and 5s must be 1: 20 passes, while 3 or 12 leaves 3.
  // Zero would never leave the first loop, so callers check the sign beforehand.
  return scale == 1;
}

// The order of the tests matters: scale > 0 guards decimal_scale, and grain > 0 guards the
// remainders. A non-negative least is what lets given_units work without a sign. The default must
// be a multiple of the grain too, or a user could not type the default that the usage prints.
constexpr bool sound(const quality_option& row) {
  const int32_t fallback = quality_params{}.*row.field;
  return row.scale > 0 && decimal_scale(row.scale) && row.grain > 0 && row.least >= 0 &&
         row.least <= fallback && fallback <= row.greatest && row.least % row.grain == 0 &&
         row.greatest % row.grain == 0 && fallback % row.grain == 0;
}

// Each row is compared with those before it, so every pair is checked once. Distinct fields here,
// together with the size check below, mean that every int32_t of quality_params has exactly one
// row.
constexpr bool every_row_sound() {
  for (size_t i = 0; i < table.size(); ++i) {
    if (!sound(table[i])) return false;
    for (size_t j = 0; j < i; ++j) {
      if (table[i].field == table[j].field || table[i].name == table[j].name) return false;
    }
  }
  return true;
}

static_assert(every_row_sound(),
              "a threshold's default lies outside its range, or two rows set one field");
// quality_params holds int32_t thresholds only; one without its row would
// be fixed for every user.
static_assert(sizeof(quality_params) == table.size() * sizeof(int32_t),
              "every field of quality_params needs its row in quality_options");

// `field` in the row's unit: "3", "2.25", "0.1".
std::string given_units(int32_t field, int32_t scale) {
  // Long division in base ten: 9 quarters give "2" and rest 1, then 10 / 4 adds '2' with rest 2,
  // and 20 / 4 adds '5' with rest 0, so "2.25". The loop ends only because decimal_scale holds for
  // every row's scale.
  std::string text = std::to_string(field / scale);
  int32_t rest = field % scale;
  if (rest == 0) return text;
  text += '.';
  while (rest != 0) {
    rest *= 10;
    text += static_cast<char>('0' + rest / scale);
    rest %= scale;
  }
  return text;
}

std::string range_words(const quality_option& row) {
  std::string text =
      given_units(row.least, row.scale) + " to " + given_units(row.greatest, row.scale);
  // Equal grain and scale mean that only whole numbers are taken, so the step goes unsaid. For
  // --qday-shift, grain 2 of scale 20 reads "in steps of 0.1".
  if (row.grain != row.scale) text += " in steps of " + given_units(row.grain, row.scale);
  return text;
}

// Appends `word` to `out`, opening a line indented by `indent` when the
// current one would pass 79 columns.
void add_word(std::string& out, std::string_view word, size_t indent) {
  // rfind's npos plus one wraps to 0, which the language defines for unsigned types.
  const size_t line_start = out.rfind('\n') + 1;  // 0 when there is none
  // The 1 counts the space that would go before the word. A word is never split, so one that is
  // too long for any line still stands whole on its own.
  if (out.size() - line_start + 1 + word.size() > 79) {
    out += '\n';
    out.append(indent, ' ');
  } else if (out.size() > line_start) {
    out += ' ';
  }
  out += word;
}

}  // namespace

std::span<const quality_option> quality_options() {
  return table;
}

std::vector<option> with_quality_options(std::span<const option> own) {
  std::vector<option> all(own.begin(), own.end());
  // The order must stay the table's, since given_quality_params finds row k at first + k.
  for (const quality_option& row : table) all.push_back({row.name, 0, row.value, false});
  return all;
}

std::optional<int32_t> quality_value(const quality_option& row, std::string_view text) {
  // Millionths of the unit given: nine whole digits and six decimals at most.
  int64_t millionths = 0;
  size_t i = 0;
  // A tenth digit stays unread and is refused by the check for leftover text below, which also
  // bounds the arithmetic.
  for (; i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i)
    millionths = millionths * 10 + (text[i] - '0');
  // At least one digit must come before the point, so ".5", "-1" and empty text are refused here.
  if (i == 0) return std::nullopt;
  millionths *= 1000000;
  if (i < text.size() && text[i] == '.') {
    int64_t place = 100000;
    size_t digits = 0;
    // `place` falls to 0 after six decimals, so a seventh digit is left over and refused, even a
    // zero.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9' && place > 0; ++i, ++digits) {
      millionths += (text[i] - '0') * place;
      place /= 10;
    }
    // A point needs a digit after it: "5." is refused.
    if (digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // Below 10^15 millionths times the table's largest scale, 20, stays far inside 64 bits.
  const int64_t scaled = millionths * row.scale;
  // Tests the grain exactly, with no floating point. At scale 4 and grain 1, "2.25" gives 9000000,
  // which divides by 1000000 and makes 9 quarters; "2.3" gives 9200000 and is refused. At scale 20
  // and grain 2, "0.15" gives 3000000, no multiple of 2000000, and is refused as well.
  if (scaled % (int64_t{1000000} * row.grain) != 0) return std::nullopt;
  const int64_t field = scaled / 1000000;
  // Compared while still 64 bits wide, so that the cast below cannot cut off a large value.
  if (field < row.least || field > row.greatest) return std::nullopt;
  return static_cast<int32_t>(field);
}

std::string quality_value_problem(const quality_option& row, std::string_view text) {
  return "--" + std::string(row.name) + " takes " +
         (row.grain == row.scale ? "a whole number from " : "a number from ") + range_words(row) +
         ", not '" + std::string(text) + "'";
}

std::string quality_range_text(const quality_option& row) {
  // The default is read from a fresh quality_params, so the text follows a change of the member's
  // initializer by itself.
  return range_words(row) + "; default " + given_units(quality_params{}.*row.field, row.scale);
}

quality_params given_quality_params(const program_text& program, const command_line& line,
                                    size_t first) {
  quality_params params;
  for (size_t k = 0; k < table.size(); ++k) {
    if (!line.given(first + k)) continue;
    const std::string& text = line.value(first + k);
    std::optional<int32_t> value = quality_value(table[k], text);
    // The line after this one reads the value unconditionally, so usage_error must not return.
    if (!value) usage_error(program, quality_value_problem(table[k], text));
    params.*table[k].field = *value;
  }
  return params;
}

std::string quality_synopsis(std::string_view before, std::string_view after) {
  // Expects `before` to open with one word and then the program's name: in "usage: judge FILE" the
  // second space is at 12, so later lines are indented by 13. With fewer than two spaces the
  // indent is 4; a missing first space makes the inner sum wrap to 0, which is harmless.
  const size_t name_end = before.find(' ', before.find(' ') + 1);
  const size_t indent = name_end == std::string_view::npos ? 4 : name_end + 1;
  std::string out(before);
  for (const quality_option& row : table) {
    add_word(out, "[--" + std::string(row.name) + " " + std::string(row.value) + "]", indent);
  }
  // Passed as a single word, so `after` is kept on one line even if it holds spaces.
  add_word(out, after, indent);
  return out + "\n";
}

std::string quality_usage() {
  constexpr size_t column = 31;
  std::string out =
      "Thresholds of the judgement of the data, in the file's units (nT; tenths of a\n"
      "minute of arc for D and I) where they count units:\n";
  for (const quality_option& row : table) {
    std::string line = "  --" + std::string(row.name) + " " + std::string(row.value);
    // Pads to the column of the explanations but keeps at least two spaces. "  --step-days DAYS"
    // has 18 characters and gets 13; "  --step-quiet-disturbed TIMES" has 30 and gets 2, starting
    // one column late. The test also keeps the unsigned subtraction from wrapping for names longer
    // than the column.
    line.append(line.size() + 2 > column ? 2 : column - line.size(), ' ');
    std::string words = std::string(row.meaning) + " (" + quality_range_text(row) + ")";
    size_t start = 0;
    bool first = true;
    while (start < words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      // The first word follows the padding directly; add_word would put one more space before it
      // and shift the column.
      if (first) {
        line += words.substr(start, end - start);
        first = false;
      } else {
        add_word(line, std::string_view(words).substr(start, end - start), column);
      }
      // Skips the space just found. After the last word this passes words.size() and ends the
      // loop.
      start = end + 1;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace tovira
