// The benchmark of the data judge (analysis/quality): faults planted at random
// places of real WDC years, one at a time, and whether find_faults finds each
// within 3 hours of its place; then the findings on the untouched years,
// every one of which counts as false.
//
//   bench_quality [--seed N] [--trials N] [--list] [THRESHOLD OPTIONS] WDC_FOLDER
//
// The thresholds are the judge's options of tovira-check and tovira-plot
// (bench_quality --help lists them). Sizes are in the file's units, so one
// number serves every element: 10 is 10 nT, or 1' (ten tenths of a minute)
// for D and I.
#include "analysis/quality.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "analysis/month_stats.h"
#include "analysis/quality_options.h"
#include "input/year_file.h"
#include "quality_plant.h"
#include "support/options.h"

using namespace tovira;
using namespace tovira::bench;

namespace {

const char* kind_name(fault_kind k) {
  return k == fault_kind::step ? "step" : k == fault_kind::spike ? "spike" : "stuck";
}

struct tally {
  int found = 0, planted = 0;
};

// One planted fault of `kind` and `size` (steps, spikes) or length (stuck).
bool plant_and_find(const element_year& ey, fault_kind kind, int32_t size, draws& r,
                    const quality_params& p) {
  const planted_fault fault = draw_fault(ey, kind, size, r);
  const std::vector<quality_fault> found = judge(ey, with_fault(ey, fault), p);
  if (found_near(found, fault)) return true;
  if (std::getenv("BENCH_MISSES")) {
    std::printf("  missed %s %d at %d in %s %s (%zu %d %d %d):", kind_name(kind), size, fault.at,
                ey.name.c_str(), std::string(components[ey.element]).c_str(), ey.element, fault.at,
                fault.signed_size, fault.end);
    for (const quality_fault& f : found) {
      if (f.kind == kind && std::abs(f.at - fault.at) <= 24 * 12)
        std::printf(" %d(%+d)", f.at - fault.at, f.size);
    }
    std::printf("\n");
  }
  return false;
}

void report(const char* what, const tally& t) {
  std::printf("%-28s %4d / %4d  %5.1f %%\n", what, t.found, t.planted,
              t.planted ? 100.0 * t.found / t.planted : 0.0);
}

const std::string usage =
    quality_synopsis("usage: bench_quality [--seed N] [--trials N] [--list]", "WDC_FOLDER") + "\n" +
    quality_usage();
const program_text program = {"bench_quality", "", usage};

enum { seed_option, trials_option, list_option, first_quality_option };
constexpr std::array<option, 3> own_options = {{
    {"seed", 0, "N", false},
    {"trials", 0, "N", false},
    {"list", 0, "", false},
}};

// A count of the command line, or its usage error.
uint64_t count_of(const command_line& line, size_t k, uint64_t fallback) {
  if (!line.given(k)) return fallback;
  const std::string& text = line.value(k);
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (text[0] < '0' || text[0] > '9' || *end != '\0' || n > 1000000000ull)
    usage_error(program, "--" + std::string(own_options[k].long_name) + " takes a count, not '" +
                             text + "'");
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const command_line line =
      read_command_line(program, with_quality_options(own_options), argc, argv);
  if (line.operands.size() != 1) usage_error(program, "expected WDC_FOLDER");
  const std::string folder = line.operands[0];
  const uint64_t seed = count_of(line, seed_option, 29);
  const int trials = static_cast<int>(count_of(line, trials_option, 200));
  const bool list = line.given(list_option);
  const quality_params p = given_quality_params(program, line, first_quality_option);

  real_years years;
  read_real_years(folder, p, years);
  const std::vector<element_year>& elements = years.elements;

  // The untouched years.
  int false_by_kind[3] = {0, 0, 0};
  for (const element_year& ey : elements) {
    for (const quality_fault& f : judge(ey, ey.units, p)) {
      ++false_by_kind[static_cast<int>(f.kind)];
      if (list) {
        std::printf("  %s %s: %s\n", ey.name.c_str(), std::string(components[ey.element]).c_str(),
                    fault_text(f, *ey.series, ey.element, ey.year).c_str());
      }
    }
  }
  const double station_years = static_cast<double>(years.files.size());
  std::printf("seed %llu, %d trials per row, %zu station-years, %zu element-years\n\n",
              static_cast<unsigned long long>(seed), trials, years.files.size(), elements.size());
  std::printf("%-28s %s\n", "planted", "found within 3 hours");

  draws r{seed};
  auto pick = [&]() -> const element_year& {
    return elements[static_cast<size_t>(r.in(0, static_cast<int32_t>(elements.size()) - 1))];
  };
  // BENCH_STEPS=1: the steps' rows only, a quicker run while tuning them.
  const bool steps_only = std::getenv("BENCH_STEPS") != nullptr;
  for (int32_t size : {5, 10, 20, 50}) {
    tally t;
    for (int k = 0; k < trials; ++k, ++t.planted)
      t.found += plant_and_find(pick(), fault_kind::step, size, r, p);
    report(("step " + std::to_string(size) + " nT / " + std::to_string(size / 10) + "." +
            std::to_string(size % 10) + "'")
               .c_str(),
           t);
  }
  const int32_t spike_bins[][2] = {{20, 49}, {50, 99}, {100, 199}, {200, 500}};
  for (const auto& bin : spike_bins) {
    if (steps_only) break;
    tally t;
    for (int k = 0; k < trials; ++k, ++t.planted)
      t.found += plant_and_find(pick(), fault_kind::spike, r.in(bin[0], bin[1]), r, p);
    report(("spike " + std::to_string(bin[0]) + "-" + std::to_string(bin[1])).c_str(), t);
  }
  const int32_t stuck_bins[][2] = {{6, 11}, {12, 23}, {24, 48}};
  for (const auto& bin : stuck_bins) {
    if (steps_only) break;
    tally t;
    for (int k = 0; k < trials; ++k, ++t.planted)
      t.found += plant_and_find(pick(), fault_kind::stuck, r.in(bin[0], bin[1]), r, p);
    report(("stuck " + std::to_string(bin[0]) + "-" + std::to_string(bin[1]) + " h").c_str(), t);
  }
  std::printf(
      "\nfindings on the untouched years: %d steps, %d spikes, %d stuck runs: %.2f per "
      "station-year\n",
      false_by_kind[0], false_by_kind[1], false_by_kind[2],
      (false_by_kind[0] + false_by_kind[1] + false_by_kind[2]) / station_years);
  (void)kind_name;
  return 0;
}
