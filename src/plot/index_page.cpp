#include "plot/index_page.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "plot/page_frame.h"
#include "plot/scales.h"
#include "support/markup.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

constexpr int mark_w = 6, mark_pitch = 7, mark_h = 12;

// Per element letter, the top of its shared scale: the largest level of any
// file of the run.
using letter_tops = std::array<float, element_count>;

letter_tops shared_tops(const std::vector<page_summary>& pages) {
  letter_tops tops{};
  for (const page_summary& p : pages) {
    for (size_t k = 0; k < p.elements.size(); ++k) {
      int e = element_index(p.elements[k]);
      if (e < 0 || p.level_missing[k] || p.no_data[k]) continue;
      float& top = tops[static_cast<size_t>(e)];
      top = std::max(top, p.level[k]);
    }
  }
  return tops;
}

// One mark per element: its level from white to dark red on its letter's
// scale; grey and crossed out when the element holds no data, grey when no
// month gives a level.
void draw_marks(markup& m, const page_summary& p, const letter_tops& tops) {
  int w = std::max<int>(1, static_cast<int>(p.elements.size())) * mark_pitch;
  start(m, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"width", w},
         {"height", mark_h},
         {"viewBox", "0 0 " + std::to_string(w) + " " + std::to_string(mark_h)},
         {"aria-hidden", "true"}});
  for (size_t k = 0; k < p.elements.size(); ++k) {
    int x = static_cast<int>(k) * mark_pitch;
    int e = element_index(p.elements[k]);
    float top = e < 0 ? 0 : tops[static_cast<size_t>(e)];
    bool grey = p.no_data[k] || p.level_missing[k];
    std::string cls = grey ? "cm" : bin_class(sequential_bin(p.level[k], top > 0 ? top : 1.0f));
    leaf(m, "rect",
         {{"x", x}, {"y", 0}, {"width", mark_w}, {"height", mark_h}, {"class", cls + " mark"}});
    if (p.no_data[k]) {
      std::string cross = "M";
      append_integer(cross, x);
      cross += " 0l6 12m0 -12l-6 12";
      leaf(m, "path", {{"d", cross}, {"class", "cross"}});
    }
  }
  end(m);
}

// What a cell says in words, for its link's title and for screen readers.
std::string cell_words(const page_summary& p) {
  std::string words = p.station_code + " " + std::to_string(p.file_year) + " (" + p.file_name +
                      "): elements " + (p.elements.empty() ? "none" : p.elements);
  for (size_t k = 0; k < p.elements.size(); ++k) {
    if (!p.no_data[k]) continue;
    words += "; ";
    words += p.elements[k];
    words += " without data";
  }
  words += "; " + std::to_string(p.incomplete_months) + " incomplete months; " +
           std::to_string(p.filled_qd_days) + " Q/D days with filled hours";
  return words;
}

void draw_cell(markup& m, const page_summary& p, const letter_tops& tops) {
  start(m, "td");
  std::string words = cell_words(p);
  start(m, "a", {{"href", url_path(p.page_name)}, {"title", words}, {"aria-label", words}});
  draw_marks(m, p, tops);
  if (std::count(p.no_data.begin(), p.no_data.end(), true) > 0) {
    element(m, "span", {{"class", "flag nodata-flag"}}, "\u2205");
  }
  if (p.incomplete_months > 0) {
    std::string flag = "!";
    append_integer(flag, p.incomplete_months);
    element(m, "span", {{"class", "flag"}}, flag);
  }
  if (p.filled_qd_days > 0) {
    std::string flag = "f";
    append_integer(flag, p.filled_qd_days);
    element(m, "span", {{"class", "flag"}}, flag);
  }
  end(m);
  end(m);
}

void draw_grid(markup& m, const std::vector<page_summary>& pages) {
  letter_tops tops = shared_tops(pages);
  std::set<int32_t> years;
  std::map<std::string, std::map<int32_t, const page_summary*>> rows;
  for (const page_summary& p : pages) {
    years.insert(p.file_year);
    rows[p.station_code][p.file_year] = &p;
  }
  start(m, "div", {{"class", "scroll"}});
  start(m, "table", {{"class", "grid"}});
  start(m, "thead");
  start(m, "tr");
  element(m, "th", {}, "station");
  for (int32_t year : years) element(m, "th", {}, std::to_string(year));
  end(m);
  end(m);
  start(m, "tbody");
  for (const auto& [station, by_year] : rows) {
    start(m, "tr");
    element(m, "th", {}, station);
    for (int32_t year : years) {
      auto cell = by_year.find(year);
      if (cell == by_year.end()) {
        element(m, "td", {}, "");
      } else {
        draw_cell(m, *cell->second, tops);
      }
    }
    end(m);
  }
  end(m);
  end(m);
  end(m);
}

void draw_skipped(markup& m, const std::vector<skipped_file>& skipped) {
  if (skipped.empty()) return;
  element(m, "h2", {}, "Skipped files (" + std::to_string(skipped.size()) + ")");
  start(m, "ul", {{"class", "skipped"}});
  for (const skipped_file& s : skipped) element(m, "li", {}, s.name + ": " + s.reason);
  end(m);
}

}  // namespace

std::string draw_index_page(const std::vector<page_summary>& pages,
                            const std::vector<skipped_file>& skipped, std::string_view version) {
  markup m;
  start_page(m, "tovira-plot: " + std::to_string(pages.size()) + " pages");
  element(m, "h1", {}, "Pages of this run");
  element(m, "p", {},
          "One cell per WDC file, stations by years; each links to its page. A cell holds one "
          "mark per element, in the file's order of elements: the mean of its months' SUM OF "
          "DELTA, from white to dark red on one scale per element letter shared by every file "
          "of the run, so that a storm year stands out from a quiet one. Grey: no month gives "
          "a figure; grey and crossed out (and \u2205 beside): the element holds no data. "
          "!N: N months with incomplete data; fN: N Q/D days with filled hours.");
  if (pages.empty()) {
    element(m, "p", {}, "No page was written.");
  } else {
    draw_grid(m, pages);
  }
  draw_skipped(m, skipped);
  page_foot(m, version);
  return finish(m);
}

}  // namespace tovira
