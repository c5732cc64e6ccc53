# The source lists of the library and of each program's room, relative to the
# project root. The build (CMakeLists.txt), the fuzz targets (fuzz/) and the
# Python module (python/) all read them here, so each list has one copy.

# The library: support and the shared vocabulary, then input, then analysis.
set(TOVIRA_LIBRARY_SOURCES
  src/support/calendar.cpp
  src/support/console.cpp
  src/support/diagnostic.cpp
  src/support/fatal.cpp
  src/support/format.cpp
  src/support/markup.cpp
  src/support/numbers.cpp
  src/support/options.cpp
  src/support/progress_line.cpp
  src/support/replace_file.cpp
  src/support/search.cpp
  src/support/system_calls.cpp
  src/support/text.cpp
  src/support/vocabulary.cpp
  src/input/data_kinds.cpp
  src/input/files.cpp
  src/input/gfz.cpp
  src/input/qdd.cpp
  src/input/wdc.cpp
  src/input/year_file.cpp
  src/analysis/deviations.cpp
  src/analysis/month_stats.cpp
  src/analysis/quality.cpp
  src/analysis/quality_options.cpp
  src/analysis/reports.cpp)

# tovira-check's room: the findings, the checks and their output.
set(TOVIRA_CHECK_SOURCES
  src/check/archive.cpp
  src/check/file_order.cpp
  src/check/findings.cpp
  src/check/output.cpp
  src/check/qdd_checks.cpp
  src/check/record_checks.cpp
  src/check/series_checks.cpp
  src/check/state.cpp
  src/check/words.cpp)

# tovira-plot's room: the year's figures, the pages and the index, the run.
set(TOVIRA_PLOT_SOURCES
  src/plot/deviation_figure.cpp
  src/plot/figure.cpp
  src/plot/findings.cpp
  src/plot/index_page.cpp
  src/plot/magnetogram_figure.cpp
  src/plot/page.cpp
  src/plot/page_frame.cpp
  src/plot/quiet_figure.cpp
  src/plot/run.cpp
  src/plot/scales.cpp
  src/plot/turns.cpp
  src/plot/year_figures.cpp)

# tovira-wdc's room, the converter: the readers of the observatories' formats,
# the hourly means, the WDC records it writes, the run. It needs ISA-L (libisal) and zlib.
set(TOVIRA_CONVERT_SOURCES
  src/convert/cdf.cpp
  src/convert/chunks.cpp
  src/convert/collect.cpp
  src/convert/formats.cpp
  src/convert/hourly.cpp
  src/convert/iaf.cpp
  src/convert/iaga.cpp
  src/convert/imagcdf.cpp
  src/convert/inflate.cpp
  src/convert/records.cpp
  src/convert/run.cpp)
