/*
 * Builds the index page as one string, from the summaries of the pages and the list of skipped
 * files. The grid first goes through all summaries to find the shared scale tops and the letters
 * in use, because every cell and the key depend on both. Each cell then becomes a link holding
 * small coloured marks and count flags, with the same facts in words. Within a summary, the levels
 * and their two markers of absence are read by the position of the letter in its elements string,
 * so these must stay parallel. Helpers that open an element leave it open for a matching end.
 */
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

// The pitch is one pixel more than the width, which leaves a gap between neighbouring marks.
constexpr int mark_w = 6, mark_pitch = 7, mark_h = 12;

// Per element letter, the top of its shared scale: the largest level of any
// file of the run.
using letter_tops = std::array<float, element_count>;

// Absent levels are left out so that they cannot set a scale; a letter without any level keeps its
// top at 0, which scale_top replaces.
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

// The letters of the run's elements in their fixed order (X, Y, Z, F, H, D,
// I): every cell holds one place per letter, so that a mark's place names its
// element whatever the file holds.
std::string run_letters(const std::vector<page_summary>& pages) {
  std::string letters;
  for (std::string_view c : components) {
    bool held = std::any_of(pages.begin(), pages.end(), [&](const page_summary& p) {
      return p.elements.find(c[0]) != std::string::npos;
    });
    if (held) letters += c[0];
  }
  return letters;
}

// Gives a positive top even for a letter that is unknown or has no level above 0, so that mark_bin
// and the key never receive an empty scale.
float scale_top(const letter_tops& tops, char letter) {
  int e = element_index(letter);
  float top = e < 0 ? 0 : tops[static_cast<size_t>(e)];
  return top > 0 ? top : 1.0f;
}

// Leaves the drawing open for the caller to fill and close. At least one place is reserved, so the
// width is never 0; three places give 21 pixels. It is hidden from screen readers because the link
// around a cell's marks carries the words.
void start_marks_svg(markup& m, size_t places) {
  int w = std::max<int>(1, static_cast<int>(places)) * mark_pitch;
  start(m, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"width", w},
         {"height", mark_h},
         {"viewBox", "0 0 " + std::to_string(w) + " " + std::to_string(mark_h)},
         {"aria-hidden", "true"}});
}

// One mark per element in its letter's place: its level on its letter's
// scale, from light to dark red; grey and crossed out when the element holds
// no data, grey when no month gives a level. A letter the file lacks leaves
// its place empty.
void draw_marks(markup& m, const page_summary& p, const letter_tops& tops,
                const std::string& letters) {
  start_marks_svg(m, letters.size());
  for (size_t place = 0; place < letters.size(); ++place) {
    // Two indices are at work: `k` finds the element's data in this file, `place` its position in
    // the cell. With run letters XYZ and a file holding XZ, Z has k = 1 but place 2, so its mark
    // starts at x = 14.
    size_t k = p.elements.find(letters[place]);
    if (k == std::string::npos) continue;
    int x = static_cast<int>(place) * mark_pitch;
    bool grey = p.no_data[k] || p.level_missing[k];
    std::string cls =
        grey ? "cm" : bin_class(mark_bin(p.level[k], scale_top(tops, letters[place])));
    leaf(m, "rect",
         {{"x", x}, {"y", 0}, {"width", mark_w}, {"height", mark_h}, {"class", cls + " mark"}});
    if (p.no_data[k]) {
      // Two diagonals in relative steps: down to the right, back up to the top right corner, then
      // down to the left. The 6 and 12 repeat mark_w and mark_h and must change with them.
      std::string cross = "M";
      append_integer(cross, x);
      cross += " 0l6 12m0 -12l-6 12";
      leaf(m, "path", {{"d", cross}, {"class", "cross"}});
    }
  }
  end(m);
}

// A level as the summary report writes SUM OF DELTA, with its unit.
std::string level_words(float level, char letter) {
  int e = element_index(letter);
  return report_figure(level) + " " + std::string(unit_of(e < 0 ? 0 : static_cast<size_t>(e)));
}

// What a cell says in words, for its link's title and for screen readers.
std::string cell_words(const page_summary& p) {
  std::string words = p.station_code + " " + std::to_string(p.file_year) + " (" + p.file_name +
                      "): elements " + (p.elements.empty() ? "none" : p.elements);
  for (size_t k = 0; k < p.elements.size(); ++k) {
    words += "; ";
    words += p.elements[k];
    words += ' ';
    // Missing data is tested before a missing level, so an element with both is described by the
    // stronger statement.
    words += p.no_data[k]         ? "without data"
             : p.level_missing[k] ? "no level"
                                  : level_words(p.level[k], p.elements[k]);
  }
  words += "; " + std::to_string(p.incomplete_months) + " incomplete months; " +
           std::to_string(p.filled_qd_days) + " Q/D days with filled hours; " +
           std::to_string(p.faults) + " steps, spikes or stuck runs; " +
           std::to_string(p.moving_qdays) + " Q-days that move the quiet level";
  return words;
}

void draw_cell(markup& m, const page_summary& p, const letter_tops& tops,
               const std::string& letters) {
  start(m, "td");
  std::string words = cell_words(p);
  // The words are built once and used twice: as the tooltip and as the link's name for screen
  // readers.
  start(m, "a", {{"href", url_path(p.page_name)}, {"title", words}, {"aria-label", words}});
  draw_marks(m, p, tops, letters);
  // Shown once, however many elements are without data; the flags below carry a count and are left
  // out at zero.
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
  if (p.faults > 0) {
    std::string flag = "s";
    append_integer(flag, p.faults);
    element(m, "span", {{"class", "flag judge-flag"}}, flag);
  }
  if (p.moving_qdays > 0) {
    std::string flag = "q";
    append_integer(flag, p.moving_qdays);
    element(m, "span", {{"class", "flag judge-flag"}}, flag);
  }
  end(m);
  end(m);
}

// The key: per letter, its place in a cell, its scale's colours from 0 to
// its top, and the top itself.
void draw_key(markup& m, const letter_tops& tops, const std::string& letters) {
  // One row per letter in the same order as the places in a cell, numbered from 1.
  start(m, "table", {{"class", "key"}});
  element(m, "caption", {}, "Key: the marks of a cell, left to right");
  start(m, "thead");
  start(m, "tr");
  for (const char* h : {"place", "element", "from 0", "to"}) element(m, "th", {}, h);
  end(m);
  end(m);
  start(m, "tbody");
  for (size_t place = 0; place < letters.size(); ++place) {
    char letter = letters[place];
    start(m, "tr");
    element(m, "td", {{"class", "num"}}, std::to_string(place + 1));
    element(m, "td", {}, std::string(1, letter));
    start(m, "td");
    // One place per colour from first_mark_bin up, the range the marks use. The blocks are a full
    // pitch wide, so they touch and form a continuous bar.
    start_marks_svg(m, colour_bins - first_mark_bin);
    for (int b = first_mark_bin; b < colour_bins; ++b) {
      leaf(m, "rect",
           {{"x", (b - first_mark_bin) * mark_pitch},
            {"y", 0},
            {"width", mark_pitch},
            {"height", mark_h},
            {"class", bin_class(b)}});
    }
    end(m);
    end(m);
    // Takes the top from scale_top, as the marks do, so the key states the scale really used,
    // including the fallback of 1.
    element(m, "td", {{"class", "num"}}, level_words(scale_top(tops, letter), letter));
    end(m);
  }
  end(m);
  end(m);
}

void draw_grid(markup& m, const std::vector<page_summary>& pages) {
  letter_tops tops = shared_tops(pages);
  std::string letters = run_letters(pages);
  draw_key(m, tops, letters);
  std::set<int32_t> years;
  // The sorted containers put stations and years in order whatever the order of `pages`. The rows
  // hold pointers into `pages`, which must stay unchanged while the grid is drawn. If two pages
  // share a station and a year, the later one takes the cell.
  std::map<std::string, std::map<int32_t, const page_summary*>> rows;
  for (const page_summary& p : pages) {
    years.insert(p.file_year);
    rows[p.station_code][p.file_year] = &p;
  }
  start_scroll_box(m, "Pages by station and year");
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
    // Every row goes through all years of the run and writes an empty cell where the station has
    // no page; without it the later cells would slip under the wrong year.
    for (int32_t year : years) {
      auto cell = by_year.find(year);
      if (cell == by_year.end()) {
        element(m, "td", {}, "");
      } else {
        draw_cell(m, *cell->second, tops, letters);
      }
    }
    end(m);
  }
  // Closes the table body, the table and the scroll box, in that order.
  end(m);
  end(m);
  end(m);
}

void draw_skipped(markup& m, const std::vector<skipped_file>& skipped) {
  // Without skipped files there is no heading either.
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
  start(m, "main");
  element(m, "h1", {}, "Pages of this run");
  element(m, "p", {},
          "One cell per WDC file, stations by years; each links to its page. A cell holds one "
          "place per element letter of the run, in the order of the key, with a mark where "
          "the file holds the element: the mean of its months' SUM OF DELTA, from light to "
          "dark red on one scale per element letter shared by every file of the run, so that "
          "a storm year stands out from a quiet one. Grey: no month gives a figure; grey and "
          "crossed out (and \u2205 beside): the element holds no data. !N: N months with "
          "incomplete data; fN: N Q/D days with filled hours in any element, each day once; sN: N "
          "steps, spikes or stuck runs found in the data; qN: N Q-days that move their month's "
          "quiet level by the threshold or more, or hold such a fault (the page says which).");
  // Without pages a sentence replaces both key and grid; the skipped files are still listed below,
  // so a run in which every file failed shows its reasons.
  if (pages.empty()) {
    element(m, "p", {}, "No page was written.");
  } else {
    draw_grid(m, pages);
  }
  draw_skipped(m, skipped);
  end(m);
  page_foot(m, version);
  return finish(m);
}

}  // namespace tovira
