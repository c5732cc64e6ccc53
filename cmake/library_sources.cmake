# The sources of the one library every program, test and fuzz target links,
# relative to the project root: support and the shared vocabulary, then input,
# then analysis, then the rooms of the programs' own logic.
set(TOVIRA_LIBRARY_SOURCES
  src/support/calendar.cpp
  src/support/console.cpp
  src/support/diagnostic.cpp
  src/support/fatal.cpp
  src/support/format.cpp
  src/support/markup.cpp
  src/support/numbers.cpp
  src/support/options.cpp
  src/support/replace_file.cpp
  src/support/search.cpp
  src/support/system_calls.cpp
  src/support/text.cpp
  src/support/vocabulary.cpp
  src/input/files.cpp
  src/input/gfz.cpp
  src/input/qdd.cpp
  src/input/wdc.cpp
  src/input/year_file.cpp
  src/analysis/deviations.cpp
  src/analysis/month_stats.cpp
  src/analysis/reports.cpp
  src/check/archive.cpp
  src/check/findings.cpp
  src/check/output.cpp
  src/check/qdd_checks.cpp
  src/check/record_checks.cpp
  src/check/run.cpp
  src/check/series_checks.cpp
  src/check/words.cpp)
