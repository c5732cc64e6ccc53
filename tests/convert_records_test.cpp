// The converter's WDC records from hourly sums given directly, for what the
// reader never lets through: a mean below the lowest tabular base.
#include <gtest/gtest.h>

#include "convert/records.h"

namespace {

TEST(ConvertRecords, BaseThatDoesNotFitNamesElementAndDay) {
  tovira::station_year sy;
  sy.code = "TST";
  sy.year = 2001;
  sy.step = tovira::sampling::hour;
  tovira::element_hours& x = sy.hours_of(0);
  x.observed = true;
  const size_t hour = 24 * 40 + 5;  // 10 February, 05 h
  x.sum[hour] = -10000000;          // -100000.00 nT: the base would be -1000
  x.count[hour] = 1;
  const tovira::wdc_year out = tovira::wdc_year_records(sy);
  EXPECT_EQ(out.problem,
            "the tabular base of X on 2001-02-10, -1000, does not fit into four characters");
  x.sum[hour] = -9990000;  // -99900.00 nT, on the lowest base
  const tovira::wdc_year fits = tovira::wdc_year_records(sy);
  EXPECT_EQ(fits.problem, "");
  EXPECT_EQ(fits.text.substr(31 * 121 + 9 * 121 + 16, 4), "-999");
}

}  // namespace
