// The planting of the data judge's benchmarks (bench/quality.cpp and
// bench/quality_bound.cpp): the twelve real WDC years read once, and faults
// planted into a copy of one element's hourly values at places drawn with a
// fixed seed, so that both benchmarks plant the same faults at a seed.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/month_stats.h"
#include "analysis/quality.h"
#include "input/year_file.h"

namespace tovira::bench {

// splitmix64: the same draws on every machine and library.
struct draws {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int32_t in(int32_t lo, int32_t hi) {  // lo to hi, both included
    return lo + static_cast<int32_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
};

struct element_year {
  std::string name;
  size_t element;
  int32_t year;
  const hourly_series* series;
  std::vector<int32_t> units;
  std::vector<uint8_t> elsewhere;  // restless hours of the file's other elements
  const year_series* file;
  std::array<std::vector<int32_t>, element_count> file_units;  // every element's
};

inline bool all_data(const hourly_series& s, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    if (was_missing(s, static_cast<size_t>(i))) return false;
  }
  return true;
}

// The years of a folder and their element-years of at least 60 days of
// data. `elements` points into `files`, which must not move afterwards.
struct real_years {
  std::vector<std::string> names;
  std::vector<year_file> files;
  std::vector<element_year> elements;
};

inline void read_real_years(const std::string& folder, const quality_params& p, real_years& out) {
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".wdc") out.names.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.names.begin(), out.names.end());
  std::vector<std::string> read;
  out.files.reserve(out.names.size());
  for (const std::string& n : out.names) {
    year_file_turn turn = read_year_file(folder + "/" + n, n);
    if (turn.refusal) continue;
    out.files.push_back(std::move(turn.file));
    read.push_back(n);
  }
  out.names = read;
  for (size_t f = 0; f < out.files.size(); ++f) {
    std::array<std::vector<uint8_t>, element_count> restless;
    std::array<std::vector<int32_t>, element_count> units;
    for (size_t e = 0; e < element_count; ++e) {
      const hourly_series& s = out.files[f].series[e];
      if (s.values.empty() || !holds_data(s)) continue;
      units[e] = unit_values(s, e);
      restless[e] = restless_hours(s, units[e], p);
    }
    for (size_t e = 0; e < element_count; ++e) {
      const hourly_series& s = out.files[f].series[e];
      if (s.values.size() < 60 * 24 || !holds_data(s)) continue;
      out.elements.push_back({out.names[f], e, out.files[f].id.file_year, &s, unit_values(s, e),
                              restless_elsewhere(restless, e), &out.files[f].series, units});
    }
  }
}

// One planted fault: its place, its signed size (steps, spikes) or length
// (stuck), and for a step the hour it ends before (the series' length when
// it holds to the year's end).
struct planted_fault {
  fault_kind kind = fault_kind::step;
  int32_t at = 0;
  int32_t size = 0;
  int32_t signed_size = 0;
  int32_t end = 0;
};

// Draws a fault of `kind` and `size` (steps, spikes) or length (stuck) for
// `ey`: steps from a place at least ten days from either end, up or down,
// to the year's end or for 10 to 60 days; spikes up or down; stuck runs of
// the first hour's value. Places avoid filled hours.
inline planted_fault draw_fault(const element_year& ey, fault_kind kind, int32_t size, draws& r) {
  const int32_t n = static_cast<int32_t>(ey.units.size());
  planted_fault f{kind, 0, size, size, 0};
  for (;;) {
    if (kind == fault_kind::step) {
      f.at = r.in(10 * 24, n - 10 * 24 - 1);
      if (all_data(*ey.series, f.at - 1, f.at + 1)) break;
    } else if (kind == fault_kind::spike) {
      f.at = r.in(1, n - 2);
      if (all_data(*ey.series, f.at - 1, f.at + 2)) break;
    } else {
      f.at = r.in(1, n - size - 1);
      if (all_data(*ey.series, f.at, f.at + size)) break;
    }
  }
  if (kind == fault_kind::step) {
    const int32_t sign = r.in(0, 1) ? 1 : -1;
    f.end = r.in(0, 1) ? n : std::min(n, f.at + 24 * r.in(10, 60));
    f.signed_size = sign * size;
  } else if (kind == fault_kind::spike) {
    f.signed_size = (r.in(0, 1) ? 1 : -1) * size;
  }
  return f;
}

// The element's values with the fault in them.
inline std::vector<int32_t> with_fault(const element_year& ey, const planted_fault& f) {
  std::vector<int32_t> u = ey.units;
  if (f.kind == fault_kind::step) {
    for (int32_t i = f.at; i < f.end; ++i) u[static_cast<size_t>(i)] += f.signed_size;
  } else if (f.kind == fault_kind::spike) {
    u[static_cast<size_t>(f.at)] += f.signed_size;
  } else {
    for (int32_t i = f.at; i < f.at + f.size; ++i)
      u[static_cast<size_t>(i)] = u[static_cast<size_t>(f.at)];
  }
  return u;
}

// What the judge finds in `u`, the element's values (planted or not), with
// F - |B| taken over the file's other elements as they are.
inline std::vector<quality_fault> judge(const element_year& ey, const std::vector<int32_t>& u,
                                        const quality_params& p) {
  std::array<std::vector<int32_t>, element_count> planted = ey.file_units;
  planted[ey.element] = u;
  const field_check field = total_field_check(*ey.file, planted, ey.element);
  return find_faults(*ey.series, u, p, ey.elsewhere, &field);
}

// A finding of the fault's kind within `reach` hours of its place (3 for
// the benchmark's recall).
inline bool found_near(const std::vector<quality_fault>& found, const planted_fault& f,
                       int32_t reach = 3) {
  return std::any_of(found.begin(), found.end(), [&](const quality_fault& q) {
    return q.kind == f.kind && std::abs(q.at - f.at) <= reach;
  });
}

}  // namespace tovira::bench
