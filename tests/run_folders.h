// The folders of one run of tovira or tovira-plot: DIR/wdc for the WDC files,
// an empty DIR/out and DIR/qdd.txt, as most run tests set them up.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace tovira_test {

struct run_folders {
  scratch_dir dir;
  fs::path wdc = dir / "wdc";
  fs::path out = dir / "out";
  fs::path qdd = dir / "qdd.txt";

  // The QDD file covers first_year..last_year.
  explicit run_folders(int first_year = 2001, int last_year = 2001) {
    fs::create_directories(wdc);
    fs::create_directories(out);
    write_file(qdd, qdd_years(first_year, last_year));
  }

  // The three operands WDC_DIR OUT_DIR QDD_FILE.
  std::vector<std::string> operands() const { return {wdc.string(), out.string(), qdd.string()}; }
};

}  // namespace tovira_test
