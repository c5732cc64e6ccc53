// What the figures of a page share: the common geometry (in CSS pixels), the
// <svg> root every figure opens with, and its labels, lines and swatches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/markup.h"

namespace tovira {

// A cell of the map is one hour of one day; the figures share its left edge
// and their width, so that their months line up. The margin left of it holds
// the map's colour bar beside its hour axis, so that on a phone, where a
// figure scrolls in its box, both are on screen at once.
inline constexpr int cell_w = 3, cell_h = 6;
inline constexpr int plot_left = 116;
inline constexpr int figure_w = 1300;

// x of the left edge of day `day` (from 0) of the year.
constexpr int day_x(int32_t day) {
  return plot_left + cell_w * day;
}

// Opens a figure's <svg> root, figure_w wide and `height` high, with `id`,
// and gives it `title` as its <title> and `desc` as its <desc>, which screen
// readers read.
void start_figure(markup& m, const std::string& id, int height, std::string_view title,
                  std::string_view desc);

// A text at (x, y), with an optional style class and text-anchor.
void label(markup& m, double x, double y, std::string_view content,
           std::optional<std::string_view> cls = {}, std::optional<std::string_view> anchor = {});

// A text turned to read upwards, centred on (x, y): an axis's name.
void vertical_label(markup& m, int x, int y, std::string_view content);

void line(markup& m, int x1, int y1, int x2, int y2, const char* cls);

// A legend's 12 x 10 swatch whose baseline is `y`.
void swatch(markup& m, int x, int y, const char* cls);

// The room a legend entry takes in a row: its 12-pixel key, the text 16
// pixels right of the key's left edge (an upper bound of its width in
// 11-pixel sans-serif) and the gap to the next entry.
int legend_entry_width(std::string_view text);

// Writes `n` (0 to 9999) in decimal at `out`; returns the end.
char* put_small(char* out, int32_t n);

}  // namespace tovira
