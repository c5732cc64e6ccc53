# The sources of tovira-wdc's own room (the IAGA-2002 reader, the hourly
# means, the WDC records, the run), relative to the project root; they need
# zlib besides the library.
set(TOVIRA_WDC_SOURCES
  src/wdc/chunks.cpp
  src/wdc/collect.cpp
  src/wdc/hourly.cpp
  src/wdc/iaga.cpp
  src/wdc/records.cpp
  src/wdc/run.cpp)
