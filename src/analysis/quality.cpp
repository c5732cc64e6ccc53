#include "analysis/quality.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "analysis/month_stats.h"
#include "support/calendar.h"

namespace tovira {

namespace {

constexpr int32_t day_hours = hours_per_day;
constexpr uint8_t restless_bit = 1;

// The values of one element with the hours that count as data.
struct data_view {
  const std::vector<int32_t>& x;
  std::vector<uint8_t> valid;
  int32_t n = 0;

  bool ok(int32_t i) const { return i >= 0 && i < n && valid[static_cast<size_t>(i)] != 0; }
  int32_t at(int32_t i) const { return x[static_cast<size_t>(i)]; }
};

data_view view_of(const hourly_series& series, const std::vector<int32_t>& units) {
  data_view v{units, std::vector<uint8_t>(units.size()), static_cast<int32_t>(units.size())};
  for (size_t i = 0; i < units.size(); ++i) v.valid[i] = was_missing(series, i) ? 0 : 1;
  return v;
}

constexpr int32_t small_median = 16;

// Sorts a handful of values in place.
void sort_few(int32_t* values, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const int32_t x = values[i];
    int32_t j = i;
    for (; j > 0 && values[j - 1] > x; --j) values[j] = values[j - 1];
    values[j] = x;
  }
}

// The lower median of `values` (reordered): a value of the data, so that the
// levels stay integers.
int32_t lower_median(int32_t* values, int32_t count) {
  int32_t* mid = values + (count - 1) / 2;
  if (count <= small_median) {
    // The few values of a day's hours or a week's days: sorting them in
    // place costs less than selecting among them.
    sort_few(values, count);
    return *mid;
  }
  std::nth_element(values, mid, values + count);
  return *mid;
}

// The values of a window that a caller slides an hour at a time, kept in
// order: a value enters and leaves at its place, and the lower median (the
// same value lower_median picks) is read off by its index instead of
// selecting it anew from the window's every value at each hour. A place is
// found by counting the values before it, not by a binary search: over the
// few dozen values of a window the count runs without a branch to guess.
class sorted_window {
 public:
  void insert(int32_t x) {
    values_.insert(values_.begin() + static_cast<ptrdiff_t>(at_most(x)), x);
  }
  // `x` must be in the window.
  void erase(int32_t x) { values_.erase(values_.begin() + static_cast<ptrdiff_t>(below(x))); }
  // The window moves on: `in` enters and `out` (in the window) leaves, each
  // where there is one; with both, the values between their places shift
  // by one.
  void slide(std::optional<int32_t> in, std::optional<int32_t> out) {
    if (in && out) {
      replace(*out, *in);
      return;
    }
    if (in) insert(*in);
    if (out) erase(*out);
  }
  int32_t size() const { return static_cast<int32_t>(values_.size()); }
  int32_t lower_median() const { return values_[static_cast<size_t>((size() - 1) / 2)]; }
  // The lower median of the window with one `x` (in the window) left out.
  int32_t lower_median_without(int32_t x) const {
    const auto at = static_cast<ptrdiff_t>(below(x));
    const auto k = static_cast<ptrdiff_t>((size() - 2) / 2);
    return values_[static_cast<size_t>(k < at ? k : k + 1)];
  }

 private:
  // The place of the first value not under `x` (lower_bound's).
  size_t below(int32_t x) const {
    int32_t count = 0;  // 32 bits, so that the count runs four values a step
    for (const int32_t y : values_) count += y < x ? 1 : 0;
    return static_cast<size_t>(count);
  }
  // The place of the first value over `x` (upper_bound's).
  size_t at_most(int32_t x) const {
    int32_t count = 0;  // 32 bits, so that the count runs four values a step
    for (const int32_t y : values_) count += y <= x ? 1 : 0;
    return static_cast<size_t>(count);
  }
  void replace(int32_t out, int32_t in) {
    size_t k = below(out);
    if (in > out) {
      for (; k + 1 < values_.size() && values_[k + 1] < in; ++k) values_[k] = values_[k + 1];
    } else {
      for (; k > 0 && values_[k - 1] > in; --k) values_[k] = values_[k - 1];
    }
    values_[k] = in;
  }

  std::vector<int32_t> values_;
};

// ---------------------------------------------------------------- steps

// The level of each UT hour over `days` days from hour `from`: the median of
// the data of hour from + j, from + j + 24, ..., for j = 0 to 23; missing
// (nullopt) for a phase with fewer than half the days as data.
using profile = std::array<std::optional<int32_t>, day_hours>;

// The median of hours i, i + 24, ..., over `days` days, for every hour i of
// the series: a window's profile is 24 of them in a row.
struct hour_levels {
  std::vector<std::optional<int32_t>> at;
  int32_t phases = day_hours;  // the UT hours that hold levels
};

using hour_mask = std::array<bool, day_hours>;

// How restless each day of the series is: the median magnitude of its
// hours' surprises (single_surprise), the most for a day with under half of
// them. A step's one hour does not move its day's median; a disturbance's
// hours do.
using day_activity = std::vector<int32_t>;

// Moves the `keep` values of the quietest days (`act`, ties to the earlier
// day) of the first `count` to the front, in their days' order, and returns
// how many there are. A day is kept by its rank, the days quieter than it
// or as quiet and earlier, counted without a branch: the few days of a
// window are cheaper counted than selected.
int32_t keep_quietest(std::array<int32_t, 32>& got, const std::array<int32_t, 32>& act,
                      int32_t count, int32_t keep) {
  if (keep <= 0 || count <= keep) return count;
  int32_t kept = 0;
  for (int32_t b = 0; b < count; ++b) {
    const int32_t mine = act[static_cast<size_t>(b)];
    int32_t rank = 0;
    for (int32_t a = 0; a < count; ++a) {
      const int32_t other = act[static_cast<size_t>(a)];
      rank += (other < mine || (other == mine && a < b)) ? 1 : 0;
    }
    // kept <= b: the value moves down over one already read.
    if (rank < keep) got[static_cast<size_t>(kept++)] = got[static_cast<size_t>(b)];
  }
  return kept;
}

// level_medians over every day of the windows: each UT hour's values, day
// after day, with the window slid a day at a time.
hour_levels sliding_level_medians(const data_view& v, int32_t days, const hour_mask* use) {
  hour_levels l;
  l.at.resize(static_cast<size_t>(v.n));
  if (use) l.phases = static_cast<int32_t>(std::count(use->begin(), use->end(), true));
  auto value = [&](int32_t k) -> std::optional<int32_t> {
    if (!v.ok(k)) return std::nullopt;
    return v.at(k);
  };
  const int32_t last = day_hours * (days - 1);  // the window's last day, from its first
  for (int32_t h = 0; h < day_hours; ++h) {
    if (use && !(*use)[static_cast<size_t>(h)]) continue;
    sorted_window window;
    for (int32_t k = h; k < h + last; k += day_hours) {
      if (const std::optional<int32_t> x = value(k)) window.insert(*x);
    }
    for (int32_t i = h; i < v.n; i += day_hours) {
      window.slide(value(i + last), value(i - day_hours));
      if (2 * window.size() > days) l.at[static_cast<size_t>(i)] = window.lower_median();
    }
  }
  return l;
}

// With `activity`, each hour's level is the median over the `quiet_days`
// quietest of the window's days that hold it as data.
hour_levels level_medians(const data_view& v, int32_t days, const hour_mask* use = nullptr,
                          const day_activity* activity = nullptr, int32_t quiet_days = 0) {
  if (!activity && days >= 1 && days <= 32) return sliding_level_medians(v, days, use);
  hour_levels l;
  l.at.resize(static_cast<size_t>(v.n));
  if (use) l.phases = static_cast<int32_t>(std::count(use->begin(), use->end(), true));
  std::array<int32_t, 32> got{}, act{}, quiet{};
  int32_t quiet_day = -1, quiet_count = 0;  // the day whose kept days `quiet` holds
  for (int32_t i = 0; i < v.n; ++i) {
    if (use && !(*use)[static_cast<size_t>(i % day_hours)]) continue;
    int32_t count = 0;
    const int32_t day = i / day_hours;  // the day of hour k = i + 24 m is day + m
    for (int32_t m = 0; m < days && m < 32; ++m) {
      const int32_t k = i + day_hours * m;
      if (!v.ok(k)) continue;
      act[static_cast<size_t>(count)] = activity ? (*activity)[static_cast<size_t>(day + m)] : 0;
      got[static_cast<size_t>(count++)] = v.at(k);
    }
    if (2 * count <= days) continue;
    int32_t kept = count;
    if (activity && count == std::min(days, 32)) {
      // Every day of the window is data: the days kept are the same at each
      // of the day's hours, found at its first.
      if (quiet_day != day) {
        for (int32_t m = 0; m < count; ++m) quiet[static_cast<size_t>(m)] = m;
        quiet_count = keep_quietest(quiet, act, count, quiet_days);
        quiet_day = day;
      }
      // The days kept rise, none before its own place: taken in order, none
      // is overwritten before it is read.
      for (int32_t j = 0; j < quiet_count; ++j)
        got[static_cast<size_t>(j)] = got[static_cast<size_t>(quiet[static_cast<size_t>(j)])];
      kept = quiet_count;
    } else if (activity) {
      kept = keep_quietest(got, act, count, quiet_days);
    }
    // At most 32 values: sorted in place, as lower_median does with a few.
    sort_few(got.data(), kept);
    l.at[static_cast<size_t>(i)] = got[static_cast<size_t>((kept - 1) / 2)];
  }
  return l;
}

profile level_profile(const hour_levels& l, int32_t from) {
  profile p;
  for (int32_t j = 0; j < day_hours; ++j) {
    const int32_t i = from + j;
    if (i >= 0 && static_cast<size_t>(i) < l.at.size())
      p[static_cast<size_t>(j)] = l.at[static_cast<size_t>(i)];
  }
  return p;
}

// The median over the phases both profiles hold of after - before, and the
// median distance of the phases' changes from it; nullopt when fewer than
// two thirds of the phases are held.
struct level_change {
  int32_t change = 0;
  int32_t spread = 0;
};

// The lower median of |d - m| over the `count` sorted values `d`, m their
// lower median: the distances, taken in order from both sides of m at once.
int32_t median_distance(const int32_t* d, int32_t count) {
  if (count == 0) return 0;
  const int32_t mid = (count - 1) / 2, m = d[mid];
  int32_t below = mid, above = mid + 1, got = 0;
  for (int32_t r = 0; r <= mid; ++r) {
    const bool left = above >= count || (below >= 0 && m - d[below] <= d[above] - m);
    got = left ? m - d[below--] : d[above++] - m;
  }
  return got;
}

std::optional<level_change> compare(const profile& before, const profile& after,
                                    int32_t phases = day_hours) {
  std::array<int32_t, day_hours> d{};
  int32_t count = 0;
  for (size_t j = 0; j < day_hours; ++j) {
    if (before[j] && after[j]) d[static_cast<size_t>(count++)] = *after[j] - *before[j];
  }
  if (3 * count < 2 * phases) return std::nullopt;
  // Sorted, the changes give their lower median by its index and their
  // distances from it in order, outwards from it on both sides.
  sort_few(d.data(), count);
  level_change c;
  c.change = d[static_cast<size_t>(std::max(0, (count - 1) / 2))];
  c.spread = median_distance(d.data(), count);
  return c;
}

// Whether compare(level_profile(l, from), level_profile(l, to), l.phases)
// finds no change or one under `least` in magnitude, told by counting the
// changes on either side of the bounds instead of sorting them: most hours
// of a walk over the series fail so, and only the others need the change
// and its spread.
bool change_under(const hour_levels& l, int32_t from, int32_t to, int32_t least) {
  const auto n = static_cast<int32_t>(l.at.size());
  int32_t count = 0, below = 0, at_most_minus = 0;
  for (int32_t j = 0; j < day_hours; ++j) {
    const int32_t b = from + j, a = to + j;
    if (b < 0 || b >= n || a < 0 || a >= n) continue;
    const std::optional<int32_t>&before = l.at[static_cast<size_t>(b)],
          &after = l.at[static_cast<size_t>(a)];
    if (!before || !after) continue;
    const int32_t d = *after - *before;
    ++count;
    below += d < least ? 1 : 0;
    at_most_minus += d <= -least ? 1 : 0;
  }
  if (3 * count < 2 * l.phases) return true;
  if (count == 0) return 0 < least;  // compare's change is then 0
  // The lower median m, the value of index mid sorted, is under `least`
  // when more than mid values are, and over -least when at most mid are
  // at or under -least.
  const int32_t mid = (count - 1) / 2;
  return below > mid && at_most_minus <= mid;
}

// A level change at hour t: the levels of the windows before and after it,
// their change and its spread over the 24 UT hours.
struct step_candidate {
  int32_t change = 0;
  int32_t spread = 0;
  profile before, after;
};

// The median of F - |B| over the hours [from, to) that hold it; nullopt for
// fewer than half of them.
std::optional<int32_t> field_level(const field_check& f, int32_t from, int32_t to) {
  std::vector<int32_t> got;
  got.reserve(static_cast<size_t>(std::max(0, to - from)));
  for (int32_t i = std::max(0, from); i < to && static_cast<size_t>(i) < f.tenths.size(); ++i) {
    if (f.valid[static_cast<size_t>(i)] != 0) got.push_back(f.tenths[static_cast<size_t>(i)]);
  }
  if (2 * static_cast<int32_t>(got.size()) < to - from) return std::nullopt;
  return lower_median(got.data(), static_cast<int32_t>(got.size()));
}

// What F - |B| says of a step of `change` units at `at`: nullopt when it
// cannot tell (no check, too small a share, too few hours), else whether it
// moves by the step's share.
std::optional<bool> field_says(const field_check* f, int32_t at, int32_t change,
                               const quality_params& p) {
  if (!f || f->per_mille == 0 || f->tenths.empty()) return std::nullopt;
  const int64_t share = int64_t{f->per_mille} * change / 100;  // tenths of nT
  if (std::abs(share) < p.field_share_min) return std::nullopt;
  const int32_t w = day_hours * p.step_days;
  std::optional<int32_t> before = field_level(*f, at - w, at);
  std::optional<int32_t> after = field_level(*f, at, at + w);
  if (!before || !after) return std::nullopt;
  const int64_t moved = int64_t{*after} - *before;
  return 100 * std::abs(moved - share) <= int64_t{p.field_slack_percent} * std::abs(share);
}

// The hour in [lo, hi) where F - |B| leaves `before` for `after`: the split
// of least total distance from them.
int32_t place_in_field(const field_check& f, int32_t lo, int32_t hi, int32_t before,
                       int32_t after) {
  auto dist = [&](int32_t i, int32_t level) -> int64_t {
    if (f.valid[static_cast<size_t>(i)] == 0) return 0;
    return std::abs(int64_t{f.tenths[static_cast<size_t>(i)]} - level);
  };
  int64_t cost = 0;
  for (int32_t i = lo; i < hi; ++i) cost += dist(i, after);
  int64_t best = cost;
  int32_t best_at = lo;
  for (int32_t split = lo + 1; split < hi; ++split) {
    cost += dist(split - 1, before) - dist(split - 1, after);
    if (cost < best) best = cost, best_at = split;
  }
  return best_at;
}

// The levels of F - |B| over every window of `w` hours that ends at or
// before w hours past its end: field_level(f, i - w, i) at i, the window
// slid an hour at a time. A walk over the series asks for them hour after
// hour, twice each.
struct field_windows {
  const field_check& f;
  int32_t w = 0;
  std::vector<std::optional<int32_t>> ending;  // at i: the window [i - w, i)

  std::optional<int32_t> level(int32_t from, int32_t to) const {
    if (to - from == w && to >= 0 && static_cast<size_t>(to) < ending.size())
      return ending[static_cast<size_t>(to)];
    return field_level(f, from, to);
  }
};

field_windows field_windows_of(const field_check& f, int32_t w) {
  field_windows fw{f, w, {}};
  if (w < 1) return fw;  // every window asked of field_level itself
  const int32_t n = static_cast<int32_t>(f.tenths.size());
  fw.ending.resize(static_cast<size_t>(n + w + 1));
  auto tenth = [&](int32_t i) -> std::optional<int32_t> {
    if (i < 0 || i >= n || f.valid[static_cast<size_t>(i)] == 0) return std::nullopt;
    return f.tenths[static_cast<size_t>(i)];
  };
  sorted_window s;
  for (int32_t i = 0; i <= n + w; ++i) {
    s.slide(tenth(i - 1), tenth(i - 1 - w));
    if (2 * s.size() >= w && s.size() > 0) fw.ending[static_cast<size_t>(i)] = s.lower_median();
  }
  return fw;
}

// The change of F - |B| from the window before `t` to the one from it on, in
// tenths of nT.
std::optional<int32_t> field_move(const field_windows& fw, int32_t t) {
  std::optional<int32_t> before = fw.level(t - fw.w, t);
  std::optional<int32_t> after = fw.level(t, t + fw.w);
  if (!before || !after) return std::nullopt;
  return *after - *before;
}

std::optional<int32_t> day_change(const data_view& v, int32_t t);

// The surprise of each hour's change: x(i) - x(i - 1) less the median change
// of the same two UT hours over `days` days each side. The daily variation
// changes alike from day to day and falls out; an instrument's step is all
// surprise, at its hour.
std::optional<int32_t> single_surprise(const data_view& v, int32_t i, int32_t days) {
  if (!v.ok(i) || !v.ok(i - 1)) return std::nullopt;
  std::array<int32_t, 64> got{};
  int32_t count = 0;
  for (int32_t k = -days; k <= days && count < 64; ++k) {
    const int32_t j = i + day_hours * k;
    if (k != 0 && v.ok(j) && v.ok(j - 1)) got[static_cast<size_t>(count++)] = v.at(j) - v.at(j - 1);
  }
  if (count < days) return std::nullopt;  // under half of the days hold data
  return (v.at(i) - v.at(i - 1)) - lower_median(got.data(), count);
}

// single_surprise(v, i, days) for every hour i of the series: each UT hour's
// changes, day after day, with the window of `days` days each side slid a
// day at a time.
std::vector<std::optional<int32_t>> hour_surprises(const data_view& v, int32_t days) {
  std::vector<std::optional<int32_t>> e(static_cast<size_t>(v.n));
  if (days < 1 || days > 32) {  // beyond the most single_surprise takes
    for (int32_t i = 1; i < v.n; ++i) e[static_cast<size_t>(i)] = single_surprise(v, i, days);
    return e;
  }
  auto change = [&](int32_t j) -> std::optional<int32_t> {
    if (!v.ok(j) || !v.ok(j - 1)) return std::nullopt;
    return v.at(j) - v.at(j - 1);
  };
  const int32_t reach = day_hours * days;
  for (int32_t h = 0; h < day_hours; ++h) {
    sorted_window around;
    for (int32_t j = h - reach; j < h + reach; j += day_hours) {
      if (const std::optional<int32_t> c = change(j)) around.insert(*c);
    }
    for (int32_t i = h; i < v.n; i += day_hours) {
      around.slide(change(i + reach), change(i - reach - day_hours));
      const std::optional<int32_t> own = change(i);
      if (!own || around.size() - 1 < days) continue;
      e[static_cast<size_t>(i)] = *own - around.lower_median_without(*own);
    }
  }
  return e;
}

day_activity activity_of_days(const std::vector<std::optional<int32_t>>& e) {
  day_activity act((e.size() + day_hours - 1) / day_hours);
  std::array<int32_t, day_hours> got{};
  for (size_t d = 0; d < act.size(); ++d) {
    int32_t count = 0;
    for (size_t i = d * day_hours; i < (d + 1) * day_hours && i < e.size(); ++i) {
      if (e[i]) got[static_cast<size_t>(count++)] = std::abs(*e[i]);
    }
    act[d] = 2 * count < day_hours ? INT32_MAX : lower_median(got.data(), count);
  }
  return act;
}

// The median magnitude of the surprises a day each side of `t`, `t` left
// out; 0 for fewer than a day of them.
int32_t surprise_noise_at(const data_view& v, int32_t t, int32_t days) {
  std::array<int32_t, 2 * day_hours> around{};
  int32_t count = 0;
  for (int32_t i = t - day_hours; i <= t + day_hours; ++i) {
    const std::optional<int32_t> e = i == t ? std::nullopt : single_surprise(v, i, days);
    if (e && count < 2 * day_hours) around[static_cast<size_t>(count++)] = std::abs(*e);
  }
  return count < day_hours ? 0 : lower_median(around.data(), count);
}

// F - |B| makes the move at `at`, within hours: the median of the
// `field_jump_hours` hours from `at` less that of as many before it keeps
// at least half of `move`, of its sign. Its slow wander (the instruments'
// temperatures, a storm's currents near F's sensor) does not.
bool field_jumps(const field_check& f, int32_t at, int32_t move, const quality_params& p) {
  const int32_t k = p.field_jump_hours;
  std::optional<int32_t> before = field_level(f, at - k, at);
  std::optional<int32_t> after = field_level(f, at, at + k);
  if (!before || !after) return false;
  const int32_t jump = *after - *before;
  return (jump > 0) == (move > 0) && 2 * std::abs(int64_t{jump}) >= std::abs(int64_t{move});
}

// Whether the element made the move of F - |B| of `move` tenths at `at`.
// Each suspect (field_check::suspects) is asked a step of 100 move /
// per_mille units; its own change there is its hour's surprise o
// (single_surprise), and how much better the step s explains o than no step
// does, in the local noise n of its surprises, is (2 o s - s^2) / n^2. The
// step is this element's (suspect 0) when its own change has the sign asked
// and no other suspect that could hold a step of `step_min` and whose own
// change is over half the step asked of it, of its sign, explains the move
// better.
bool culprit(const field_check& f, int32_t at, int32_t move, const quality_params& p) {
  constexpr int64_t bound = int64_t{1} << 25;  // beyond any value's change
  std::optional<int64_t> own;
  for (size_t k = 0; k < f.suspects.size(); ++k) {
    const field_check::suspect& c = f.suspects[k];
    if (c.per_mille == 0) continue;
    const int64_t step = std::clamp<int64_t>(int64_t{100} * move / c.per_mille, -bound, bound);
    const data_view v{c.units, c.valid, static_cast<int32_t>(c.units.size())};
    const std::optional<int32_t> o = single_surprise(v, at, p.step_surprise_days);
    if (!o && k == 0) return false;
    if (!o) continue;
    const int64_t seen = std::clamp<int64_t>(*o, -bound, bound);
    const int64_t noise = std::max<int64_t>(1, surprise_noise_at(v, at, p.step_surprise_days));
    const int64_t favour = 16 * (2 * seen * step - step * step) / (noise * noise);
    if (k == 0) {
      if ((seen > 0) != (step > 0)) return false;
      own = favour;
      continue;
    }
    const bool rival = std::abs(step) >= p.step_min && (seen > 0) == (step > 0) &&
                       2 * std::abs(seen) >= std::abs(step);
    if (rival && favour > *own) return false;
  }
  return own.has_value();
}

// Whether the element's own change at `at` asks for the move of F - |B|
// (`moved` tenths) within `field_slack`, of its sign and at least `step_min`
// units, by any of three measures: the hour's surprise (hour_surprises), the
// median change of the day from `at` against the day before (day_change), and
// the change of the levels of the windows each side. F - |B| has placed the
// step to the hour; the element need only say that it is its step, and a
// disturbance that swamps one measure seldom swamps all three.
bool own_change_agrees(const data_view& v, const quality_params& p, const field_check& f,
                       const std::vector<std::optional<int32_t>>& e, const hour_levels& levels,
                       int32_t at, int32_t moved) {
  auto agrees = [&](std::optional<int32_t> own) {
    if (!own || std::abs(*own) < p.step_min) return false;
    const int64_t share = int64_t{f.per_mille} * *own / 100;
    return 100 * std::abs(moved - share) <= int64_t{p.field_slack_percent} * std::abs(moved);
  };
  const int32_t w = day_hours * p.step_days;
  std::optional<level_change> windows =
      compare(level_profile(levels, at - w), level_profile(levels, at));
  return agrees(at >= 1 ? e[static_cast<size_t>(at)] : std::nullopt) || agrees(day_change(v, at)) ||
         agrees(windows ? std::optional<int32_t>(windows->change) : std::nullopt);
}

// Steps where F - |B| tells them: a move of F - |B| worth at least
// `step_min` units of the element and `field_share_min` tenths, placed at
// the hour where F - |B| changes level, where the element's own change
// agrees (own_change_agrees), or F - |B| makes the move within hours
// (field_jumps) and the element is its culprit: its levels wander with
// storms by more than a small step, its hour's change not. Its size is what
// the move asks of the element.
// Storms change the element, not F - |B|; a step of another element moves
// F - |B|, not this one.
void find_field_steps(const data_view& v, const quality_params& p, const field_check& f,
                      std::vector<quality_fault>& out) {
  const int32_t w = day_hours * p.step_days;
  const int32_t n = std::min(v.n, static_cast<int32_t>(f.tenths.size()));
  const std::vector<std::optional<int32_t>> e = hour_surprises(v, p.step_surprise_days);
  const hour_levels levels = level_medians(v, p.step_days);
  const field_windows fw = field_windows_of(f, w);
  const int32_t gain = std::abs(f.per_mille);
  auto worth = [&](int32_t move) {
    return std::abs(move) >= p.field_share_min && 100 * std::abs(move) >= gain * p.step_min;
  };
  int32_t t = w;
  while (t + w <= n) {
    std::optional<int32_t> m = field_move(fw, t);
    if (!m || !worth(*m)) {
      ++t;
      continue;
    }
    const bool up = *m > 0;
    int32_t first = t, last = t, peak_move = *m;
    for (int32_t u = t + 1; u + w <= n && u <= last + day_hours; ++u) {
      std::optional<int32_t> c = field_move(fw, u);
      if (!c || !worth(*c) || (*c > 0) != up) continue;
      last = u;
      if (std::abs(*c) > std::abs(peak_move)) peak_move = *c;
    }
    const int32_t lo = std::max(0, first - day_hours), hi = std::min(n, last + day_hours + 1);
    std::optional<int32_t> b = fw.level(lo - w, lo), a = fw.level(hi, hi + w);
    const int32_t at = b && a ? place_in_field(f, lo, hi, *b, *a) : first;
    std::optional<int32_t> moved = field_move(fw, at);
    t = last + 1;
    if (!moved) continue;
    if (!own_change_agrees(v, p, f, e, levels, at, *moved) &&
        !(worth(*moved) && field_jumps(f, at, *moved, p) && culprit(f, at, *moved, p)))
      continue;
    out.push_back(
        {fault_kind::step, at, 0, static_cast<int32_t>(int64_t{*moved} * 100 / f.per_mille)});
    t = std::max(last, at) + w;
  }
}

// The median magnitude of the surprises a day each side of each hour t, t
// left out (nullopt for fewer than a day of them), its window slid an hour
// at a time.
std::vector<std::optional<int32_t>> surprise_noises(const std::vector<std::optional<int32_t>>& e) {
  const auto n = static_cast<int32_t>(e.size());
  auto magnitude = [&](int32_t i) -> std::optional<int32_t> {
    if (i < 0 || i >= n || !e[static_cast<size_t>(i)]) return std::nullopt;
    return std::abs(*e[static_cast<size_t>(i)]);
  };
  std::vector<std::optional<int32_t>> noise(e.size());
  sorted_window around;
  for (int32_t i = 0; i < day_hours; ++i) {
    if (const std::optional<int32_t> m = magnitude(i)) around.insert(*m);
  }
  for (int32_t t = 0; t < n; ++t) {
    around.slide(magnitude(t + day_hours), magnitude(t - day_hours - 1));
    const std::optional<int32_t> own = magnitude(t);
    if (around.size() - (own ? 1 : 0) < day_hours) continue;
    noise[static_cast<size_t>(t)] = own ? around.lower_median_without(*own) : around.lower_median();
  }
  return noise;
}

// The change from `from` to `to` keeps at least half of `change`, of its
// sign; a window past the series is untested.
bool change_kept(const hour_levels& l, const profile& from, int32_t to, int32_t n, int32_t w,
                 int32_t change) {
  if (to < 0 || to + w > n) return true;
  std::optional<level_change> c = compare(from, level_profile(l, to), l.phases);
  return !c || ((c->change > 0) == (change > 0) && 2 * std::abs(c->change) >= std::abs(change));
}

// The level change at `t`: at least `step_min` units and `step_noise` times
// (in quarters) its spread over the 24 UT hours, and kept, at least half of
// it and of its sign, from the window before to the window after the window
// after, and from the window before the window before to the window after:
// a storm's main phase returns towards the old level within days, while a
// step stays however the level drifts on. kept_change_at is all of it but
// the noise test, which the score (step_score_at) weighs with the others.
std::optional<step_candidate> kept_change_at(const data_view& v, const hour_levels& l, int32_t t,
                                             const quality_params& p) {
  const int32_t w = day_hours * p.step_days;
  if (change_under(l, t - w, t, p.step_min)) return std::nullopt;
  step_candidate s;
  s.before = level_profile(l, t - w);
  s.after = level_profile(l, t);
  std::optional<level_change> c = compare(s.before, s.after, l.phases);
  if (!c || std::abs(c->change) < p.step_min) return std::nullopt;
  s.change = c->change;
  s.spread = c->spread;
  if (!change_kept(l, s.before, t + w, v.n, w, s.change)) return std::nullopt;
  const profile far_before = level_profile(l, t - 2 * w);
  if (t - 2 * w >= 0 && !change_kept(l, far_before, t, v.n, w, s.change)) return std::nullopt;
  return s;
}

// The same with the noise test, at `noise_quarters` (step_noise's own
// unless given).
std::optional<step_candidate> kept_step_at(const data_view& v, const hour_levels& l, int32_t t,
                                           const quality_params& p, int32_t noise_quarters = -1) {
  if (noise_quarters < 0) noise_quarters = p.step_noise_quarters;
  std::optional<step_candidate> s = kept_change_at(v, l, t, p);
  if (s && 4 * std::abs(s->change) < noise_quarters * s->spread) return std::nullopt;
  return s;
}

// Steps by the element's own values: an hour whose surprise is at least
// `step_min` units and the largest of its sign within 3 hours, where the
// level changes (kept_step_at) by between half and twice the surprise, of its
// sign, and where either the surprise is `step_activity` times (in quarters)
// the median surprise over a day each side (`step_activity_level` for H, X,
// Z and F at an hour restless in another element: a storm's onset), or, for
// an element whose level storms do not move for days (D, I, Y), the change
// is `step_level` times its spread. Where F - |B| can tell (field_says), it
// decides instead. Windows of days that hold a step off their edge still
// show most of it; the day from the hour on, against the day before
// (day_change), shows it only within hours of its place. Of the hours that
// pass within a day of each other, the one of the largest surprise.
// A step's size: the largest change of its sign that the windows placed
// from its hour to a day after it show (the before window still holds the
// old level then, the after window no more of the hours around the step).
int32_t settled_change(const hour_levels& l, int32_t at, int32_t w, int32_t change) {
  int32_t size = change;
  for (int32_t k = 1; k <= day_hours && static_cast<size_t>(at + k + w) <= l.at.size(); ++k) {
    std::optional<level_change> c =
        compare(level_profile(l, at + k - w), level_profile(l, at + k), l.phases);
    if (c && (c->change > 0) == (change > 0) && std::abs(c->change) > std::abs(size))
      size = c->change;
  }
  return size;
}

// The median change of the 24 hours from `t` from the same hours a day
// before; nullopt for fewer than 12 of them.
std::optional<int32_t> day_change(const data_view& v, int32_t t) {
  std::array<int32_t, day_hours> d{};
  int32_t count = 0;
  for (int32_t i = t; i < t + day_hours; ++i) {
    if (v.ok(i) && v.ok(i - day_hours))
      d[static_cast<size_t>(count++)] = v.at(i) - v.at(i - day_hours);
  }
  if (2 * count < day_hours) return std::nullopt;
  return lower_median(d.data(), count);
}

bool restless_at(const std::vector<uint8_t>& hours, int32_t t) {
  return t >= 0 && static_cast<size_t>(t) < hours.size() &&
         (hours[static_cast<size_t>(t)] & restless_bit) != 0;
}

// How far hour t's surprise stands out in the file's other elements, in
// halves of their usual surprise (hour_activity); 0 past the series.
int32_t activity_at(const std::vector<uint8_t>& hours, int32_t t) {
  if (t < 0 || static_cast<size_t>(t) >= hours.size()) return 0;
  return hours[static_cast<size_t>(t)] >> 1;
}

// The `keep` UT hours whose values change least from day to day (the median
// over the series of |x(i) - x(i - 24)|), ties to the earlier hour.
hour_mask quiet_hours(const data_view& v, int32_t keep) {
  std::array<int32_t, day_hours> noise{};
  std::vector<int32_t> d;
  d.reserve(static_cast<size_t>(v.n / day_hours + 1));
  for (int32_t h = 0; h < day_hours; ++h) {
    d.clear();
    for (int32_t i = h + day_hours; i < v.n; i += day_hours) {
      if (v.ok(i) && v.ok(i - day_hours)) d.push_back(std::abs(v.at(i) - v.at(i - day_hours)));
    }
    noise[static_cast<size_t>(h)] =
        d.empty() ? 0 : lower_median(d.data(), static_cast<int32_t>(d.size()));
  }
  hour_mask m{};
  for (int32_t h = 0; h < day_hours; ++h) {
    int32_t below = 0;
    for (int32_t k = 0; k < day_hours; ++k) {
      const int32_t a = noise[static_cast<size_t>(k)], b = noise[static_cast<size_t>(h)];
      below += (a < b || (a == b && k < h)) ? 1 : 0;
    }
    m[static_cast<size_t>(h)] = below < keep;
  }
  return m;
}

struct sharp_step {
  int32_t at = 0, surprise = 0, change = 0, others = 0, shortfall = 0;
  bool gated = true;  // passed every gate, not by the score alone (step_score_at)
};

// How far the level's move at `t` over `step_move_hours` hours falls short
// of a step of `change`: the mean of the k hours from t less that of the k
// before, less the median of the same move on `step_surprise_days` days each
// side (the daily variation falls out), against the change, in units. A
// disturbance's hour a few hours off the step returns within them and falls
// short; a step's hour stays moved, and one that moves on past the change (a
// storm's main phase going on) is not held short. 0 where the hours or
// under half of the days lack data, or with k 0.
int32_t move_shortfall(const data_view& v, int32_t t, int32_t change, const quality_params& p) {
  const int32_t k = p.step_move_hours, days = p.step_surprise_days;
  auto move = [&](int32_t at) -> std::optional<int32_t> {
    int32_t sum = 0;
    for (int32_t i = at - k; i < at + k; ++i) {
      if (!v.ok(i)) return std::nullopt;
      sum += i >= at ? v.at(i) : -v.at(i);
    }
    return sum;
  };
  const std::optional<int32_t> here = k > 0 ? move(t) : std::nullopt;
  if (!here) return 0;
  std::array<int32_t, 64> got{};
  int32_t count = 0;
  for (int32_t d = -days; d <= days && count < 64; ++d) {
    const std::optional<int32_t> o = d == 0 ? std::nullopt : move(t + day_hours * d);
    if (o) got[static_cast<size_t>(count++)] = *o;
  }
  if (count < days) return 0;
  const int64_t moved = int64_t{*here} - lower_median(got.data(), count);
  const int64_t along = change > 0 ? moved : -moved;
  return static_cast<int32_t>(std::max<int64_t>(0, int64_t{k} * std::abs(change) - along) / k);
}

// How well a step at the hour explains the data: how much closer the hour's
// change comes to the expected once the step is taken out (|s| - |s - c|),
// so that a disturbance's larger surprise beside the step does not take its
// place, less how far the hours around it fall short of the step
// (move_shortfall), so that a disturbance's hour of the step's size a few
// hours off, which returns, does not either.
int32_t fit(const sharp_step& s) {
  return std::abs(s.surprise) - std::abs(s.surprise - s.change) - s.others - s.shortfall;
}

// The element's own levels of a step: over the quiet hours and the quietest
// days of each window (`levels`), the same over the longer window
// (`longer`), and over all 24 hours and days (`whole`) for its size; the
// quiet hours, the hours' surprises and the days' activity.
struct own_measures {
  hour_levels levels, longer, whole;
  hour_mask quiet{};
  std::vector<std::optional<int32_t>> e;      // the hours' surprises
  std::vector<std::optional<int32_t>> noise;  // their noise about each hour (surprise_noises)
  day_activity act;
  int32_t usual = 0;  // the median activity of the days that hold data
};

own_measures own_measures_of(const data_view& v, const quality_params& p) {
  own_measures own;
  own.quiet = quiet_hours(v, p.step_quiet_hours);
  own.e = hour_surprises(v, p.step_surprise_days);
  own.noise = surprise_noises(own.e);
  own.act = activity_of_days(own.e);
  const int32_t window = p.step_quiet_window_days;
  own.levels = level_medians(v, p.step_days, &own.quiet, &own.act, p.step_quiet_days);
  own.longer = level_medians(v, window, &own.quiet, &own.act, window / 2);
  own.whole = level_medians(v, p.step_days);
  std::vector<int32_t> held;
  for (int32_t a : own.act) {
    if (a != INT32_MAX) held.push_back(a);
  }
  if (!held.empty()) own.usual = lower_median(held.data(), static_cast<int32_t>(held.size()));
  return own;
}

// The level of the quieter half of `step_quiet_window_days` days each side
// changes at `t` by at least `step_min` units and `step_quiet_level` times
// (in quarters) its spread, between half and twice the hour's surprise `s`
// and of its sign: a storm's days are seldom the quieter half, a step's
// are all moved.
// The level of the quieter half of `step_quiet_window_days` days each side
// (own_measures::longer) changes at `t` by at least `step_min` units and
// `quarters` quarters of its spread, of the sign of the hour's surprise `s`
// and between half and twice it.
bool longer_level_changes(const own_measures& own, int32_t t, int32_t s, const quality_params& p,
                          int32_t quarters) {
  const int32_t w = day_hours * p.step_quiet_window_days;
  const hour_levels& longer = own.longer;
  std::optional<level_change> c =
      compare(level_profile(longer, t - w), level_profile(longer, t), longer.phases);
  return c && (c->change > 0) == (s > 0) && std::abs(c->change) >= p.step_min &&
         4 * std::abs(c->change) >= int64_t{quarters} * c->spread &&
         2 * std::abs(c->change) >= std::abs(s) && 2 * std::abs(s) >= std::abs(c->change);
}

bool quiet_level_changes(const own_measures& own, int32_t t, int32_t s, int32_t n,
                         const quality_params& p) {
  const int32_t w = day_hours * p.step_quiet_window_days;
  if (t - w < 0 || t + w > n) return false;
  bool disturbed = false;
  for (int32_t d = (t - w) / day_hours; d < (t + w) / day_hours; ++d) {
    const int32_t a = own.act[static_cast<size_t>(d)];
    disturbed =
        disturbed ||
        (a != INT32_MAX && int64_t{4} * a >= int64_t{p.step_quiet_disturbed_quarters} * own.usual);
  }
  return disturbed && longer_level_changes(own, t, s, p, p.step_quiet_level_quarters);
}

// For D, I and Y: the 5-day levels' change at `c` is at least
// `step_agree_noise` times (in quarters) its spread, short of `step_noise`
// or of `step_level` as it may be, and the quieter half's levels of
// `step_quiet_window_days` days each side agree (longer_level_changes) by
// `step_agree_level` times their spread. In the disturbed years a step of
// 2' is as large as the wander of either window's levels; two windows that
// agree seldom both wander with it.
bool levels_agree(const own_measures& own, int32_t t, int32_t s, const level_change& c, int32_t n,
                  const quality_params& p) {
  const int32_t w = day_hours * p.step_quiet_window_days;
  return 4 * std::abs(c.change) >= p.step_agree_noise_quarters * c.spread && t - w >= 0 &&
         t + w <= n && longer_level_changes(own, t, s, p, p.step_agree_level_quarters);
}

// How far `a` stands above `b`, in quarters of a binary log: the floor of
// 4 log2(a / b), from whole-number comparisons only (2^(k/4) as 1218, 1448
// and 1722 of 1024), within margin_cap either way.
constexpr int32_t margin_cap = 64;

int32_t margin(int64_t a, int64_t b) {
  if (b <= 0) return margin_cap;
  if (a <= 0) return -margin_cap;
  int32_t q = 0;
  while (a >= 2 * b && q < margin_cap) b *= 2, q += 4;
  while (a < b && q > -margin_cap) a *= 2, q -= 4;
  for (int64_t k : {1218, 1448, 1722}) q += 1024 * a >= k * b ? 1 : 0;
  return std::clamp(q, -margin_cap, margin_cap);
}

// Whether the margins (in quarters), none short by more than
// `step_score_floor`, each counted up to `step_score_cap`, sum to
// `step_score`; in the order given.
bool scores(std::initializer_list<int32_t> margins, const quality_params& p) {
  int32_t sum = 0;
  for (int32_t m : margins) {
    if (m < -p.step_score_floor_quarters) return false;
    sum += std::min(m, p.step_score_cap_quarters);
  }
  return sum >= p.step_score_quarters;
}

// An hour of D, I or Y that passes the gates of find_sharp_steps that place
// a step (its surprise the largest of its sign within 3 hours and between
// half and twice the level change, the day's change at least half of it)
// but fails those that tell it from the noise (the change `step_noise` times
// its spread; the surprise `step_activity` times the usual or the change
// `step_level` times its spread) narrowly, while its measures together make
// the case (scores): each of the six over its threshold, the two of the
// noise (the larger of the second two; in full where F - |B| agrees), the
// surprise over the largest other, over half the change and the change over
// half of it (the smaller), the day over half the change, and the change
// over `step_min`. A step in a disturbed stretch often misses one of those
// gates and passes the others by far; an hour beside a step is no better
// placed by the score than by the gates.
std::optional<sharp_step> step_score_at(const data_view& v, const quality_params& p,
                                        const field_check* field,
                                        const std::vector<uint8_t>& elsewhere,
                                        const own_measures& m, int32_t t) {
  const std::optional<int32_t> s = m.e[static_cast<size_t>(t)];
  if (!s || std::abs(*s) < p.step_min) return std::nullopt;
  int32_t rival = 0;
  for (int32_t u = std::max(1, t - 3); u <= t + 3 && u < v.n; ++u) {
    const std::optional<int32_t> o = m.e[static_cast<size_t>(u)];
    if (u != t && o && (*o > 0) == (*s > 0)) rival = std::max(rival, std::abs(*o));
  }
  const std::optional<int32_t> noise = m.noise[static_cast<size_t>(t)];
  if (rival > std::abs(*s) || !noise) return std::nullopt;
  const std::optional<step_candidate> c = kept_change_at(v, m.levels, t, p);
  if (!c || (c->change > 0) != (*s > 0)) return std::nullopt;
  const std::optional<int32_t> day = day_change(v, t);
  if (!day || (*day > 0) != (*s > 0)) return std::nullopt;
  const int64_t a = std::abs(*s), change = std::abs(c->change);
  const int32_t fit = std::min(margin(2 * a, change), margin(2 * change, a));
  const int32_t whole_day = margin(2 * int64_t{std::abs(*day)}, change);
  const std::optional<bool> told = field_says(field, t, c->change, p);
  if (fit < 0 || whole_day < 0 || told == false) return std::nullopt;
  int32_t stands = std::max(margin(4 * a, int64_t{p.step_activity_quarters} * *noise),
                            margin(4 * change, int64_t{p.step_level_quarters} * c->spread));
  if (told) stands = margin_cap;
  if (!scores({margin(4 * change, int64_t{p.step_noise_quarters} * c->spread), stands,
               margin(a, rival), fit, whole_day, margin(change, p.step_min)},
              p))
    return std::nullopt;
  return sharp_step{t,
                    *s,
                    c->change,
                    activity_at(elsewhere, t) * *noise / 2,
                    move_shortfall(v, t, c->change, p),
                    false};
}

// A step's size by the levels of all 24 hours, the whole day's move.
int32_t step_size(const hour_levels& whole, const sharp_step& s, int32_t w) {
  std::optional<level_change> whole_change =
      compare(level_profile(whole, s.at - w), level_profile(whole, s.at));
  const int32_t change = whole_change && (whole_change->change > 0) == (s.change > 0)
                             ? whole_change->change
                             : s.change;
  return settled_change(whole, s.at, w, change);
}

// An hour of H, X, Z or F that stands out `step_calm_percent` per cent of
// what `step_activity` asks, at least, is sharp enough where the other
// elements stay calm around it: their surprise, in halves of their usual
// (restless_hours), is at most a `step_calm_parts`th of this element's own
// (in halves too) from the hour before to 3 hours after. A storm's onset or
// a sudden impulse moves the field's every element within hours; an
// instrument's step, one.
bool sharp_where_others_calm(const std::vector<uint8_t>& elsewhere, int32_t t, int32_t surprise,
                             int32_t noise, const quality_params& p) {
  const int64_t s = std::abs(surprise);
  if (100 * 4 * s < int64_t{p.step_calm_percent} * p.step_activity_quarters * noise) return false;
  const int64_t own = 2 * s / std::max(1, noise);
  for (int32_t u = t - 1; u <= t + 3; ++u) {
    if (int64_t{p.step_calm_parts} * activity_at(elsewhere, u) > own) return false;
  }
  return true;
}

// A step whose size over all 24 hours and days falls under `step_min` is
// the quiet hours' and days' own, not the day's: not told.
void tell_step(std::vector<quality_fault>& out, int32_t at, int32_t size, const quality_params& p) {
  if (std::abs(size) >= p.step_min) out.push_back({fault_kind::step, at, 0, size});
}

// An hour that passes every gate of the steps by the element's own values
// (said above), with the measures its fit is taken from.
std::optional<sharp_step> gated_step_at(const data_view& v, const quality_params& p,
                                        const field_check* field,
                                        const std::vector<uint8_t>& elsewhere,
                                        const own_measures& m, int32_t t) {
  const bool storm_moved = field != nullptr && field->storm_moved;
  const std::vector<std::optional<int32_t>>& e = m.e;
  constexpr int32_t reach = 3;
  const int32_t least_noise = storm_moved
                                  ? p.step_noise_quarters
                                  : std::min(p.step_noise_quarters, p.step_agree_noise_quarters);
  const std::optional<int32_t> s = e[static_cast<size_t>(t)];
  if (!s || std::abs(*s) < p.step_min) return std::nullopt;
  for (int32_t u = std::max(1, t - reach); u <= t + reach && u < v.n; ++u) {
    const std::optional<int32_t> o = e[static_cast<size_t>(u)];
    if (u != t && o && (*o > 0) == (*s > 0) && std::abs(*o) > std::abs(*s)) return std::nullopt;
  }
  const std::optional<int32_t> noise = m.noise[static_cast<size_t>(t)];
  if (!noise) return std::nullopt;
  std::optional<step_candidate> c = kept_step_at(v, m.levels, t, p, least_noise);
  if (!c || (c->change > 0) != (*s > 0) || 2 * std::abs(*s) < std::abs(c->change) ||
      2 * std::abs(c->change) < std::abs(*s))
    return std::nullopt;
  const bool agree = !storm_moved && levels_agree(m, t, *s, {c->change, c->spread}, v.n, p);
  if (!agree && 4 * std::abs(c->change) < p.step_noise_quarters * c->spread) return std::nullopt;
  const std::optional<int32_t> day = day_change(v, t);
  if (!day || (*day > 0) != (c->change > 0) || 2 * std::abs(*day) < std::abs(c->change))
    return std::nullopt;
  const bool calm = !restless_at(elsewhere, t) && !restless_at(elsewhere, t - 1);
  const int32_t quarters =
      storm_moved && !calm ? p.step_activity_level_quarters : p.step_activity_quarters;
  const bool sharp = 4 * std::abs(*s) >= quarters * *noise ||
                     (storm_moved && calm && sharp_where_others_calm(elsewhere, t, *s, *noise, p));
  const bool level =
      (!storm_moved && 4 * std::abs(c->change) >= p.step_level_quarters * c->spread) ||
      (calm && quiet_level_changes(m, t, *s, v.n, p)) || agree;
  if (!field_says(field, t, c->change, p).value_or(sharp || level)) return std::nullopt;
  return sharp_step{t, *s, c->change, activity_at(elsewhere, t) * *noise / 2,
                    move_shortfall(v, t, c->change, p)};
}

void find_sharp_steps(const data_view& v, const quality_params& p, const field_check* field,
                      const std::vector<uint8_t>& elsewhere, const own_measures& m,
                      std::vector<quality_fault>& out) {
  const bool storm_moved = field != nullptr && field->storm_moved;
  const int32_t w = day_hours * p.step_days;
  // D, I and Y may pass by the score instead; an hour that passes every
  // gate comes first.
  auto passes = [&](int32_t t) {
    std::optional<sharp_step> o = gated_step_at(v, p, field, elsewhere, m, t);
    return (o || storm_moved) ? o : step_score_at(v, p, field, elsewhere, m, t);
  };
  auto better = [](const sharp_step& o, const sharp_step& b) {
    return o.gated != b.gated ? o.gated : fit(o) > fit(b);
  };
  int32_t t = w;
  while (t + w <= v.n) {
    std::optional<sharp_step> best = passes(t);
    if (!best) {
      ++t;
      continue;
    }
    for (int32_t u = t + 1; u <= t + day_hours && u + w <= v.n; ++u) {
      std::optional<sharp_step> o = passes(u);
      if (o && better(*o, *best)) best = o;
    }
    tell_step(out, best->at, step_size(m.whole, *best, w), p);
    t = best->at + day_hours;
  }
}

// A change of level held over days: a run of hours whose windows' change is
// kept (kept_step_at), of one sign, none more than a day from the next, and
// the largest change among them.
struct held_change {
  int32_t first = 0, last = 0;
  step_candidate largest;
};

held_change held_run(const data_view& v, const hour_levels& l, int32_t t, const step_candidate& c,
                     const quality_params& p) {
  const int32_t w = day_hours * p.step_days;
  held_change run{t, t, c};
  for (int32_t u = t + 1; u + w <= v.n && u <= run.last + day_hours; ++u) {
    std::optional<step_candidate> o = kept_step_at(v, l, u, p);
    if (!o || (o->change > 0) != (c.change > 0)) continue;
    run.last = u;
    if (std::abs(o->change) > std::abs(run.largest.change)) run.largest = *o;
  }
  return run;
}

// The hour of a held change: of the hours within a day of its run whose
// surprise s has the change's sign, is at least `step_min` units and between
// half and twice the change, whose day differs from the day before by half
// the change (day_change), that are as sharp as find_sharp_steps asks or,
// for D, I and Y, whose change is `step_level` times its spread, and that
// F - |B| does not speak against, the one that best fits the change.
std::optional<sharp_step> held_hour(const data_view& v, const quality_params& p,
                                    const field_check* field, const std::vector<uint8_t>& elsewhere,
                                    const own_measures& m, const held_change& run) {
  const bool storm_moved = field != nullptr && field->storm_moved;
  const int32_t c = run.largest.change;
  const bool level = !storm_moved && 4 * std::abs(c) >= p.step_level_quarters * run.largest.spread;
  std::optional<sharp_step> best;
  for (int32_t h = std::max(1, run.first - day_hours); h <= run.last + day_hours && h < v.n; ++h) {
    const std::optional<int32_t> s = m.e[static_cast<size_t>(h)];
    if (!s || std::abs(*s) < p.step_min || (*s > 0) != (c > 0) || 2 * std::abs(*s) < std::abs(c) ||
        2 * std::abs(c) < std::abs(*s))
      continue;
    const std::optional<int32_t> noise = m.noise[static_cast<size_t>(h)];
    const std::optional<int32_t> day = day_change(v, h);
    if (!noise || !day || (*day > 0) != (c > 0) || 2 * std::abs(*day) < std::abs(c)) continue;
    const bool calm = !restless_at(elsewhere, h) && !restless_at(elsewhere, h - 1);
    const int32_t quarters =
        storm_moved && !calm ? p.step_activity_level_quarters : p.step_activity_quarters;
    const bool sharp = 4 * std::abs(*s) >= quarters * *noise;
    if (!field_says(field, h, c, p).value_or(sharp || level)) continue;
    const sharp_step here{h, *s, c, activity_at(elsewhere, h) * *noise / 2,
                          move_shortfall(v, h, c, p)};
    if (!best || fit(here) > fit(*best)) best = here;
  }
  return best;
}

// Steps whose hour passes no gate of find_sharp_steps but whose change of
// level holds over days: each run of kept changes (held_run) whose largest
// change is `step_held_min` units or more and that holds no step found
// within a day of it, placed at its hour (held_hour).
void find_held_steps(const data_view& v, const quality_params& p, const field_check* field,
                     const std::vector<uint8_t>& elsewhere, const own_measures& m,
                     std::vector<quality_fault>& out) {
  const int32_t w = day_hours * p.step_days;
  // Over every day of the windows, not the quietest alone: with those, the
  // pass takes a storm's quiet days for a step.
  const hour_levels all_days = level_medians(v, p.step_days, &m.quiet);
  int32_t t = w;
  while (t + w <= v.n) {
    std::optional<step_candidate> c = kept_step_at(v, all_days, t, p);
    if (!c) {
      ++t;
      continue;
    }
    const held_change run = held_run(v, all_days, t, *c, p);
    t = run.last + 1;
    auto near = [&](const quality_fault& f) {
      return f.at >= run.first - 2 * day_hours && f.at <= run.last + 2 * day_hours;
    };
    if (std::abs(run.largest.change) < p.step_held_min || std::any_of(out.begin(), out.end(), near))
      continue;
    const std::optional<sharp_step> best = held_hour(v, p, field, elsewhere, m, run);
    if (best) tell_step(out, best->at, step_size(m.whole, *best, w), p);
  }
}

void find_steps(const data_view& v, const quality_params& p, const field_check* field,
                const std::vector<uint8_t>& elsewhere, std::vector<quality_fault>& out) {
  if (field && !field->tenths.empty() &&
      std::abs(field->per_mille) * p.step_min >= 100 * p.field_share_min) {
    find_field_steps(v, p, *field, out);
    return;
  }
  const own_measures m = own_measures_of(v, p);
  find_sharp_steps(v, p, field, elsewhere, m, out);
  // H, X, Z and F without F - |B|: a storm's days move their level as a
  // step would, and only a sharp hour tells them apart.
  if (!(field && field->storm_moved)) find_held_steps(v, p, field, elsewhere, m, out);
}

// ---------------------------------------------------------------- spikes

// The median hour-to-hour change of the data from a day before `t` to a day
// after it.
int32_t local_change(const data_view& v, int32_t t) {
  std::array<int32_t, 2 * day_hours> d{};
  int32_t count = 0;
  for (int32_t i = t - day_hours + 1; i <= t + day_hours; ++i) {
    if (v.ok(i) && v.ok(i - 1)) d[static_cast<size_t>(count++)] = std::abs(v.at(i) - v.at(i - 1));
  }
  return count == 0 ? 0 : lower_median(d.data(), count);
}

// Whether `d` (at least 0) is at least `times` the local change at `t`
// (local_change), told by counting the hours' changes within d / times
// instead of selecting their median: the median is at most a bound when
// more than half of the changes, lower median and all below it, are.
bool beyond_local_change(const data_view& v, int32_t t, int32_t d, int32_t times) {
  if (times <= 0) return d >= times * local_change(v, t);
  const int32_t most = d / times;
  int32_t count = 0, within = 0;
  for (int32_t i = t - day_hours + 1; i <= t + day_hours; ++i) {
    if (!v.ok(i) || !v.ok(i - 1)) continue;
    ++count;
    within += std::abs(v.at(i) - v.at(i - 1)) <= most ? 1 : 0;
  }
  return count == 0 || within > (count - 1) / 2;  // none: the local change is 0
}

// The spike of hours t to t + len - 1 (len 1 or 2) between the data at t - 1
// and t + len: its smallest distance from either neighbour, or 0 when they
// are not all data, lie on different sides, or the neighbours disagree.
int32_t spike_distance(const data_view& v, int32_t t, int32_t len) {
  const int32_t a = t - 1, b = t + len;
  if (!v.ok(a) || !v.ok(b)) return 0;
  int32_t smallest = -1;
  int32_t sign = 0;
  for (int32_t i = t; i < b; ++i) {
    if (!v.ok(i)) return 0;
    for (int32_t edge : {a, b}) {
      const int32_t d = v.at(i) - v.at(edge);
      const int32_t s = d > 0 ? 1 : d < 0 ? -1 : 0;
      if (s == 0 || (sign != 0 && s != sign)) return 0;
      sign = s;
      smallest = smallest < 0 ? std::abs(d) : std::min(smallest, std::abs(d));
    }
  }
  return 2 * std::abs(v.at(a) - v.at(b)) <= smallest ? smallest : 0;
}

// The larger change of hour t from either neighbour that is data.
int32_t jump(const data_view& v, int32_t t) {
  if (!v.ok(t)) return 0;
  const int32_t a = v.ok(t - 1) ? std::abs(v.at(t) - v.at(t - 1)) : 0;
  const int32_t b = v.ok(t + 1) ? std::abs(v.at(t + 1) - v.at(t)) : 0;
  return std::max(a, b);
}

bool marked(const std::vector<uint8_t>& hours, int32_t t) {
  return t >= 0 && static_cast<size_t>(t) < hours.size() &&
         (hours[static_cast<size_t>(t)] & restless_bit) != 0;
}

// What F - |B| says of a spike of `size` units at hours [t, t + len):
// nullopt when it cannot tell, else whether each of its hours stands away
// from F - |B| of the neighbours by the spike's share, within the slack.
std::optional<bool> field_spike(const field_check* f, int32_t t, int32_t len, int32_t size,
                                const quality_params& p) {
  if (!f || f->per_mille == 0 || f->tenths.empty()) return std::nullopt;
  const int64_t share = int64_t{f->per_mille} * size / 100;  // tenths of nT
  if (std::abs(share) < p.field_share_min) return std::nullopt;
  auto ok = [&](int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < f->tenths.size() && f->valid[static_cast<size_t>(i)];
  };
  if (!ok(t - 1) || !ok(t + len)) return std::nullopt;
  const int64_t base =
      (int64_t{f->tenths[static_cast<size_t>(t - 1)]} + f->tenths[static_cast<size_t>(t + len)]) /
      2;
  for (int32_t i = t; i < t + len; ++i) {
    if (!ok(i)) return std::nullopt;
    const int64_t off = f->tenths[static_cast<size_t>(i)] - base;
    if (100 * std::abs(off - share) > int64_t{p.field_spike_slack_percent} * std::abs(share))
      return false;
  }
  return true;
}

// Twice the distance of hour t from the line between its neighbours, or -1
// when the three are not all data.
int32_t bend(const data_view& v, int32_t t) {
  if (!v.ok(t - 1) || !v.ok(t) || !v.ok(t + 1)) return -1;
  return std::abs(2 * v.at(t) - v.at(t - 1) - v.at(t + 1));
}

// The median bend of the hours a day each side of `t`, hours t - 1 to t + 1
// left out; nullopt for fewer than a day of them.
std::optional<int32_t> bend_noise(const data_view& v, int32_t t) {
  std::array<int32_t, 2 * day_hours + 1> d{};
  int32_t count = 0;
  for (int32_t i = t - day_hours; i <= t + day_hours; ++i) {
    const int32_t b = std::abs(i - t) <= 1 ? -1 : bend(v, i);
    if (b >= 0) d[static_cast<size_t>(count++)] = b;
  }
  if (count < day_hours) return std::nullopt;
  return lower_median(d.data(), count);
}

// A one-hour spike by its distance from its neighbours' line
// (spike_line_min); nullopt when there is none, else its size.
std::optional<int32_t> line_spike(const data_view& v, int32_t t, const quality_params& p,
                                  const std::vector<uint8_t>& elsewhere, const field_check* field) {
  const int32_t b = bend(v, t);
  if (b < 2 * std::max(p.spike_min, p.spike_line_min) ||
      4 * std::abs(v.at(t - 1) - v.at(t + 1)) > b)
    return std::nullopt;
  const std::optional<int32_t> noise = bend_noise(v, t);
  if (!noise || b < int64_t{p.spike_line_noise} * *noise) return std::nullopt;
  if (marked(elsewhere, t - 1) || marked(elsewhere, t) || marked(elsewhere, t + 1))
    return std::nullopt;
  const int32_t before = bend(v, t - 2), after = bend(v, t + 2);
  const int64_t parts = p.spike_line_parts;
  if (before < 0 || after < 0 || parts * before > b || parts * after > b) return std::nullopt;
  const int32_t size = (2 * v.at(t) - v.at(t - 1) - v.at(t + 1)) / 2;
  if (!field_spike(field, t, 1, size, p).value_or(true)) return std::nullopt;
  return size;
}

void find_spikes(const data_view& v, const quality_params& p, const std::vector<uint8_t>& elsewhere,
                 const field_check* field, std::vector<quality_fault>& out) {
  for (int32_t t = 1; t + 1 < v.n; ++t) {
    for (int32_t len = 1; len <= 2; ++len) {
      const int32_t d = spike_distance(v, t, len);
      if (d < p.spike_min || d < p.spike_noise * local_change(v, t)) {
        const std::optional<int32_t> line =
            len == 1 ? line_spike(v, t, p, elsewhere, field) : std::nullopt;
        if (!line) continue;
        out.push_back({fault_kind::spike, t, 1, *line});
        t += 1;
        break;
      }
      const int32_t mean2 = v.at(t - 1) + v.at(t + len);  // twice the neighbours' mean
      const int32_t size = (2 * v.at(t) - mean2) / 2;
      const bool calm = !marked(elsewhere, t) && !(len == 2 && marked(elsewhere, t + 1));
      if (!field_spike(field, t, len, size, p).value_or(calm)) continue;
      out.push_back({fault_kind::spike, t, len, size});
      t += len;
      break;
    }
  }
}

// ---------------------------------------------------------------- stuck

// A repeat from hour i - 1 to hour i is unlikely when the same two UT hours of
// the three days before and after, outside the run [first, last], repeat in
// at most a quarter of the (at least three) that are data.
bool unlikely_repeat(const data_view& v, int32_t i, int32_t first, int32_t last) {
  int32_t seen = 0, repeats = 0;
  for (int32_t k = -3; k <= 3; ++k) {
    const int32_t j = i + day_hours * k;
    if (k == 0 || (j >= first && j - 1 <= last) || !v.ok(j) || !v.ok(j - 1)) continue;
    ++seen;
    repeats += v.at(j) == v.at(j - 1) ? 1 : 0;
  }
  return seen >= 3 && 4 * repeats <= seen;
}

void find_stuck(const data_view& v, const quality_params& p, std::vector<quality_fault>& out) {
  int32_t i = 0;
  while (i < v.n) {
    if (!v.ok(i)) {
      ++i;
      continue;
    }
    int32_t last = i;
    while (v.ok(last + 1) && v.at(last + 1) == v.at(i)) ++last;
    const int32_t len = last - i + 1;
    if (len >= p.stuck_min) {
      int32_t unlikely = 0;
      for (int32_t j = i + 1; j <= last; ++j) unlikely += unlikely_repeat(v, j, i, last) ? 1 : 0;
      if (unlikely >= p.stuck_unlikely) out.push_back({fault_kind::stuck, i, len, v.at(i)});
    }
    i = last + 1;
  }
}

// ---------------------------------------------------------------- words

// The whole square root of `n`, rounded to the nearest: the double's root
// (correctly rounded) mended in integers, the same everywhere.
int64_t root(int64_t n) {
  if (n <= 0) return 0;
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return (n - r * r > r) ? r + 1 : r;  // n >= (r + 1/2)^2 = r^2 + r + 1/4
}

struct date {
  int32_t day = 0, month = 0;
};

date date_of(int32_t day_of_year, int32_t year) {
  date d{day_of_year, 1};
  while (d.month < 12 && d.day > month_length(d.month, year))
    d.day -= month_length(d.month++, year);
  return d;
}

std::string two_digits(int32_t n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// `n` hundredths, tenths or units (`decimals` 2, 1 or 0), as a decimal.
std::string decimal(int64_t n, int decimals, bool with_sign) {
  std::string sign = n < 0 ? "-" : with_sign ? "+" : "";
  const int64_t m = n < 0 ? -n : n;
  const int64_t scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
  std::string text = sign + std::to_string(m / scale);
  if (decimals > 0) {
    std::string frac = std::to_string(m % scale + scale).substr(1);
    text += "." + frac;
  }
  return text;
}

// A change in units: "+61 nT", "-1.2'".
std::string change_text(int32_t units, size_t element) {
  return is_angle(element) ? decimal(units, 1, true) + "'" : decimal(units, 0, true) + " nT";
}

// A level in units: "144 nT", "-6 deg 12.3'".
std::string level_text(int32_t units, size_t element) {
  if (!is_angle(element)) return decimal(units, 0, false) + " nT";
  const int32_t m = std::abs(units);
  return std::string(units < 0 ? "-" : "") + std::to_string(m / 600) + " deg " +
         decimal(m % 600, 1, false) + "'";
}

// Where a position of the series falls: "21 UT on 1 DEC".
std::string hour_text(int32_t at, const hourly_series& series, int32_t year) {
  const int32_t day = series.days[static_cast<size_t>(at / day_hours)];
  const date d = date_of(day, year);
  return two_digits(at % day_hours) + " UT on " + std::to_string(d.day) + " " +
         std::string(months[static_cast<size_t>(std::clamp(d.month, 1, 12) - 1)]);
}

// "00-20 UT", "03, 05-07 UT": the hours whose flag is set.
std::string hours_text(const std::array<bool, hours_per_day>& on) {
  std::string text;
  for (int32_t h = 0; h < hours_per_day; ++h) {
    if (!on[static_cast<size_t>(h)]) continue;
    int32_t last = h;
    while (last + 1 < hours_per_day && on[static_cast<size_t>(last + 1)]) ++last;
    if (!text.empty()) text += ", ";
    text += two_digits(h);
    if (last > h) text += '-';
    if (last > h) text += two_digits(last);
    h = last;
  }
  return text + " UT";
}

}  // namespace

constexpr double unit_limit = 1 << 23;

std::vector<int32_t> unit_values(const hourly_series& series, size_t element) {
  std::vector<int32_t> units(series.values.size());
  const bool angle = is_angle(element);
  for (size_t i = 0; i < units.size(); ++i) {
    // Angles are n / 600 + base degrees as floats: 600 times that is within
    // a hundredth of the whole number of tenths of minutes.
    const double v = series.values[i];
    // Held within 2^23 units, beyond any field a record can make real sense
    // of (a WDC value past it is a broken file), so that no product the
    // judge forms of two values and a threshold leaves 32 bits.
    const double u = std::clamp(angle ? v * 600.0 : v, -unit_limit, unit_limit);
    units[i] = static_cast<int32_t>(std::lround(u));
  }
  return units;
}

std::vector<uint8_t> restless_hours(const hourly_series& series, const std::vector<int32_t>& units,
                                    const quality_params& params) {
  const data_view v = view_of(series, units);
  std::vector<uint8_t> hours(units.size());
  const int32_t parts = params.restless_parts;
  for (int32_t t = 1; t + 1 < v.n; ++t) {
    const int32_t d = jump(v, t);
    if (parts * d >= params.spike_min && beyond_local_change(v, t, d, params.restless_noise))
      hours[static_cast<size_t>(t)] = restless_bit;
  }
  const std::vector<std::optional<int32_t>> e = hour_surprises(v, params.step_surprise_days);
  const std::vector<std::optional<int32_t>> noises = surprise_noises(e);
  for (int32_t t = 1; t < v.n; ++t) {
    const std::optional<int32_t> s = e[static_cast<size_t>(t)];
    const std::optional<int32_t> noise = s ? noises[static_cast<size_t>(t)] : std::nullopt;
    if (!noise) continue;
    const int64_t halves = 2 * int64_t{std::abs(*s)} / std::max(1, *noise);
    hours[static_cast<size_t>(t)] |= static_cast<uint8_t>(std::min<int64_t>(halves, 127) << 1);
  }
  return hours;
}

std::vector<quality_fault> find_faults(const hourly_series& series,
                                       const std::vector<int32_t>& units,
                                       const quality_params& params,
                                       const std::vector<uint8_t>& elsewhere,
                                       const field_check* field) {
  const data_view v = view_of(series, units);
  std::vector<quality_fault> faults;
  find_steps(v, params, field, elsewhere, faults);
  find_spikes(v, params, elsewhere, field, faults);
  find_stuck(v, params, faults);
  std::stable_sort(faults.begin(), faults.end(),
                   [](const quality_fault& a, const quality_fault& b) { return a.at < b.at; });
  return faults;
}

namespace {

// 1000 times the change of F - |B| per unit of a vector element of value
// `e` where F is `f`.
int32_t per_mille_at(int32_t e, int32_t f) {
  return static_cast<int32_t>(std::clamp<int64_t>(-1000 * int64_t{e} / f, -1000000, 1000000));
}

// The suspects of a step of F - |B|: `element` first, then F and the other
// vector elements, each with its share taken at the first hour where F is
// data and not zero.
void add_suspects(const year_series& series,
                  const std::array<std::vector<int32_t>, element_count>& units, size_t element,
                  size_t f, const std::vector<size_t>& vector_part, field_check& c) {
  std::vector<size_t> order = {element};
  if (element != f) order.push_back(f);
  for (size_t e : vector_part) {
    if (e != element) order.push_back(e);
  }
  const size_t n = units[f].size();
  size_t first = 0;
  while (first < n && (was_missing(series[f], first) || units[f][first] == 0)) ++first;
  if (first == n) return;
  for (size_t e : order) {
    field_check::suspect s;
    s.per_mille = e == f ? 1000 : per_mille_at(units[e][first], units[f][first]);
    s.units = units[e];
    s.valid.resize(n);
    for (size_t i = 0; i < n; ++i) s.valid[i] = was_missing(series[e], i) ? 0 : 1;
    c.suspects.push_back(std::move(s));
  }
}

}  // namespace

field_check total_field_check(const year_series& series,
                              const std::array<std::vector<int32_t>, element_count>& units,
                              size_t element) {
  constexpr size_t x = 0, y = 1, z = 2, f = 3, h = 4;
  field_check c;
  c.storm_moved = element == x || element == z || element == f || element == h;
  auto has = [&](size_t e) { return !units[e].empty(); };
  std::vector<size_t> vector_part;
  if (has(x) && has(y) && has(z))
    vector_part = {x, y, z};
  else if (has(h) && has(z))
    vector_part = {h, z};
  if (!has(f) || vector_part.empty()) return c;
  for (size_t e : vector_part) {
    if (series[e].days != series[f].days || units[e].size() != units[f].size()) return c;
  }
  const size_t n = units[f].size();
  c.tenths.resize(n);
  c.valid.resize(n);
  for (size_t i = 0; i < n; ++i) {
    bool ok = !was_missing(series[f], i);
    int64_t squares = 0;
    for (size_t e : vector_part) {
      ok = ok && !was_missing(series[e], i);
      squares += int64_t{units[e][i]} * units[e][i];
    }
    if (!ok) continue;
    c.valid[i] = 1;
    c.tenths[i] = static_cast<int32_t>(10 * int64_t{units[f][i]} - root(100 * squares));
    if (c.per_mille != 0 || units[f][i] == 0) continue;
    if (element == f)
      c.per_mille = 1000;
    else if (std::find(vector_part.begin(), vector_part.end(), element) != vector_part.end())
      c.per_mille = per_mille_at(units[element][i], units[f][i]);
  }
  if (c.per_mille == 0) return c;
  add_suspects(series, units, element, f, vector_part, c);
  if (!c.suspects.empty()) c.suspects.front().per_mille = c.per_mille;
  return c;
}

std::vector<qday_shift> find_qday_shifts(const hourly_series& series,
                                         const std::vector<int32_t>& units, int32_t file_year,
                                         const year_qd_days& qd_days,
                                         const std::vector<quality_fault>& faults) {
  std::vector<qday_shift> shifts;
  const day_starts index = index_days(series.days);
  for (int32_t month = 1; month <= 12; ++month) {
    const auto& row = qd_days[static_cast<size_t>(month - 1)];
    const month_stats s = compute_month_stats(series, index, file_year, month, row);
    if (s.q_missing) continue;
    std::array<int64_t, hours_per_day> sum{};
    for (int32_t k = 0; k < days_per_set; ++k) {
      for (int32_t h = 0; h < hours_per_day; ++h)
        sum[static_cast<size_t>(h)] += units[static_cast<size_t>(s.day_index[k] + h)];
    }
    for (int32_t k = 0; k < days_per_set; ++k) {
      qday_shift q;
      q.month = month;
      q.day = row[static_cast<size_t>(k)] - relDay(1, month, file_year) + 1;
      q.at = s.day_index[static_cast<size_t>(k)];
      q.rank = k;
      for (int32_t h = 0; h < hours_per_day; ++h) {
        const int64_t d =
            sum[static_cast<size_t>(h)] - 5 * int64_t{units[static_cast<size_t>(q.at + h)]};
        q.twentieths[static_cast<size_t>(h)] = static_cast<int32_t>(d);
        q.largest = std::max(q.largest, static_cast<int32_t>(d < 0 ? -d : d));
      }
      for (const quality_fault& f : faults)
        q.holds_fault = q.holds_fault || (f.at >= q.at && f.at < q.at + hours_per_day);
      shifts.push_back(q);
    }
  }
  return shifts;
}

std::vector<uint8_t> restless_elsewhere(
    const std::array<std::vector<uint8_t>, element_count>& restless, size_t element) {
  std::vector<uint8_t> hours;
  for (size_t e = 0; e < restless.size(); ++e) {
    if (e == element) continue;
    if (hours.size() < restless[e].size()) hours.resize(restless[e].size());
    for (size_t i = 0; i < restless[e].size(); ++i) {
      const uint8_t r = restless[e][i];
      const uint8_t most = std::max<uint8_t>(hours[i] & ~restless_bit, r & ~restless_bit);
      hours[i] = static_cast<uint8_t>(most | ((hours[i] | r) & restless_bit));
    }
  }
  return hours;
}

std::vector<element_quality> assess_year(const year_series& series, int32_t file_year,
                                         const year_qd_days* qd_days,
                                         const quality_params& params) {
  std::vector<element_quality> out;
  std::array<std::vector<int32_t>, element_count> units;
  std::array<std::vector<uint8_t>, element_count> restless;
  for (size_t e = 0; e < series.size(); ++e) {
    if (series[e].values.empty() || !holds_data(series[e])) continue;
    units[e] = unit_values(series[e], e);
    restless[e] = restless_hours(series[e], units[e], params);
  }
  for (size_t e = 0; e < series.size(); ++e) {
    if (units[e].empty()) continue;
    element_quality q;
    q.element = e;
    const field_check field = total_field_check(series, units, e);
    q.faults = find_faults(series[e], units[e], params, restless_elsewhere(restless, e), &field);
    if (qd_days) q.qdays = find_qday_shifts(series[e], units[e], file_year, *qd_days, q.faults);
    out.push_back(std::move(q));
  }
  return out;
}

bool qday_worth_telling(const qday_shift& shift, const quality_params& params) {
  return shift.holds_fault || shift.largest >= params.qday_shift_twentieths;
}

std::string fault_text(const quality_fault& fault, const hourly_series& series, size_t element,
                       int32_t file_year) {
  const std::string where = hour_text(fault.at, series, file_year);
  switch (fault.kind) {
    case fault_kind::step:
      return "step of " + change_text(fault.size, element) + " at " + where;
    case fault_kind::spike:
      return std::string(fault.hours == 2 ? "2-hour spike of " : "spike of ") +
             change_text(fault.size, element) + " at " + where;
    case fault_kind::stuck:
      break;
  }
  return "stuck at " + level_text(fault.size, element) + " for " + std::to_string(fault.hours) +
         " hours from " + where;
}

std::string qday_text(const qday_shift& shift, const std::vector<quality_fault>& faults,
                      const quality_params& params, size_t element) {
  // The level moves by twentieths of a unit: (n + 1) / 2 of them make
  // tenths of nT, or hundredths of a minute for the angles, rounded half up.
  const int64_t shown = (int64_t{shift.largest} + 1) / 2;
  std::string text =
      std::to_string(shift.day) + " " + std::string(months[static_cast<size_t>(shift.month - 1)]) +
      " moves the quiet level of " + std::string(components[element]) + " by up to " +
      (is_angle(element) ? decimal(shown, 2, false) + "'" : decimal(shown, 1, false) + " nT");
  std::array<bool, hours_per_day> on{};
  // The hours it moves by the threshold and by half its largest move.
  const int32_t floor =
      std::min(shift.largest, std::max(params.qday_shift_twentieths, (shift.largest + 1) / 2));
  for (size_t h = 0; h < on.size(); ++h) on[h] = std::abs(shift.twentieths[h]) >= floor;
  if (shift.largest > 0) text += " (" + hours_text(on) + ")";
  std::string held;
  for (const quality_fault& f : faults) {
    if (f.at < shift.at || f.at >= shift.at + hours_per_day) continue;
    const std::string hour = two_digits(f.at % day_hours) + " UT";
    held += held.empty() ? "; it holds " : " and ";
    if (f.kind == fault_kind::step)
      held += "a step of " + change_text(f.size, element) + " at " + hour;
    if (f.kind == fault_kind::spike)
      held += "a spike of " + change_text(f.size, element) + " at " + hour;
    if (f.kind == fault_kind::stuck)
      held += "stuck values for " + std::to_string(f.hours) + " hours from " + hour;
  }
  return text + held;
}

}  // namespace tovira
