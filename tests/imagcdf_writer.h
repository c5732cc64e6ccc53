// ImagCDF files for tests, fuzz seeds and the benchmark, through the test CDF
// writer: the global attributes of the format, one GeomagneticField<E>
// variable per element with FILLVAL, VALIDMIN, VALIDMAX, UNITS and DEPEND_0,
// vector times for the vector elements and scalar times for F, S and G.
#pragma once

#include <string>
#include <vector>

#include "cdf_writer.h"

namespace tovira_test {

struct imagcdf_data {
  std::string code = "TST";
  std::string elements = "HDZF";
  std::string level = "4";
  std::vector<int64_t> stamps;              // TT2000, one per record
  std::vector<std::vector<double>> values;  // per element of `elements`, one per record
  bool whole_file_gzip = false;
  bool compressed = false;  // the variables' records
  int64_t blocking = 0;     // records per block; 0: one block
  double fill = 99999.0;
};

inline bool is_scalar(char e) {
  return e == 'F' || e == 'S' || e == 'G';
}

inline std::string stamp_bytes(const std::vector<int64_t>& stamps) {
  std::string out;
  for (int64_t t : stamps) out += le_bytes(static_cast<uint64_t>(t), 8);
  return out;
}

inline cdf_plan imagcdf_plan(const imagcdf_data& d) {
  cdf_plan s;
  s.whole_file_gzip = d.whole_file_gzip;
  s.globals = {{"FormatDescription", cdf_text("INTERMAGNET CDF Format")},
               {"FormatVersion", cdf_text("1.2")},
               {"Title", cdf_text("Geomagnetic time series data")},
               {"IagaCode", cdf_text(d.code)},
               {"ElementsRecorded", cdf_text(d.elements)},
               {"PublicationLevel", cdf_text(d.level)},
               {"ObservatoryName", cdf_text("Test")},
               {"Latitude", cdf_number(40.1)},
               {"Longitude", cdf_number(254.8)}};
  bool vector = false, scalar = false;
  for (size_t k = 0; k < d.elements.size(); ++k) {
    const char e = d.elements[k];
    cdf_var v;
    v.name = std::string("GeomagneticField") + e;
    for (double x : d.values[k]) v.values += le_double(x);
    v.blocking = d.blocking;
    v.compressed = d.compressed;
    const bool angle = e == 'D' || e == 'I';
    v.attributes["FIELDNAM"] = cdf_text(std::string("Geomagnetic Field Element ") + e);
    v.attributes["UNITS"] = cdf_text(angle ? "Degrees of arc" : "nT");
    v.attributes["FILLVAL"] = cdf_number(d.fill);
    v.attributes["VALIDMIN"] = cdf_number(angle ? -360.0 : -88880.0);
    v.attributes["VALIDMAX"] = cdf_number(angle ? 360.0 : 88880.0);
    v.attributes["DEPEND_0"] =
        cdf_text(is_scalar(e) ? "GeomagneticScalarTimes" : "GeomagneticVectorTimes");
    v.attributes["DISPLAY_TYPE"] = cdf_text("time_series");
    v.attributes["LABLAXIS"] = cdf_text(std::string(1, e));
    (is_scalar(e) ? scalar : vector) = true;
    s.vars.push_back(v);
  }
  for (const char* name : {"GeomagneticVectorTimes", "GeomagneticScalarTimes"}) {
    if (!(std::string(name).find("Vector") != std::string::npos ? vector : scalar)) continue;
    cdf_var t;
    t.name = name;
    t.type = cdf_t_tt2000;
    t.values = stamp_bytes(d.stamps);
    t.blocking = d.blocking;
    t.compressed = d.compressed;
    s.vars.push_back(t);
  }
  return s;
}

inline std::string imagcdf_bytes(const imagcdf_data& d) {
  return cdf_file_bytes(imagcdf_plan(d)).bytes;
}

}  // namespace tovira_test
