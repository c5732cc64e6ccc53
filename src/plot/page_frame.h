// What every page of a run shares: the HTML head with its style sheet, and
// the foot naming the program.
#pragma once

#include <string>
#include <string_view>

#include "support/markup.h"

namespace tovira {

// The style sheet of the pages (one rule set for the year pages and the
// index, the colour bins' classes included).
std::string style_sheet();

// The doctype, <html>, the <head> titled `title` with the style sheet, and an
// open <body>.
void start_page(markup& m, const std::string& title);

// A box that scrolls its content sideways on a narrow screen: a region named
// `label` that takes keyboard focus, so that the keys scroll it, and shows
// that it has it.
void start_scroll_box(markup& m, const std::string& label);

// The page's <footer>, naming tovira-plot `version`.
void page_foot(markup& m, std::string_view version);

}  // namespace tovira
