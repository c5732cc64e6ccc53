/*
 * Supplies the shell around a page's content: the head with an embedded style sheet, the scroll
 * box and the foot. The sheet is one string put together from fixed rules, rules that take their
 * colours from the plot scales, the narrow-screen and print rules, and a class per colour bin. The
 * drawing code refers to these rules by class name alone, so a class renamed here has to be
 * renamed there too. start_page comes first and leaves the body open for the content, and
 * page_foot follows that content.
 */
#include "plot/page_frame.h"

#include "plot/scales.h"

namespace tovira {

namespace {

// The rules that take the scale's colours.
std::string colour_rules() {
  // Bars are coloured by stroke and their legend swatches by fill, hence two classes per colour.
  // The cm class sets both, like the bin classes in style_sheet.
  return ".bar{stroke:" + std::string(bar_colour) + "}.bar-filled{stroke:" + filled_bar_colour +
         "}.bar-missing{stroke:" + missing_bar_colour + "}.bar-swatch{fill:" + bar_colour +
         "}.bar-filled-swatch{fill:" + filled_bar_colour +
         "}.bar-missing-swatch{fill:" + missing_bar_colour + "}.qmark{fill:" + q_colour +
         "}.dmark{fill:" + d_colour + "}.cm{stroke:" + missing_colour + ";fill:" + missing_colour +
         "}";
}

// The magnetogram's lines and its legend's keys.
std::string trace_rules() {
  // The selector for paths inside a trace is more specific than the single-class rules, so a path
  // there takes width 1 whatever its own class says; the widths of mean and fault lines hold for
  // paths outside a trace.
  return std::string(".trace{shape-rendering:crispEdges}.trace path{fill:none;stroke-width:1}") +
         ".hourly{stroke:" + trace_colour + "}.hourly-filled{stroke:" + filled_trace_colour +
         "}.mean{fill:none;stroke:" + mean_colour +
         ";stroke-width:1.4}.trace-swatch{fill:" + trace_colour +
         "}.filled-swatch{fill:" + filled_trace_colour + "}.mean-swatch{fill:" + mean_colour +
         "}.fault{fill:none;stroke:" + fault_colour +
         ";stroke-width:1.5}.fault-swatch{fill:" + fault_colour +
         "}.fault-halo{fill:none;stroke:" + fault_halo +
         ";stroke-width:2}.fault-ink{fill:none;stroke:" + fault_ink + ";stroke-width:1}";
}

// The rules of a narrow screen and of print.
std::string media_rules() {
  // The narrow-screen query names no medium, so it also matches paper less than 1200 pixels wide,
  // as A4 in landscape is at 96 pixels per inch. The print rules therefore have to come after it,
  // to put the figure's width back from 1300 pixels to 100%.
  return
      // On a narrow screen a figure keeps its size (its text at least 10
      // pixels) and scrolls in its own box; the page itself does not.
      "@media (max-width:1200px){svg.figure{max-width:none;width:1300px}}"
      // On A4 in landscape a figure is 277 mm wide: its 11-pixel text
      // would print at 6.6 pt, so print takes 12 pixels and more.
      // Each element on a page of its own, its captions and table set small.
      "@page{size:A4 landscape;margin:4mm 8mm}"
      "@media print{body{margin:0;max-width:none;font-size:9pt}nav{display:none}"
      "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
      "section.element{break-before:page}h2{font-size:11pt;margin:0 0 2px}"
      "figure.plot{break-inside:avoid;margin:0}figcaption{font-size:7pt;line-height:1.1}"
      "div.scroll{overflow:visible}svg.figure{width:100%;max-width:100%;height:auto;margin:0}"
      "svg text,svg text.small,svg text.tiny{font-size:12px}svg text.title{font-size:14px}"
      "table{break-inside:avoid;font-size:7pt;line-height:1.05;margin:2px 0}"
      "caption{padding:0}th,td{padding:0 5px}footer p{font-size:7pt;margin:0}}";
}

}  // namespace

std::string style_sheet() {
  std::string css =
      "body{font-family:sans-serif;margin:16px;color:#111;background:#fff;max-width:1320px}"
      "h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:24px 0 6px}"
      "p{margin:4px 0}nav a{margin-right:10px}"
      "figure.plot{margin:6px 0 14px}figcaption{font-size:13px;max-width:1300px;color:#222}"
      "div.scroll{overflow-x:auto;max-width:100%}"
      "div.scroll:focus{outline:3px solid #0072b2;outline-offset:1px}"
      "svg.figure{display:block;max-width:100%;height:auto;margin:6px 0}"
      "svg text{font-family:sans-serif;font-size:12px;fill:#111}"
      "svg text.title{font-size:14px;font-weight:bold}svg text.small{font-size:11px}"
      "svg text.tiny{font-size:10px}svg text.nodata-text{font-size:16px;font-weight:bold;fill:#222}"
      ".nodata{fill:#c8c8c8;stroke:#6b6b6b;stroke-width:1}td.nodata-cell{background:#e0e0e0;"
      "text-align:center}"
      "svg text.axis{font-size:12px}p.warning{color:#a00000;font-weight:bold}"
      ".map{shape-rendering:crispEdges}.map path{fill:none;stroke-width:1}"
      ".bars{shape-rendering:crispEdges}.bars path{fill:none;stroke-width:2}";
  css += colour_rules();
  css += trace_rules();
  css +=
      ".frame{fill:none;stroke:#000;stroke-width:1;shape-rendering:crispEdges}"
      ".outline{fill:none;stroke:#666;stroke-width:0.5}"
      ".tick{stroke:#333;stroke-width:1}.grid{stroke:#ccc;stroke-width:1}"
      ".zero{stroke:#888;stroke-width:1}.axis-line{stroke:#333;stroke-width:1}"
      ".panel{fill:#fafafa;stroke:#999;stroke-width:1}"
      ".curve{fill:none;stroke:#0072b2;stroke-width:1.5}"
      "table.grid{font-size:12px}table.grid td{padding:2px 4px;white-space:nowrap}"
      "table.grid a{text-decoration:none;color:#111}table.grid svg,table.key "
      "svg{vertical-align:middle}"
      ".mark{stroke:#6b6b6b;stroke-width:0.5}.cross{stroke:#111;stroke-width:1.2}"
      ".flag{font-size:11px;margin-left:2px;color:#8a0000}.nodata-flag{color:#333}"
      "table{border-collapse:collapse;font-size:13px;margin:8px 0 16px}"
      "caption{text-align:left;font-weight:bold;padding:4px 0}"
      "th,td{border:1px solid #bbb;padding:2px 8px}td.num{font-family:monospace;text-align:right}"
      "tbody th{text-align:left;font-weight:normal}";
  // Goes after the fixed rules because a media query adds no specificity: between equal selectors
  // the later one wins. Placed earlier, the print size of 7pt for tables would lose to the 13px
  // above.
  css += media_rules();
  // Bin b gets class c0, c1 and so on, up to colour_bins - 1. Each sets stroke and fill, so it
  // colours lines and filled shapes alike; a path inside the map still has no fill, as that rule
  // is more specific.
  for (int b = 0; b < colour_bins; ++b) {
    std::string colour = bin_colour(b);
    css += ".c" + std::to_string(b) + "{stroke:" + colour + ";fill:" + colour + "}";
  }
  return css;
}

// Closes the style and the head but leaves html and body open, so whatever is written next lands
// in the body.
void start_page(markup& m, const std::string& title) {
  trusted(m, "<!DOCTYPE html>\n");
  start(m, "html", {{"xmlns", "http://www.w3.org/1999/xhtml"}, {"lang", "en"}});
  start(m, "head");
  leaf(m, "meta", {{"charset", "utf-8"}});
  leaf(m, "meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
  element(m, "title", {}, title);
  start(m, "style");
  trusted(m, style_sheet());
  end(m);
  end(m);
  start(m, "body");
}

// Opens one div and leaves it open: end_plot and draw_month_table close it in the year page. The
// tabindex of 0 puts it in the tab order, and the sheet's focus rule draws the outline.
void start_scroll_box(markup& m, const std::string& label) {
  start(m, "div",
        {{"class", "scroll"}, {"role", "region"}, {"aria-label", label}, {"tabindex", 0}});
}

// The version is turned into a std::string first, since a string_view cannot be joined to a
// literal with a plus sign.
void page_foot(markup& m, std::string_view version) {
  start(m, "footer");
  element(m, "p", {{"class", "small"}},
          "Made by tovira-plot " + std::string(version) +
              " from the same computation as tovira's reports.");
  end(m);
}

}  // namespace tovira
