// How far the data judge's step recall can go on the real WDC years: the
// same steps of 10, 20 and 50 units bench_quality plants at a seed, judged
//   1. with the step thresholds loosened together, scale by scale (the
//      trade-off of recall against the findings on the untouched years);
//   2. against the local noise: each step's size over the median and the
//      90th percentile of the element's hour-to-hour surprise (its change
//      less the median change of the same UT hours three days each side,
//      as the judge takes it) a day each side, for found and missed steps;
//   3. by oracles of the hour: given the true element and a day each side
//      of the true hour, the hour that a simple change-point rule picks, and
//      how often it lies within 3 hours of the true one.
//
//   bench_quality_bound [--seed N] [--trials N] [--scales P,P,...] [--loosen NAME,...]
//                       [--list] [THRESHOLD OPTIONS] WDC_FOLDER
//
// A scale of P per cent sets each loosened threshold to P per cent of its
// value (the slack of F - |B| to 100/P times), rounded to the nearest and
// held within its range; the other thresholds stay as given.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "analysis/quality.h"
#include "analysis/quality_options.h"
#include "quality_plant.h"
#include "support/options.h"

using namespace tovira;
using namespace tovira::bench;

namespace {

constexpr int32_t day = 24;

// ------------------------------------------------------------ options

const std::string usage =
    quality_synopsis(
        "usage: bench_quality_bound [--seed N] [--trials N] [--scales LIST] [--loosen LIST] "
        "[--list]",
        "WDC_FOLDER") +
    "\n" + quality_usage();
const program_text program = {"bench_quality_bound", "", usage};

enum { seed_option, trials_option, scales_option, loosen_option, list_option, first_quality };
constexpr std::array<option, 5> own_options = {{
    {"seed", 0, "N", false},
    {"trials", 0, "N", false},
    {"scales", 0, "LIST", false},
    {"loosen", 0, "LIST", false},
    {"list", 0, "", false},
}};

const char* const default_scales = "100,90,80,70,60,50,40,30";
// The step thresholds that loosened alone find more (the least step, the
// noise test of the windows and the share that F - |B| must move find less
// or nothing at 25 per cent of their defaults: a smaller step that passes
// first takes a day of hours from the planted one).
const char* const default_loosened =
    "step-activity,step-activity-level,step-level,step-quiet-level,step-quiet-disturbed,"
    "step-held-min,field-slack";

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

uint64_t count_in(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || n > 1000000000ull)
    usage_error(program, what + " takes a count, not '" + text + "'");
  return n;
}

uint64_t count_of(const command_line& line, size_t k, uint64_t fallback) {
  return line.given(k) ? count_in(line.value(k), "--" + std::string(own_options[k].long_name))
                       : fallback;
}

std::vector<const quality_option*> loosened_rows(const std::string& names) {
  std::vector<const quality_option*> rows;
  for (const std::string& name : split(names)) {
    const quality_option* row = nullptr;
    for (const quality_option& r : quality_options()) {
      if (r.name == name) row = &r;
    }
    if (!row) usage_error(program, "--loosen: no threshold '" + name + "'");
    rows.push_back(row);
  }
  return rows;
}

// The thresholds whose larger values are the looser.
bool looser_when_larger(const quality_option& row) {
  return row.name == "field-slack" || row.name == "field-spike-slack";
}

quality_params loosened(const quality_params& base, const std::vector<const quality_option*>& rows,
                        int32_t percent) {
  quality_params p = base;
  for (const quality_option* row : rows) {
    const double v = base.*(row->field);
    const double want = looser_when_larger(*row) ? v * 100.0 / percent : v * percent / 100.0;
    const auto grains = static_cast<int32_t>(std::lround(want / row->grain));
    p.*(row->field) = std::clamp(grains * row->grain, row->least, row->greatest);
  }
  return p;
}

bool same(const quality_params& a, const quality_params& b) {
  for (const quality_option& r : quality_options()) {
    if (a.*r.field != b.*r.field) return false;
  }
  return true;
}

// ------------------------------------------------------------ the planted steps

const std::array<int32_t, 3> judged_sizes = {10, 20, 50};

struct planted_step {
  const element_year* ey = nullptr;
  planted_fault fault;
};

// The steps bench_quality plants at `seed` (its draws replayed, the steps
// of 5 units drawn and dropped), per size of judged_sizes.
std::array<std::vector<planted_step>, 3> planted_steps(const std::vector<element_year>& elements,
                                                       uint64_t seed, int trials) {
  std::array<std::vector<planted_step>, 3> out;
  draws r{seed};
  const int32_t sizes[] = {5, 10, 20, 50};
  for (size_t s = 0; s < 4; ++s) {
    for (int k = 0; k < trials; ++k) {
      const element_year& ey =
          elements[static_cast<size_t>(r.in(0, static_cast<int32_t>(elements.size()) - 1))];
      const planted_fault f = draw_fault(ey, fault_kind::step, sizes[s], r);
      if (s > 0) out[s - 1].push_back({&ey, f});
    }
  }
  return out;
}

struct judgement {
  std::array<std::vector<bool>, 3> found;     // per size, per planted step
  std::array<std::vector<bool>, 3> near_day;  // a step found within a day of it
  std::array<int, 3> false_by_kind{};
  std::vector<std::string> false_steps;  // "ESK1970.wdc H: step of ..."
};

judgement judge_all(const std::vector<element_year>& elements,
                    const std::array<std::vector<planted_step>, 3>& steps,
                    const quality_params& p) {
  judgement j;
  for (const element_year& ey : elements) {
    for (const quality_fault& f : judge(ey, ey.units, p)) {
      ++j.false_by_kind[static_cast<size_t>(f.kind)];
      if (f.kind == fault_kind::step)
        j.false_steps.push_back(ey.name + " " + std::string(components[ey.element]) + ": " +
                                fault_text(f, *ey.series, ey.element, ey.year));
    }
  }
  for (size_t s = 0; s < steps.size(); ++s) {
    for (const planted_step& st : steps[s]) {
      const std::vector<quality_fault> found = judge(*st.ey, with_fault(*st.ey, st.fault), p);
      j.found[s].push_back(found_near(found, st.fault));
      j.near_day[s].push_back(found_near(found, st.fault, day));
    }
  }
  return j;
}

double share(const std::vector<bool>& found) {
  const auto n = std::count(found.begin(), found.end(), true);
  return found.empty() ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(found.size());
}

// ------------------------------------------------------------ 1. the frontier

std::string setting_text(const quality_params& p, const std::vector<const quality_option*>& rows) {
  std::string text;
  char value[32];
  for (const quality_option* row : rows) {
    std::snprintf(value, sizeof value, " %g", static_cast<double>(p.*(row->field)) / row->scale);
    if (!text.empty()) text += ',';
    text += row->name;
    text += value;
  }
  return text;
}

void print_frontier_row(int32_t percent, const judgement& j, bool list) {
  const int falses = j.false_by_kind[0] + j.false_by_kind[1] + j.false_by_kind[2];
  std::printf(
      "%5d %%   %5.1f %%  %5.1f %%  %5.1f %%    %5.1f %%  %5.1f %%    %4d steps %4d in all\n",
      percent, share(j.found[0]), share(j.found[1]), share(j.found[2]), share(j.near_day[0]),
      share(j.near_day[1]), j.false_by_kind[0], falses);
  if (list) {
    for (const std::string& s : j.false_steps) std::printf("            %s\n", s.c_str());
  }
  std::fflush(stdout);
}

// ------------------------------------------------------------ 2. the local noise

// The surprise of hour i as the judge takes it: its change less the lower
// median of the same two UT hours' changes over `days` days each side.
std::optional<int32_t> surprise(const hourly_series& s, const std::vector<int32_t>& u, int32_t i,
                                int32_t days) {
  const auto n = static_cast<int32_t>(u.size());
  auto ok = [&](int32_t k) { return k >= 0 && k < n && !was_missing(s, static_cast<size_t>(k)); };
  if (!ok(i) || !ok(i - 1)) return std::nullopt;
  std::vector<int32_t> got;
  for (int32_t k = -days; k <= days; ++k) {
    const int32_t j = i + day * k;
    if (k != 0 && ok(j) && ok(j - 1))
      got.push_back(u[static_cast<size_t>(j)] - u[static_cast<size_t>(j - 1)]);
  }
  if (static_cast<int32_t>(got.size()) < days) return std::nullopt;
  std::nth_element(got.begin(), got.begin() + (got.size() - 1) / 2, got.end());
  return (u[static_cast<size_t>(i)] - u[static_cast<size_t>(i - 1)]) - got[(got.size() - 1) / 2];
}

// The `q`th quantile (0 to 1) of `v` (reordered): the value of rank
// floor(q (n - 1)).
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  const auto k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// The local noise of a planted step, on the untouched values a day each
// side of its hour (the hour itself left out): the median and the 90th
// percentile of the magnitudes of the surprises and of the raw changes.
struct local_noise {
  double median = 0, p90 = 0, raw_median = 0, raw_p90 = 0;
};

local_noise noise_at(const element_year& ey, int32_t at, int32_t days) {
  std::vector<double> e, raw;
  for (int32_t i = at - day; i <= at + day; ++i) {
    if (i == at) continue;
    if (std::optional<int32_t> s = surprise(*ey.series, ey.units, i, days)) {
      e.push_back(std::abs(*s));
      raw.push_back(
          std::abs(ey.units[static_cast<size_t>(i)] - ey.units[static_cast<size_t>(i - 1)]));
    }
  }
  return {quantile(e, 0.5), quantile(e, 0.9), quantile(raw, 0.5), quantile(raw, 0.9)};
}

// Which way the judge takes an element's steps.
enum way { by_field, own_dyi, own_hxzf, way_count };

way way_of(const element_year& ey, const quality_params& p) {
  const field_check f = total_field_check(*ey.file, ey.file_units, ey.element);
  if (!f.tenths.empty() && std::abs(f.per_mille) * p.step_min >= 100 * p.field_share_min)
    return by_field;
  return f.storm_moved ? own_hxzf : own_dyi;
}

struct step_facts {
  bool found = false;
  way route = by_field;
  double ratio = 0;  // size over the median surprise
  local_noise noise;
  std::array<bool, 6> oracle{};  // within 3 hours, per oracle_names
};

void print_hardness(int32_t size, const std::vector<step_facts>& facts) {
  const double bins[] = {0, 2, 4, 8, 16, 1e300};
  std::printf("\nstep %d units: size over the median surprise a day each side\n", size);
  std::printf("  %-12s %8s %8s %8s %8s %8s\n", "", "n", "10 %", "median", "90 %", "<= p90");
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<double> r;
    int under = 0;
    for (const step_facts& f : facts) {
      if (kind == 1 && !f.found) continue;
      if (kind == 2 && f.found) continue;
      r.push_back(f.ratio);
      under += size <= f.noise.p90 ? 1 : 0;
    }
    std::printf("  %-12s %8zu %8.1f %8.1f %8.1f %7.1f%%\n",
                kind == 0   ? "all"
                : kind == 1 ? "found"
                            : "missed",
                r.size(), quantile(r, 0.1), quantile(r, 0.5), quantile(r, 0.9),
                r.empty() ? 0.0 : 100.0 * under / static_cast<double>(r.size()));
  }
  std::printf("  size/median   planted   found\n");
  for (size_t b = 0; b + 1 < std::size(bins); ++b) {
    int n = 0, found = 0;
    for (const step_facts& f : facts) {
      if (f.ratio < bins[b] || f.ratio >= bins[b + 1]) continue;
      ++n;
      found += f.found ? 1 : 0;
    }
    std::printf(
        "  %4.0f to %-4s %7d  %5.1f %%\n", bins[b],
        b + 2 == std::size(bins) ? "" : std::to_string(static_cast<int>(bins[b + 1])).c_str(), n,
        n ? 100.0 * found / n : 0.0);
  }
  const char* const ways[] = {"by F - |B|", "own D I Y", "own H X Z F"};
  for (int w = 0; w < way_count; ++w) {
    std::vector<double> r;
    int under = 0, found = 0;
    for (const step_facts& f : facts) {
      if (f.route != w) continue;
      r.push_back(f.ratio);
      under += size <= f.noise.p90 ? 1 : 0;
      found += f.found ? 1 : 0;
    }
    const double n = r.empty() ? 1.0 : static_cast<double>(r.size());
    std::printf("  %-12s %4zu steps, size/median %.1f (median), <= p90 %.1f %%, found %.1f %%\n",
                ways[w], r.size(), quantile(r, 0.5), 100.0 * under / n, 100.0 * found / n);
  }
  int le_median = 0, le_p90 = 0, le_raw_median = 0, le_raw_p90 = 0;
  for (const step_facts& f : facts) {
    le_median += size <= f.noise.median ? 1 : 0;
    le_p90 += size <= f.noise.p90 ? 1 : 0;
    le_raw_median += size <= f.noise.raw_median ? 1 : 0;
    le_raw_p90 += size <= f.noise.raw_p90 ? 1 : 0;
  }
  const auto n = static_cast<double>(facts.size());
  std::printf(
      "  size no larger than the surprise's median %.1f %%, its 90th percentile %.1f %%;\n"
      "  than the raw hour-to-hour change's median %.1f %%, its 90th percentile %.1f %%\n",
      100.0 * le_median / n, 100.0 * le_p90 / n, 100.0 * le_raw_median / n, 100.0 * le_raw_p90 / n);
}

// ------------------------------------------------------------ 3. oracles of the hour

const char* const oracle_names[] = {"least squares, summed surprises",
                                    "median 6 - 6, summed surprises",
                                    "least squares, same-hour devs",
                                    "median 6 - 6, same-hour devs",
                                    "largest surprise",
                                    "surprise nearest the size"};

// The median of the values of hour i's UT hour on days `from` to `to` (of
// one sign) away, those that are data; nullopt for none.
std::optional<int32_t> same_hour_median(const element_year& ey, const std::vector<int32_t>& u,
                                        int32_t i, int32_t from, int32_t to) {
  std::vector<int32_t> got;
  for (int32_t k = std::min(from, to); k <= std::max(from, to); ++k) {
    const int32_t j = i + day * k;
    if (j >= 0 && j < static_cast<int32_t>(u.size()) &&
        !was_missing(*ey.series, static_cast<size_t>(j)))
      got.push_back(u[static_cast<size_t>(j)]);
  }
  if (got.empty()) return std::nullopt;
  std::nth_element(got.begin(), got.begin() + (got.size() - 1) / 2, got.end());
  return got[(got.size() - 1) / 2];
}

// Of the splits of [a, b] of `level(i)`, the one (the first hour of the
// second part) whose two means take the most of the sum of squares.
template <typename F>
int32_t least_squares_split(int32_t a, int32_t b, F level) {
  int32_t pick = a;
  double best = -1;
  for (int32_t k = a + 1; k <= b; ++k) {
    double left = 0, right = 0;
    for (int32_t i = a; i < k; ++i) left += level(i);
    for (int32_t i = k; i <= b; ++i) right += level(i);
    const double nl = k - a, nr = b - k + 1;
    const double d = right / nr - left / nl;
    if (d * d * nl * nr / (nl + nr) > best) best = d * d * nl * nr / (nl + nr), pick = k;
  }
  return pick;
}

// Of the hours of [a, b], the one whose `level` has the largest change from
// the median of the 6 hours before it to that of the 6 from it.
template <typename F>
int32_t median_split(int32_t a, int32_t b, F level) {
  auto median6 = [&](int32_t from) {
    std::array<double, 6> v{};
    for (int32_t i = 0; i < 6; ++i) v[static_cast<size_t>(i)] = level(from + i);
    std::nth_element(v.begin(), v.begin() + 2, v.end());
    return v[2];
  };
  int32_t pick = a;
  double best = -1;
  for (int32_t k = a; k <= b; ++k) {
    const double jump = std::abs(median6(k) - median6(k - 6));
    if (jump > best) best = jump, pick = k;
  }
  return pick;
}

// The hour each oracle (oracle_names) picks for a step planted at `at` (of
// `signed_size`), from the hours within a day of it, on the planted values
// `u`. The series with the daily variation taken out is either the running
// sum of the surprises (a missing one counts 0) or each hour's deviation
// from the median of its UT hour over the 3 days before plus that over the
// 3 days after (a step of twice the size in a series whose noise is the
// day-to-day change of an hour, not its hour-to-hour one).
std::array<int32_t, 6> oracle_hours(const element_year& ey, const std::vector<int32_t>& u,
                                    int32_t at, int32_t signed_size, int32_t days) {
  const int32_t lo = at - day - 6, hi = at + day + 6;  // the series held: [lo, hi]
  std::vector<double> c, g;
  std::vector<int32_t> e;
  double sum = 0;
  for (int32_t i = lo; i <= hi; ++i) {
    e.push_back(surprise(*ey.series, u, i, days).value_or(0));
    c.push_back(sum += e.back());
    const std::optional<int32_t> before = same_hour_median(ey, u, i, -3, -1);
    const std::optional<int32_t> after = same_hour_median(ey, u, i, 1, 3);
    const bool ok = before && after && !was_missing(*ey.series, static_cast<size_t>(i));
    g.push_back(ok ? 2.0 * u[static_cast<size_t>(i)] - *before - *after : 0.0);
  }
  auto sums = [&](int32_t i) { return c[static_cast<size_t>(i - lo)]; };
  auto deviations = [&](int32_t i) { return g[static_cast<size_t>(i - lo)]; };
  const int32_t a = at - day, b = at + day;
  std::array<int32_t, 6> pick = {least_squares_split(a, b, sums),
                                 median_split(a, b, sums),
                                 least_squares_split(a, b, deviations),
                                 median_split(a, b, deviations),
                                 at,
                                 at};
  double largest = -1, fitted = -1e300;
  for (int32_t k = a; k <= b; ++k) {
    const double s = e[static_cast<size_t>(k - lo)];
    if (std::abs(s) > largest) largest = std::abs(s), pick[4] = k;
    const double fits = std::abs(s) - std::abs(s - signed_size);
    if (fits > fitted) fitted = fits, pick[5] = k;
  }
  return pick;
}

// The share of `facts` within 3 hours by `hit` (a rule, or a union of
// them), over all, found and missed steps and each way; and over all with
// the judge's own finds where F - |B| judges (the rule elsewhere).
template <typename Hit>
void print_oracle_row(const char* name, const std::vector<step_facts>& facts, Hit hit) {
  std::array<int, 4 + way_count> hits{}, n{};
  for (const step_facts& f : facts) {
    const bool h = hit(f);
    for (size_t k : {size_t{0}, f.found ? size_t{1} : size_t{2}, size_t{3} + f.route}) {
      ++n[k];
      hits[k] += h ? 1 : 0;
    }
    ++n[3 + way_count];
    hits[3 + way_count] += (f.route == by_field ? f.found : h) ? 1 : 0;
  }
  std::printf("  %-32s", name);
  for (size_t k = 0; k < n.size(); ++k)
    std::printf(k < 3 ? " %6.1f%%" : " %9.1f%%", n[k] ? 100.0 * hits[k] / n[k] : 0.0);
  std::printf("\n");
}

void print_oracles(int32_t size, const std::vector<step_facts>& facts) {
  std::printf("\nstep %d units: the hour picked within 3 hours of the true one\n", size);
  std::printf("  %-32s %7s %7s %7s %10s %10s %10s %10s\n", "", "all", "found", "missed",
              "by F - |B|", "own D I Y", "own H X Z", "F-|B| else");
  for (size_t o = 0; o < std::size(oracle_names); ++o)
    print_oracle_row(oracle_names[o], facts, [o](const step_facts& f) { return f.oracle[o]; });
  auto any = [](const step_facts& f) {
    return std::any_of(f.oracle.begin(), f.oracle.end(), [](bool h) { return h; });
  };
  print_oracle_row("any of the rules", facts, any);
  print_oracle_row("the judge", facts, [](const step_facts& f) { return f.found; });
  print_oracle_row("the judge or any rule", facts,
                   [&](const step_facts& f) { return f.found || any(f); });
  std::array<int, way_count> n{};
  for (const step_facts& f : facts) ++n[f.route];
  std::printf("  %-32s %23s %10d %10d %10d\n", "steps planted", "", n[0], n[1], n[2]);
}

std::vector<step_facts> facts_of(const std::vector<planted_step>& steps,
                                 const std::vector<bool>& found, const quality_params& p) {
  std::vector<step_facts> facts;
  for (size_t k = 0; k < steps.size(); ++k) {
    const planted_step& st = steps[k];
    step_facts f;
    f.found = found[k];
    f.route = way_of(*st.ey, p);
    f.noise = noise_at(*st.ey, st.fault.at, p.step_surprise_days);
    f.ratio = st.fault.size / std::max(0.5, f.noise.median);
    const std::array<int32_t, 6> hours =
        oracle_hours(*st.ey, with_fault(*st.ey, st.fault), st.fault.at, st.fault.signed_size,
                     p.step_surprise_days);
    for (size_t o = 0; o < hours.size(); ++o) f.oracle[o] = std::abs(hours[o] - st.fault.at) <= 3;
    facts.push_back(f);
  }
  return facts;
}

}  // namespace

int main(int argc, char** argv) {
  const command_line line =
      read_command_line(program, with_quality_options(own_options), argc, argv);
  if (line.operands.size() != 1) usage_error(program, "expected WDC_FOLDER");
  const uint64_t seed = count_of(line, seed_option, 29);
  const int trials = static_cast<int>(count_of(line, trials_option, 200));
  const bool list = line.given(list_option);
  const quality_params base = given_quality_params(program, line, first_quality);
  std::vector<int32_t> scales;
  for (const std::string& s :
       split(line.given(scales_option) ? line.value(scales_option) : default_scales)) {
    const auto percent = static_cast<int32_t>(count_in(s, "--scales"));
    if (percent < 1 || percent > 1000) usage_error(program, "--scales takes 1 to 1000 per cent");
    scales.push_back(percent);
  }
  const std::vector<const quality_option*> rows =
      loosened_rows(line.given(loosen_option) ? line.value(loosen_option) : default_loosened);

  real_years years;
  read_real_years(line.operands[0], base, years);
  const std::array<std::vector<planted_step>, 3> steps =
      planted_steps(years.elements, seed, trials);
  std::printf("seed %llu, %d steps per size, %zu station-years, %zu element-years\n",
              static_cast<unsigned long long>(seed), trials, years.files.size(),
              years.elements.size());

  const judgement at_base = judge_all(years.elements, steps, base);
  std::printf("\n1. the step thresholds loosened together, each to the scale's share of it:\n");
  for (int32_t percent : {100, scales.back()})
    std::printf("   at %d %%: %s\n", percent,
                setting_text(loosened(base, rows, percent), rows).c_str());
  std::printf(
      "\n                 within 3 hours           within a day\n"
      " scale    10 nT    20 nT    50 nT    10 nT    20 nT     found on the untouched years\n");
  for (int32_t percent : scales) {
    const quality_params p = loosened(base, rows, percent);
    print_frontier_row(percent, same(p, base) ? at_base : judge_all(years.elements, steps, p),
                       list);
  }

  std::printf("\n2. the steps against the local noise (the thresholds as given)\n");
  std::array<std::vector<step_facts>, 2> facts;
  for (size_t s = 0; s < 2; ++s) {
    facts[s] = facts_of(steps[s], at_base.found[s], base);
    print_hardness(judged_sizes[s], facts[s]);
  }
  std::printf("\n3. oracles of the hour, from a day each side of the true hour\n");
  for (size_t s = 0; s < 2; ++s) print_oracles(judged_sizes[s], facts[s]);
  return 0;
}
