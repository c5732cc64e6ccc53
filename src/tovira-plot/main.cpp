// tovira-plot: the year of every WDC hourly-mean file of a folder as an HTML
// page with inline SVG, from the same computation as tovira's reports, and an
// index of the pages.
#include "plot/run.h"

int main(int argc, char** argv) {
  tovira::run_plot(argc, argv);
}
