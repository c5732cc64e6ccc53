/*
 * Writes the shared pieces of a figure as SVG elements into the caller's markup writer, and offers
 * two text helpers for layout and number writing. start_figure leaves its root open, so it must
 * come first and the caller closes it with end after the last piece; the other drawing helpers
 * write complete elements. No state is kept here between calls.
 */
#include "plot/figure.h"

#include <algorithm>

#include "support/diagnostic.h"

namespace tovira {

void start_figure(markup& m, const std::string& id, int height, std::string_view title,
                  std::string_view desc) {
  start(m, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"class", "figure"},
         {"id", id},
         {"width", figure_w},
         {"height", height},
         {"viewBox", "0 0 " + std::to_string(figure_w) + " " + std::to_string(height)},
         {"role", "img"}});
  element(m, "title", {}, title);
  element(m, "desc", {}, desc);
}

void label(markup& m, double x, double y, std::string_view content,
           std::optional<std::string_view> cls, std::optional<std::string_view> anchor) {
  element(m, "text",
          {{"x", decimal{x, 1}}, {"y", decimal{y, 1}}, {"class", cls}, {"text-anchor", anchor}},
          content);
}

void vertical_label(markup& m, int x, int y, std::string_view content) {
  std::string transform =
      "translate(" + std::to_string(x) + " " + std::to_string(y) + ") rotate(-90)";
  element(m, "text", {{"transform", transform}, {"text-anchor", "middle"}, {"class", "axis"}},
          content);
}

void line(markup& m, int x1, int y1, int x2, int y2, const char* cls) {
  leaf(m, "line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"class", cls}});
}

void swatch(markup& m, int x, int y, const char* cls) {
  // The block runs from 9 pixels above the baseline to 1 below it: for y = 100, from 91 to 101.
  leaf(m, "rect", {{"x", x}, {"y", y - 9}, {"width", 12}, {"height", 10}, {"class", cls}});
}

int legend_entry_width(std::string_view text) {
  size_t chars = 0;
  // Counts characters, not bytes; the step of at least one byte keeps the loop moving if
  // utf8_length returns 0. Four characters give 16 + 24 + 24 = 64 pixels.
  for (size_t i = 0; i < text.size();
       i += std::max<size_t>(1, utf8_length(reinterpret_cast<const unsigned char*>(text.data() + i),
                                            text.size() - i))) {
    ++chars;
  }
  return 16 + 6 * static_cast<int>(chars) + 24;
}

// Writes no terminator, so the caller must use the returned end; `out` needs room for up to four
// bytes.
char* put_small(char* out, int32_t n) {
  if (n >= 1000) *out++ = static_cast<char>('0' + n / 1000);
  if (n >= 100) *out++ = static_cast<char>('0' + n / 100 % 10);
  if (n >= 10) *out++ = static_cast<char>('0' + n / 10 % 10);
  *out++ = static_cast<char>('0' + n % 10);
  return out;
}

}  // namespace tovira
