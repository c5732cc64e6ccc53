// Writes an ImagCDF file for the Python module's tests, through the test CDF
// writer (tests/imagcdf_writer.h), from the values a test also writes as
// IAGA-2002 lines, so that a test can hold read_imagcdf against tovira-wdc
// and read_iaga on the same samples without a real file in the project.
//
//   imagcdf_fixture OUT plain|whole|variables < VALUES
//
// VALUES: a first line "CODE ELEMENTS", then one line per sample,
// "YEAR MONTH DAY SECOND V..." with each element's value in hundredths of
// its IAGA-2002 unit (nT, or minutes of arc for D and I), "-" for none.
// `whole`: the file gzipped whole; `variables`: the variables' records
// compressed in blocks of 60.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "imagcdf_writer.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "imagcdf_fixture: %s\n", why.c_str());
  return 2;
}

// The samples of standard input in `d`; false on a line it cannot read.
bool read_samples(std::istream& in, tovira_test::imagcdf_data& d) {
  if (!(in >> d.code >> d.elements)) return false;
  d.values.assign(d.elements.size(), {});
  int year = 0, month = 0, day = 0;
  int64_t second = 0;
  while (in >> year >> month >> day >> second) {
    d.stamps.push_back(tovira_test::test_tt2000(year, month, day, second));
    for (size_t e = 0; e < d.elements.size(); ++e) {
      std::string field;
      if (!(in >> field)) return false;
      const bool angle = d.elements[e] == 'D' || d.elements[e] == 'I';
      // IAGA-2002 gives angles in minutes of arc, ImagCDF in degrees.
      d.values[e].push_back(field == "-" ? d.fill
                                         : static_cast<double>(std::stoll(field)) /
                                               (angle ? 6000.0 : 100.0));
    }
  }
  return in.eof() && !d.stamps.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: imagcdf_fixture OUT plain|whole|variables < VALUES");
  const std::string kind = argv[2];
  tovira_test::imagcdf_data d;
  d.whole_file_gzip = kind == "whole";
  d.compressed = kind == "variables";
  d.blocking = d.compressed ? 60 : 0;
  if (!d.whole_file_gzip && !d.compressed && kind != "plain") return fail("no kind " + kind);
  try {
    if (!read_samples(std::cin, d)) return fail("cannot read the values on standard input");
  } catch (const std::exception&) {
    return fail("a value that is not a whole number of hundredths");
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << tovira_test::imagcdf_bytes(d);
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[1]);
  return 0;
}
