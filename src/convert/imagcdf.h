// The ImagCDF reader: INTERMAGNET's CDF files, read by offset from a file or
// from bytes in memory.
// Elements come from ElementsRecorded and the GeomagneticField<E> variables,
// times from each variable's DEPEND_0 (TT2000, or CDF_EPOCH), samples as
// whole hundredths of their IAGA-2002 unit (nT; D and I in minutes of arc),
// halves away from zero; fill values, NaN and values outside VALIDMIN to
// VALIDMAX are no value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/iaga.h"
#include "support/diagnostic.h"

namespace tovira {

// A UTC time: its date and the second of the day (86400 is the leap second
// 23:59:60), and the nanoseconds into that second.
struct utc_time {
  int32_t year = 0, month = 0, day = 0, doy = 0;
  int32_t second = 0;
  int32_t nanos = 0;
};

// A TT2000 stamp in UTC, by the leap seconds since 1972 (the calendar's
// list) and CDF's drifting offsets of 1960-1971 (stamps rounded to the
// second there). False for the
// fill and pad values and for stamps outside the years 1000 to 9999.
bool tt2000_utc(int64_t tt2000, utc_time& out);
// A CDF_EPOCH stamp (milliseconds since 0000-01-01, no leap seconds) in UTC.
bool epoch_utc(double millis, utc_time& out);

// A sample without a value, among the hundredths the reader hands over.
inline constexpr int64_t imagcdf_no_value = INT64_MIN;

// One element series of a file.
struct imagcdf_series {
  char element = 0;      // upper case, one of X Y Z F H D I
  std::string variable;  // GeomagneticFieldX
  std::string times;     // the variable its DEPEND_0 names
  int64_t records = 0;
  sampling step = sampling::unknown;
};

struct imagcdf_header {
  std::string code;               // IagaCode, upper case
  std::string elements;           // ElementsRecorded, as written
  std::string publication_level;  // as written ("" when absent)
  std::string skipped;            // letters of ElementsRecorded not written (G, S, E, V, ...)
  std::vector<imagcdf_series> series;
};

class imagcdf_sink {
 public:
  virtual ~imagcdf_sink() = default;
  // Once, before any samples.
  virtual void header(const imagcdf_header& h) = 0;
  // Records first .. first + n - 1 of series `s`: their times (on the
  // series' grid, in increasing order) and hundredths (or imagcdf_no_value).
  virtual void samples(size_t s, int64_t first, const utc_time* times, const int64_t* hundredths,
                       size_t n) = 0;
  // Asked after each window of records: false ends the reading there (a
  // caller that wanted only the first values).
  virtual bool wants_more() { return true; }
  // True when the groups of series with different time variables may come
  // window by window side by side, each window handed once with the
  // members of every group, where their stamps are equal (what the sink
  // says must not depend on it). False: one group after the other.
  virtual bool takes_groups_together() { return false; }
  // The same records of the series `members`, which share one time variable:
  // per member its hundredths. By default handed to samples() one series
  // after the other.
  virtual void group_samples(const std::vector<size_t>& members, int64_t first,
                             const utc_time* times, const std::vector<const int64_t*>& hundredths,
                             size_t n) {
    for (size_t k = 0; k < members.size(); ++k) samples(members[k], first, times, hundredths[k], n);
  }
};

class cdf_source;

// Reads the ImagCDF file in `source` (named `name` in messages) into `sink`.
// Returns the number of errors; every one is in `messages`. What is held
// besides the sink is the file's descriptors and a window of records per
// series, whatever the file's size.
size_t read_imagcdf(cdf_source& source, const std::string& name, imagcdf_sink& sink,
                    std::vector<diagnostic>& messages);
// The same of bytes in memory.
size_t read_imagcdf(std::string_view bytes, const std::string& name, imagcdf_sink& sink,
                    std::vector<diagnostic>& messages);
// The same of the file at `path`, read by offset (a .gz file that is gzip
// data inflated as it is read); a file that cannot be opened is one error.
size_t read_imagcdf_file(const std::string& path, imagcdf_sink& sink,
                         std::vector<diagnostic>& messages);

// The cadence of an ImagCDF 1.3 name (_PT1S, _PT1M, _PT1H, any case), for a
// file of one sample, whose stamps cannot tell it.
sampling sampling_of_cdf_name(std::string_view name);

}  // namespace tovira
