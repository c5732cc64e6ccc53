// Micro-benchmarks of tovira's hot paths, on one generated observatory-year:
// field decoding, the monthly statistics of one element-year, and the
// formatting of one daily report line.
//
//   tovira_micro WDC_FILE QDD_FILE [--benchmark_... flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/deviations.h"
#include "analysis/month_stats.h"
#include "analysis/reports.h"
#include "input/files.h"
#include "input/qdd.h"
#include "input/wdc.h"
#include "support/calendar.h"
#include "support/format.h"
#include "support/numbers.h"

namespace {

using namespace tovira;

struct year_data {
  text_lines text;
  wdc_identity id;
  year_series series;
  year_qd_days qd{};
  std::vector<std::string_view> intensity_fields, angle_fields;
};

year_data data;

void load(const char* wdc_file, const char* qdd_file) {
  data.text = read(wdc_file);
  data.id = check_wdc(data.text.lines, wdc_file);
  data.series = decode_wdc(data.text.lines, wdc_file, data.id.file_year);
  data.qd = qdd_year_days(parse_qdd(read_qdd(qdd_file)), data.id.file_year);
  for (size_t i = 0; i + 1 < data.text.lines.size(); ++i) {
    std::string_view record = data.text.lines[i];
    bool angle = record[7] == 'D' || record[7] == 'I';
    for (size_t h = 0; h < 24; ++h) {
      (angle ? data.angle_fields : data.intensity_fields).push_back(record.substr(20 + 4 * h, 4));
    }
  }
}

// One hourly field of an intensity record, through str2int.
void BM_str2int_field(benchmark::State& state) {
  const std::vector<std::string_view>& fields = data.intensity_fields;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(str2int(fields[i]));
    i = i + 1 == fields.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_str2int_field);

// One hourly field of a D or I record, through str2flo.
void BM_str2flo_field(benchmark::State& state) {
  const std::vector<std::string_view>& fields = data.angle_fields;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(str2flo(fields[i]));
    i = i + 1 == fields.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_str2flo_field);

// All records of the file into the seven gap-filled series.
void BM_decode_wdc_file(benchmark::State& state) {
  for (auto _ : state) {
    year_series s = decode_wdc(data.text.lines, "bench.wdc", data.id.file_year);
    benchmark::DoNotOptimize(s[0].values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.text.lines.size() - 1));
}
BENCHMARK(BM_decode_wdc_file)->Unit(benchmark::kMicrosecond);

// The twelve months of X, with the day index built once as analyse_year does.
void BM_month_stats_element_year(benchmark::State& state) {
  const hourly_series& x = data.series[0];
  for (auto _ : state) {
    day_starts index = index_days(x.days);
    for (int32_t m = 1; m <= 12; ++m) {
      month_stats s = compute_month_stats(x, index, data.id.file_year, m, data.qd[m - 1]);
      benchmark::DoNotOptimize(s.a_avg);
    }
  }
}
BENCHMARK(BM_month_stats_element_year)->Unit(benchmark::kMicrosecond);

// The deviations of the twelve months of X.
void BM_daily_deviations_element_year(benchmark::State& state) {
  const hourly_series& x = data.series[0];
  day_starts index = index_days(x.days);
  std::vector<month_stats> stats;
  for (int32_t m = 1; m <= 12; ++m) {
    stats.push_back(compute_month_stats(x, index, data.id.file_year, m, data.qd[m - 1]));
  }
  month_deviations dev;
  for (auto _ : state) {
    for (const month_stats& s : stats) {
      daily_deviations(x.values, s, dev);
      benchmark::DoNotOptimize(dev.sum_of_delta);
    }
  }
}
BENCHMARK(BM_daily_deviations_element_year)->Unit(benchmark::kMicrosecond);

// One daily report line as the report writer lays it out: year, month, day,
// element, 24 deviations, "D:" and the day sum; real deviations of X, a day
// after another.
void BM_format_daily_line(benchmark::State& state) {
  const hourly_series& x = data.series[0];
  std::vector<month_deviations> months(12);
  day_starts index = index_days(x.days);
  for (int32_t m = 1; m <= 12; ++m) {
    month_stats s = compute_month_stats(x, index, data.id.file_year, m, data.qd[m - 1]);
    daily_deviations(x.values, s, months[m - 1]);
  }
  tovira::report_line line;
  int32_t m = 0, d = 0;
  for (auto _ : state) {
    const day_row& row = months[m].row[d];
    char* p = tovira::put_day_line(line, data.id.file_year, m + 1, d + 1, "X", row);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    if (++d == months[m].days) {
      d = 0;
      m = (m + 1) % 12;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_format_daily_line);

// One averages field of a D or I month line (4 decimals).
void BM_put_fixed_4(benchmark::State& state) {
  const std::vector<float>& v = data.series[5].values;
  char field[max_field_chars];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(put_fixed(field, v[i], 14, 4));
    benchmark::ClobberMemory();
    i = i + 1 == v.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_put_fixed_4);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tovira_micro WDC_FILE QDD_FILE [--benchmark_... flags]\n", stderr);
    return 2;
  }
  load(argv[1], argv[2]);
  argv[2] = argv[0];
  argc -= 2;
  argv += 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
