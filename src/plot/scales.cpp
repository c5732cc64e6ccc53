#include "plot/scales.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "support/format.h"
#include "support/markup.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

// The control colours of a diverging scale, blue below zero, near white at
// zero and red above, symmetric in lightness about its middle: its two sides
// stay apart with every common colour vision deficiency, and the lightness
// gives the size of a deviation in grey too. The bins interpolate between
// them.
constexpr int control_rgb[][3] = {{5, 48, 97},     {33, 102, 172},  {67, 147, 195},
                                  {146, 197, 222}, {209, 229, 240}, {247, 247, 247},
                                  {253, 219, 199}, {244, 165, 130}, {214, 96, 77},
                                  {178, 24, 43},   {103, 0, 31}};
constexpr int control_count = sizeof control_rgb / sizeof control_rgb[0];

// Orders as the floats do, as unsigned keys.
uint32_t float_key(float f) {
  uint32_t u = std::bit_cast<uint32_t>(f);
  return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
}

}  // namespace

std::string bin_colour(int bin) {
  bin = std::clamp(bin, 0, colour_bins - 1);
  // The middle of the bin, on the table's piecewise linear scale.
  double t = (bin + 0.5) / colour_bins * (control_count - 1);
  int i = std::min(static_cast<int>(t), control_count - 2);
  double f = t - i;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "#";
  for (int c = 0; c < 3; ++c) {
    double v = control_rgb[i][c] + (control_rgb[i + 1][c] - control_rgb[i][c]) * f;
    int n = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    out += hex[n >> 4];
    out += hex[n & 15];
  }
  return out;
}

std::string bin_class(int bin) {
  std::string name = "c";
  name += std::to_string(bin);
  return name;
}

int colour_bin(float value, float top) {
  if (!(value < top)) return colour_bins - 1;
  if (!(value > -top)) return 0;
  double at = (static_cast<double>(value) / static_cast<double>(top) + 1) / 2 * colour_bins;
  return std::clamp(static_cast<int>(std::floor(at)), 0, colour_bins - 1);
}

int mark_bin(float value, float top) {
  constexpr int span = colour_bins - first_mark_bin;
  if (!(value < top)) return colour_bins - 1;
  if (!(value > 0)) return first_mark_bin;
  int bin = static_cast<int>(static_cast<double>(value) / static_cast<double>(top) * span);
  return std::clamp(first_mark_bin + bin, first_mark_bin, colour_bins - 1);
}

float percentile_99(const std::vector<float>& values) {
  if (values.empty()) return 0;
  // Nearest rank: the smallest value with at least 99 % of the values at or
  // below it.
  size_t rank = (values.size() * 99 + 99) / 100;
  size_t at = rank == 0 ? 0 : rank - 1;
  // A radix select over keys that order as the floats do: three counting
  // passes of 11, 11 and 10 bits, each over the values that share the bits
  // found so far. It runs for every element of every page, some three times
  // faster than nth_element.
  std::vector<uint32_t> keys(values.size());
  for (size_t i = 0; i < values.size(); ++i) keys[i] = float_key(values[i]);
  uint32_t found = 0;
  constexpr int shifts[] = {21, 10, 0};
  constexpr int widths[] = {11, 11, 10};
  std::array<uint32_t, 2048> counts;
  for (int pass = 0; pass < 3; ++pass) {
    int shift = shifts[pass];
    uint32_t mask = (1u << widths[pass]) - 1;
    counts.fill(0);
    for (uint32_t k : keys) ++counts[(k >> shift) & mask];
    uint32_t bucket = 0;
    while (at >= counts[bucket]) at -= counts[bucket++];
    found |= bucket << shift;
    if (pass == 2) break;
    // Keep the keys of that bucket only.
    size_t kept = 0;
    for (uint32_t k : keys) {
      if (((k >> shift) & mask) == bucket) keys[kept++] = k;
    }
    keys.resize(kept);
  }
  uint32_t u = (found & 0x80000000u) != 0 ? found & 0x7FFFFFFFu : ~found;
  return std::bit_cast<float>(u);
}

ticks nice_ticks(double lo, double hi, int count) {
  ticks t;
  double raw = (hi - lo) / count;
  if (!(raw > 0)) raw = 1;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  double factor = norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10;
  t.step = factor * magnitude;
  t.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(t.step) + 1e-9)));
  double first = std::ceil(lo / t.step - 1e-9);
  for (double k = first; k * t.step <= hi + t.step * 1e-9; k += 1) t.at.push_back(k * t.step);
  return t;
}

std::string report_figure(float value, int decimals) {
  char text[max_field_chars];
  char* end = put_fixed(text, value, 0, decimals);
  return std::string(text, end);
}

std::string number(double value, int decimals) {
  std::string out;
  append_decimal(out, value, decimals);
  if (!out.empty() && out[0] == '-') out.replace(0, 1, "\u2212");
  return out;
}

std::string_view unit_of(size_t element) {
  return is_angle(element) ? "degrees" : "nT";
}

std::string signed_figure(double value, int decimals) {
  std::string out = value > 0 ? "+" : value < 0 ? "\u2212" : "";
  append_decimal(out, std::fabs(value), decimals);
  return out;
}

}  // namespace tovira
