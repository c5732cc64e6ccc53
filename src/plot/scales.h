// The scales of the pages: the colours of the deviation map, its clipping
// percentile, the axes' ticks, and how a figure is written beside an axis.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovira {

// The colours that are no bin of the scale.
// The missing grey is darker than the scale's pale middle and greyer than
// its sides, so that it stays apart from every bin also with a red-green
// deficiency; marks and bars keep 3:1 contrast on white.
inline constexpr const char* missing_colour = "#6b6b6b";
inline constexpr const char* q_colour = "#0072b2";
inline constexpr const char* d_colour = "#c0500a";
inline constexpr const char* bar_colour = "#4d4d4d";
inline constexpr const char* filled_bar_colour = "#a05a00";
inline constexpr const char* missing_bar_colour = "#6b6b6b";

// The lines of the magnetogram: the hourly values near black, and the filled
// hours and the daily mean over them in mid-light orange and blue, each at
// least 3:1 against the trace and against the white page around it.
inline constexpr const char* trace_colour = "#1a1a1a";
inline constexpr const char* filled_trace_colour = "#cc6a00";
inline constexpr const char* mean_colour = "#3a87c8";

// The marks of the faults the judge of the data finds: on the magnetogram a
// magenta at least 3:1 against the white page and the trace; on the map a
// ring of the trace's near black in a white halo, so that one of the two
// stands 3:1 against any colour of the scale the mark lies on.
inline constexpr const char* fault_colour = "#d6006e";
inline constexpr const char* fault_ink = "#1a1a1a";
inline constexpr const char* fault_halo = "#ffffff";

// The colour of bin `bin` (0 to colour_bins - 1) of the diverging scale,
// as "#rrggbb": bin 0 the most negative, colour_bins - 1 the most positive.
inline constexpr int colour_bins = 64;
std::string bin_colour(int bin);

// The style class of colour bin `bin`: "c" and its number.
std::string bin_class(int bin);

// The bin of `value` on a scale from -top to +top (top > 0): values at or
// beyond either end take the end's bin.
int colour_bin(float value, float top);

// The index's marks take the upper bins of the scale only, from the first
// with at least 3:1 contrast on white, so that the lightest mark stands out
// from the page: `value` (>= 0) on 0 to `top`, first_mark_bin to the last.
inline constexpr int first_mark_bin = 49;
int mark_bin(float value, float top);

// The value at the 99th percentile (nearest rank) of `values`; 0 for no
// values.
float percentile_99(const std::vector<float>& values);

// Axis ticks: multiples of a step of 1, 2 or 5 times a power of ten, about
// `count` of them over lo..hi, with the decimals their labels need.
struct ticks {
  double step = 1;
  int decimals = 0;
  std::vector<double> at;
};

ticks nice_ticks(double lo, double hi, int count);

// The report's writing of a figure (2 decimals, as in the daily report, or
// the given decimals), without its padding.
std::string report_figure(float value, int decimals = 2);

// A figure for reading (a tick label, a value in a text): `value` rounded to
// `decimals`, a negative one with the minus sign (U+2212) as the legends
// write it. Coordinates take append_decimal instead.
std::string number(double value, int decimals);

// The unit of element `element` (an index into components) in the reports.
std::string_view unit_of(size_t element);

// `value` with its sign ("+", U+2212 or none for 0), to `decimals`.
std::string signed_figure(double value, int decimals);

}  // namespace tovira
