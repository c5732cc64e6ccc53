// A page as a person sees it: rendered by headless Chromium (Debian's
// chromium, which scripts/setup installs), with no console error, each
// element's map at its size and in the colours of its deviations' signs, a
// grey panel for an element without data, no two labels on top of each
// other, a phone's width without sideways scrolling, and print on A4 with
// readable figure text (read back with poppler-utils).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "markup_check.h"
#include "plot_fixtures.h"
#include "png_image.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

// Runs headless Chromium on `page` with `extra` arguments, in a profile of
// its own that is removed afterwards.
run_result chromium(const fs::path& page, const std::vector<std::string>& extra) {
  scratch_dir profile;
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.str(),
                                   "--enable-logging=stderr",
                                   "--v=0"};
  // Its sandbox refuses to run as root.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("file://" + page.string());
  return run_program("chromium", args);
}

bool logged_console_message(const run_result& r) {
  return r.err.find(":CONSOLE") != std::string::npos;
}

class PlotRender : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("chromium"))
      GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    fs::create_directories(dir / "pages");
    std::string examples = std::string(TOVIRA_SOURCE_DIR) + "/examples/";
    run_result r = run_program(TOVIRA_PLOT_BIN,
                               {examples + "wdc", (dir / "pages").string(), examples + "qdd.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    page = dir / "pages" / "GEF_2005.html";
  }
  scratch_dir dir;
  fs::path page;
};

TEST_F(PlotRender, PageLoadsWithoutConsoleErrors) {
  // The check sees what it looks for: a page with a broken path logs one.
  write_file(dir / "broken.html",
             "<!DOCTYPE html><html><body><svg><path d=\"M 0 0 L x\"/></svg></body></html>");
  run_result broken = chromium(dir / "broken.html", {"--dump-dom"});
  ASSERT_TRUE(logged_console_message(broken)) << broken.err;

  run_result r = chromium(page, {"--dump-dom"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(logged_console_message(r)) << r.err;
  for (const char* id : {"id=\"map-H\"", "id=\"map-D\"", "id=\"map-I\"", "id=\"quiet-I\""}) {
    EXPECT_NE(r.out.find(id), std::string::npos) << id;
  }
}

TEST_F(PlotRender, EachMapIsDrawnAtItsSizeAndInColour) {
  fs::path shot = dir / "page.png";
  run_result r = chromium(page, {"--screenshot=" + shot.string(), "--window-size=1360,3400",
                                 "--force-device-scale-factor=1", "--hide-scrollbars"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::optional<rgb_image> image = read_png(read_file(shot));
  ASSERT_TRUE(image.has_value());
  // Each map has a black frame one pixel outside its cells: 365 days of 3
  // pixels and 24 hours of 6 pixels. Find the frames' top and bottom edges.
  const int frame_w = 365 * 3 + 2, frame_h = 24 * 6 + 2;
  struct edge {
    int x, y;
  };
  std::vector<edge> edges;
  for (int y = 0; y < image->height; ++y) {
    int run = 0;
    for (int x = 0; x <= image->width; ++x) {
      if (x < image->width && image->at(x, y) == 0) {
        ++run;
        continue;
      }
      if (run == frame_w) edges.push_back({x - run, y});
      run = 0;
    }
  }
  std::vector<edge> frames;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    if (edges[i + 1].x == edges[i].x && edges[i + 1].y - edges[i].y == frame_h - 1) {
      frames.push_back(edges[i]);
      ++i;
    }
  }
  ASSERT_EQ(frames.size(), 3u) << "maps of H, D and I; " << edges.size() << " edges";
  for (const edge& f : frames) {
    // The sides of the frame are black too, and the cells inside are many
    // colours of the scale, not a blank.
    for (int y = f.y; y < f.y + frame_h; ++y) {
      ASSERT_EQ(image->at(f.x, y), 0u) << f.y;
      ASSERT_EQ(image->at(f.x + frame_w - 1, y), 0u) << f.y;
    }
    std::set<uint32_t> colours;
    for (int y = f.y + 1; y < f.y + frame_h - 1; ++y) {
      for (int x = f.x + 1; x < f.x + frame_w - 1; ++x) colours.insert(image->at(x, y));
    }
    EXPECT_GE(colours.size(), 40u) << "map at y " << f.y;
    EXPECT_EQ(colours.count(0xffffff) + colours.count(0), colours.count(0xffffff))
        << "no black inside the map";
  }
}

// The pages of one year's WDC text, drawn by tovira-plot into OUT.
class PlotFixtureRender : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("chromium"))
      GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
  }
  fs::path draw(const std::string& text) {
    write_file(run.wdc / "tst2001.wdc", text);
    run_result r = run_program(TOVIRA_PLOT_BIN, run.operands());
    EXPECT_EQ(r.status, 0) << r.err;
    return run.out / "TST_2001.html";
  }
  run_tree run;
};

// What `script` (JavaScript run at the end of the page's body) reports
// with report(TEXT), with the page laid out `width` pixels wide. The page
// stands in a frame of that width, as on a phone: headless Chromium makes no
// window narrower than 500 pixels.
std::string probe(const fs::path& page, const std::string& script, int width) {
  scratch_dir dir;
  std::string html = read_file(page);
  size_t body_end = html.rfind("</body>");
  write_file(dir / "probe.js",
             "function report(text) { parent.postMessage(text, '*'); }\n" + script);
  html.insert(body_end, "<script src=\"probe.js\"></script>");
  write_file(dir / "page.html", html);
  write_file(dir / "frame.html",
             "<!DOCTYPE html><html><head><title>no report</title><script>"
             "addEventListener('message', function(e) { document.title = 'PROBE ' + e.data; });"
             "</script></head><body style=\"margin:0\"><iframe src=\"page.html\" style=\"width:" +
                 std::to_string(width) + "px;height:900px;border:0\"></iframe></body></html>");
  run_result r =
      chromium(dir / "frame.html", {"--dump-dom", "--virtual-time-budget=5000",
                                    "--window-size=" + std::to_string(width + 40) + ",1000"});
  std::smatch found;
  if (!std::regex_search(r.out, found, std::regex("<title>PROBE ([^<]*)</title>"))) return "";
  return found[1];
}

// Every pair of SVG texts whose boxes intersect by more than half a pixel.
const std::string overlaps_script = R"(
  var texts = document.querySelectorAll('svg text'), boxes = [], out = [];
  for (var i = 0; i < texts.length; i++) boxes.push(texts[i].getBoundingClientRect());
  for (var i = 0; i < boxes.length; i++) {
    for (var j = i + 1; j < boxes.length; j++) {
      var a = boxes[i], b = boxes[j];
      if (a.width == 0 || b.width == 0) continue;
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 &&
          b.top < a.bottom - 0.5)
        out.push('"' + texts[i].textContent + '" / "' + texts[j].textContent + '"');
    }
  }
  report(texts.length + ' texts; ' + out.length + ' overlaps ' + out.slice(0, 8).join(', '));
)";

// Pins: ranks, the colour bar's labels, the Q/D row labels and the hour
// labels overprinted one another.
TEST_F(PlotFixtureRender, NoTwoTextBoxesOverlap) {
  for (const std::string& text : {signed_year(), year_with_an_empty_element()}) {
    fs::path page = draw(text);
    std::string result = probe(page, overlaps_script, 1360);
    EXPECT_NE(result.find(" texts; 0 overlaps"), std::string::npos) << result;
    EXPECT_NE(result.rfind("0 texts", 0), 0u) << result;  // the page has labels
    std::string index = probe(run.out / "index.html", overlaps_script, 1360);
    EXPECT_NE(index.find(" texts; 0 overlaps"), std::string::npos) << index;
  }
}

// Pins: the map showed |deviation|, so a negative bay and a positive step
// came out in the same yellow.
TEST_F(PlotFixtureRender, NegativeBayAndPositiveStepShowInTheirSidesColours) {
  fs::path page = draw(signed_year());
  fs::path shot = run.dir / "page.png";
  run_result r = chromium(page, {"--screenshot=" + shot.string(), "--window-size=1360,2400",
                                 "--force-device-scale-factor=1", "--hide-scrollbars"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::optional<rgb_image> image = read_png(read_file(shot));
  ASSERT_TRUE(image.has_value());
  // The first map's frame: the top left corner of a black run 365 * 3 + 2
  // pixels long, with the frame's left side under it.
  int frame_x = -1, frame_y = -1;
  for (int y = 0; y < image->height && frame_y < 0; ++y) {
    int run_length = 0;
    for (int x = 0; x < image->width; ++x) {
      run_length = image->at(x, y) == 0 ? run_length + 1 : 0;
      if (run_length == 365 * 3 + 2 && image->at(x - run_length + 1, y + 10) == 0) {
        frame_x = x - run_length + 1, frame_y = y;
        break;
      }
    }
  }
  ASSERT_GE(frame_y, 0) << "no map frame";
  auto cell = [&](int day, int hour) {
    uint32_t c = image->at(frame_x + 1 + day * 3 + 1, frame_y + 1 + hour * 6 + 3);
    return std::array<int, 3>{int(c >> 16), int(c >> 8 & 255), int(c & 255)};
  };
  // 15 MAR (day 73), 05 UT: the bay, dark blue.
  std::array<int, 3> bay = cell(73, 5);
  EXPECT_GT(bay[2], bay[0] + 60) << bay[0] << " " << bay[1] << " " << bay[2];
  // 25 JUL (day 205), 12 UT: after the step, dark red.
  std::array<int, 3> step = cell(205, 12);
  EXPECT_GT(step[0], step[2] + 60) << step[0] << " " << step[1] << " " << step[2];
  // An ordinary day: near white.
  std::array<int, 3> quiet = cell(40, 12);
  EXPECT_GT(quiet[0] + quiet[1] + quiet[2], 3 * 200);
}

// Pins: an element without data was drawn as data (hatched, with a colour
// bar running 0 to 1 nT).
TEST_F(PlotFixtureRender, AnElementWithoutDataShowsItsGreyPanelAndNoColourBar) {
  fs::path page = draw(year_with_an_empty_element());
  std::string result = probe(page, R"(
    var f = document.getElementById('map-F'), x = document.getElementById('map-X');
    var panel = f.querySelector('rect.nodata'), r = panel.getBoundingClientRect();
    var said = Array.prototype.some.call(f.querySelectorAll('text'), function(t) {
      return t.textContent == 'No data in this file' && t.getBoundingClientRect().width > 0; });
    report(getComputedStyle(panel).fill + ' ' + Math.round(r.width) + 'x' +
        Math.round(r.height) + ' said ' + said + ' bins ' +
        f.querySelectorAll('rect.c0').length + ' ' + x.querySelectorAll('rect.c0').length);
  )",
                             1360);
  EXPECT_EQ(result, "rgb(200, 200, 200) 1095x70 said true bins 0 1") << result;
}

// Pins: at 412 pixels the figures shrank to 29 % and their text to 3 px.
TEST_F(PlotFixtureRender, OnAPhoneTheFiguresScrollInTheirBoxAndTheTextStaysReadable) {
  const std::string script = R"(
    var least = 1e9, texts = document.querySelectorAll('svg text');
    for (var i = 0; i < texts.length; i++) {
      var svg = texts[i].ownerSVGElement;
      var scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
      least = Math.min(least, parseFloat(getComputedStyle(texts[i]).fontSize) * scale);
    }
    var e = document.documentElement;
    report(window.innerWidth + ' wide, page ' + e.scrollWidth + '/' + e.clientWidth + ' least ' +
           least.toFixed(1));
  )";
  fs::path page = draw(signed_year());
  for (const fs::path& shown : {page, run.out / "index.html"}) {
    std::string result = probe(shown, script, 412);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        result, m, std::regex("([0-9]+) wide, page ([0-9]+)/([0-9]+) least ([0-9.]+)")))
        << result;
    EXPECT_EQ(m[1], "412") << "laid out at the phone's width";
    EXPECT_LE(std::stoi(m[2]), std::stoi(m[3])) << shown << " scrolls sideways";
    EXPECT_GE(std::stod(m[4]), 10.0) << shown;
  }
}

// Pins: at 412 pixels the map's colour bar lay 1,100 pixels right of its
// hour axis, never on screen with it; the scroll boxes took keyboard focus
// without showing it.
TEST_F(PlotFixtureRender, OnAPhoneTheColourBarIsOnScreenWithTheHourAxisAndFocusShows) {
  fs::path page = draw(signed_year());
  std::string result = probe(page, R"(
    var map = document.getElementById('map-X'), box = map.parentNode.getBoundingClientRect();
    var bar = map.querySelector('rect.c0').getBoundingClientRect();
    var hour = Array.prototype.filter.call(map.querySelectorAll('text'), function(t) {
      return t.textContent == '18'; })[0].getBoundingClientRect();
    var on = function(r) { return r.left >= box.left && r.right <= box.right && r.width > 0; };
    map.parentNode.focus();
    var style = getComputedStyle(map.parentNode);
    report('bar ' + on(bar) + ' hours ' + on(hour) + ' box ' + (box.right <= innerWidth) +
           ' focus ' + (document.activeElement == map.parentNode) + ' ' + style.outlineStyle +
           ' ' + style.outlineWidth);
  )",
                             412);
  EXPECT_EQ(result, "bar true hours true box true focus true solid 3px") << result;
}

// The WCAG contrast ratio of two computed colours "rgb(r, g, b)".
double contrast_of(const std::string& a, const std::string& b) {
  auto luminance = [](const std::string& rgb) {
    std::smatch m;
    if (!std::regex_search(rgb, m, std::regex("([0-9]+), ([0-9]+), ([0-9]+)"))) return -1.0;
    double l = 0;
    const double weight[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      double v = std::stoi(m[i + 1]) / 255.0;
      l += weight[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
  };
  double la = luminance(a), lb = luminance(b);
  if (la < 0 || lb < 0) return 0;
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pins: the magnetogram's daily mean and filled hours reached 1.6:1 against
// the trace, and only the SVG's desc said what they were.
TEST_F(PlotFixtureRender, MagnetogramLegendShowsAndItsLinesStandOutFromTheTrace) {
  fs::path page = draw(filled_january());
  std::string result = probe(page, R"(
    var g = document.getElementById('magnetogram'), box = g.getBoundingClientRect();
    var stroke = function(cls) {
      var e = g.querySelector('path.' + cls);
      return e ? getComputedStyle(e).stroke : 'none';
    };
    var shown = Array.prototype.filter.call(g.querySelectorAll('text'), function(t) {
      var r = t.getBoundingClientRect();
      return /^(hourly values:|filled hours [(]|daily mean of)/.test(t.textContent) && r.width > 0 &&
             r.top >= box.top && r.bottom <= box.bottom;
    }).length;
    report(shown + ';' + stroke('hourly') + ';' + stroke('hourly-filled') + ';' + stroke('mean'));
  )",
                             1360);
  std::vector<std::string> parts;
  std::stringstream in(result);
  for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
  ASSERT_EQ(parts.size(), 4u) << result;
  EXPECT_EQ(parts[0], "3") << "the legend's three entries on screen";
  EXPECT_GE(contrast_of(parts[2], parts[1]), 3.0) << "filled " << parts[2] << " on " << parts[1];
  EXPECT_GE(contrast_of(parts[3], parts[1]), 3.0) << "mean " << parts[3] << " on " << parts[1];
}

// Pins: nothing on the page showed where the data hold a fault. A planted
// spike is marked on the magnetogram in a colour 3:1 on the page, and ringed
// on the map round its cell, in ink and halo 3:1 apart; both marks carry
// its words as their title.
TEST_F(PlotFixtureRender, APlantedSpikeIsMarkedWhereItIsAndStandsOut) {
  fs::path page = draw(quiet_z(
      [](int m, int d, int h, int v) { return v + (m == 3 && d == 3 && h == 5 ? 300 : 0); }));
  std::string result = probe(page, R"(
    var map = document.getElementById('map-Z'), frame = map.querySelector('rect.frame');
    var f = frame.getBoundingClientRect(), ring = map.querySelector('g.fault-cells');
    var ink = ring.querySelector('rect.fault-ink'), halo = ring.querySelector('rect.fault-halo');
    var r = ink.getBoundingClientRect();
    var mark = document.querySelector('#magnetogram g.fault');
    report(Math.round(r.left - f.left) + ',' + Math.round(r.top - f.top) + ';' +
           getComputedStyle(ink).stroke + ';' + getComputedStyle(halo).stroke + ';' +
           getComputedStyle(mark.firstElementChild.nextElementSibling).stroke + ';' +
           ring.querySelector('title').textContent + ';' + mark.querySelector('title').textContent);
  )",
                             1360);
  std::vector<std::string> parts;
  std::stringstream in(result);
  for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
  ASSERT_EQ(parts.size(), 6u) << result;
  // 3 MAR is day 61 (from 0): the ring one pixel outside the cell at 05 UT,
  // whose top left lies 1 + 61 * 3 and 1 + 5 * 6 pixels into the frame.
  EXPECT_EQ(parts[0], std::to_string(61 * 3) + "," + std::to_string(5 * 6)) << result;
  EXPECT_GE(contrast_of(parts[1], parts[2]), 3.0) << parts[1] << " in " << parts[2];
  EXPECT_GE(contrast_of(parts[3], "rgb(255, 255, 255)"), 3.0) << parts[3];
  EXPECT_EQ(parts[4].rfind("Z: spike of +", 0), 0u) << parts[4];
  EXPECT_NE(parts[4].find("at 05 UT on 3 MAR"), std::string::npos) << parts[4];
  EXPECT_EQ(parts[5], parts[4]);
}

// Pins: printing dropped the figure captions, the figures' key facts in words.
TEST_F(PlotFixtureRender, PrintedTheFigureCaptionsStay) {
  SKIP_WITHOUT_TOOL("pdftotext");
  fs::path page = draw(signed_year());
  fs::path pdf = run.dir / "page.pdf";
  chromium(page, {"--print-to-pdf=" + pdf.string(), "--no-pdf-header-footer"});
  ASSERT_TRUE(fs::exists(pdf));
  run_result text = run_program("pdftotext", {pdf.string(), "-"});
  ASSERT_EQ(text.status, 0);
  for (const char* caption :
       {"The hourly values of each element over the year", "Colour scale \u221260 to +60 nT",
        "The quiet level of each hour minus"}) {
    EXPECT_NE(text.out.find(caption), std::string::npos) << caption;
  }
}

// Pins: printed, the figure text came out at 4.5 pt and an element's
// figures ran over pages.
TEST_F(PlotFixtureRender, PrintedOnA4FigureTextIsAtLeastSevenPoints) {
  SKIP_WITHOUT_TOOL("pdftohtml");
  fs::path page = draw(signed_year());
  fs::path pdf = run.dir / "page.pdf";
  run_result r = chromium(page, {"--print-to-pdf=" + pdf.string(), "--no-pdf-header-footer"});
  ASSERT_TRUE(fs::exists(pdf)) << r.err;
  // pdftohtml names every font size it meets; at zoom 4 a point is 3 units.
  run_result xml =
      run_program("pdftohtml", {"-xml", "-i", "-stdout", "-q", "-zoom", "4", pdf.string()});
  ASSERT_EQ(xml.status, 0);
  std::regex font_size("<fontspec id=\"[0-9]+\" size=\"([0-9]+)\"");
  int least = 1000, sizes = 0;
  for (std::sregex_iterator it(xml.out.begin(), xml.out.end(), font_size), stop; it != stop; ++it) {
    least = std::min(least, std::stoi((*it)[1]));
    ++sizes;
  }
  ASSERT_GT(sizes, 0);
  EXPECT_GE(least, 21) << "smallest text " << least / 3.0 << " pt";
  // The magnetogram's page, then one page per element.
  run_result info = run_program("pdfinfo", {pdf.string()});
  EXPECT_NE(info.out.find("Pages:           3\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page size:       841.92 x 594.96 pts (A4)"), std::string::npos);
}

// Pins: printed, the hatch of filled hours came out as flat grey.
TEST_F(PlotFixtureRender, PrintedTheHatchOfFilledHoursStaysVisible) {
  SKIP_WITHOUT_TOOL("pdftoppm");
  fs::path page = draw(filled_january());
  fs::path pdf = run.dir / "page.pdf";
  chromium(page, {"--print-to-pdf=" + pdf.string(), "--no-pdf-header-footer"});
  ASSERT_TRUE(fs::exists(pdf));
  // Page 2, element X, at 144 dpi: 2 pixels a point.
  ASSERT_EQ(run_program("pdftoppm", {"-r", "144", "-f", "2", "-l", "2", "-png", "-singlefile",
                                     pdf.string(), (run.dir / "x").string()})
                .status,
            0);
  std::optional<rgb_image> image = read_png(read_file(run.dir / "x.png"));
  ASSERT_TRUE(image.has_value());
  // Inside January's hatched cells, both dark lines and white between them
  // (flat grey has neither): 8 mm margin and 72 of the figure's 1300
  // units across, the heading and 68 units down, on a page 277 mm wide.
  int dark = 0, light = 0, all = 0;
  for (int y = 2 * 95; y < 2 * 140; ++y) {
    for (int x = 2 * 78; x < 2 * 115; ++x) {
      uint32_t c = image->at(x, y);
      int lum = (int(c >> 16) * 2126 + int(c >> 8 & 255) * 7152 + int(c & 255) * 722) / 10000;
      dark += lum < 110 ? 1 : 0;
      light += lum > 200 ? 1 : 0;
      ++all;
    }
  }
  EXPECT_GT(dark, all / 20) << dark << " dark, " << light << " light of " << all;
  EXPECT_GT(light, all / 20) << dark << " dark, " << light << " light of " << all;
}

}  // namespace
