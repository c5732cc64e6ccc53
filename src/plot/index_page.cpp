#include "plot/index_page.h"

#include <algorithm>
#include <array>

#include "plot/page_frame.h"
#include "plot/scales.h"
#include "support/markup.h"

namespace tovira {

namespace {

// One row of letters and twelve cells per element: each month's SUM OF
// DELTA coloured from 0 to the element's largest month, grey when missing.
void draw_preview(markup& m, const page_summary& p) {
  int rows = static_cast<int>(p.elements.size());
  int w = 14 + 12 * 9, h = std::max(1, rows) * 8;
  start(m, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"width", w},
         {"height", h},
         {"viewBox", "0 0 " + std::to_string(w) + " " + std::to_string(h)}});
  std::array<std::string, colour_bins + 1> runs;
  for (int r = 0; r < rows; ++r) {
    const std::array<float, 12>& sums = p.month_sum[static_cast<size_t>(r)];
    const std::array<bool, 12>& absent = p.month_sum_missing[static_cast<size_t>(r)];
    float most = 0;
    for (size_t k = 0; k < 12; ++k) {
      if (!absent[k]) most = std::max(most, sums[k]);
    }
    for (size_t k = 0; k < 12; ++k) {
      int code = absent[k] ? colour_bins : colour_bin(sums[k], most > 0 ? most : 1.0f);
      std::string& run = runs[static_cast<size_t>(code)];
      run += 'M';
      append_integer(run, static_cast<int64_t>(k));
      run += ' ';
      append_integer(run, r);
      run += "h1";
    }
    element(m, "text",
            {{"x", 0}, {"y", r * 8 + 7}, {"style", "font-size:8px;font-family:monospace"}},
            std::string(1, p.elements[static_cast<size_t>(r)]));
  }
  start(m, "g", {{"class", "pv"}, {"transform", "translate(14 4) scale(9 8)"}});
  for (int code = 0; code <= colour_bins; ++code) {
    const std::string& run = runs[static_cast<size_t>(code)];
    if (run.empty()) continue;
    leaf(m, "path", {{"class", code == colour_bins ? "cm" : bin_class(code)}, {"d", run}});
  }
  end(m);
  end(m);
}

void draw_row(markup& m, const page_summary& p) {
  start(m, "tr");
  start(m, "td");
  element(m, "a", {{"href", url_path(p.page_name)}}, p.page_name);
  end(m);
  element(m, "td", {}, p.station_code);
  element(m, "td", {}, std::to_string(p.file_year));
  element(m, "td", {}, p.file_name);
  element(m, "td", {}, p.elements);
  start(m, "td");
  draw_preview(m, p);
  end(m);
  end(m);
}

}  // namespace

std::string draw_index_page(const std::vector<page_summary>& pages, std::string_view version) {
  markup m;
  start_page(m, "tovira-plot: " + std::to_string(pages.size()) + " pages");
  element(m, "h1", {}, "Pages of this run");
  element(m, "p", {},
          "One page per WDC file. The preview shows each element's SUM OF DELTA per month, "
          "January to December, coloured from 0 to the element's largest month; grey is the "
          "missing marker.");
  if (pages.empty()) {
    element(m, "p", {}, "No page was written.");
  } else {
    start(m, "table", {{"class", "index"}});
    start(m, "thead");
    start(m, "tr");
    for (const char* h : {"page", "station", "year", "file", "elements", "monthly sums"}) {
      element(m, "th", {}, h);
    }
    end(m);
    end(m);
    start(m, "tbody");
    for (const page_summary& p : pages) draw_row(m, p);
    end(m);
    end(m);
  }
  page_foot(m, version);
  return finish(m);
}

}  // namespace tovira
