// A page of the example data as a person sees it: rendered by headless
// Chromium (Debian's chromium, which scripts/setup installs), with no console
// error, each element's map at its size, and a map that is not blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "markup_check.h"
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

}  // namespace
