/*
 * Checks three lookups, dln, comp_first and qdi, against tables of inputs and expected positions.
 * Positions count from 0, and 0 is also the answer when nothing is found. For comp_first and qdi a
 * result of 0 is therefore ambiguous, while dln skips entry 0 and so returns 0 only for a failed
 * search.
 */
#include "support/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using tovira::missing_value;

constexpr float M = missing_value;
// Unequal to every value, the missing mark included, so dln has to take it as present.
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Search, DlnFindsTheFirstPresentValueAfterEntryZero) {
  struct row {
    std::vector<float> values;
    int32_t position;
  };
  const row rows[] = {
      {{}, 0},
      {{5.0f}, 0},
      {{M}, 0},
      {{M, 5.0f}, 1},
      {{M, M, 7.0f}, 2},
      {{M, M}, 0},
      {{3.0f, M, 4.0f}, 2},  // entry 0 is never looked at
      {{3.0f, 4.0f}, 1},
      {{M, nan}, 1},
      {{M, std::numeric_limits<float>::infinity()}, 1},
      // Only exact equality marks a missing hour.
      {{M, std::nextafter(M, 1e5f), 1.0f}, 1},
      {{M, M, M, M, M, -0.0f}, 5},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::dln(r.values), r.position) << ::testing::PrintToString(r.values);
  }
}

// With repeated values the lowest position wins: 2 in {1, 2, 2} gives 1. Looking for 1 in {9, 9,
// 9} gives 0, the same as a hit on the first entry.
TEST(Search, CompFirstFindsTheFirstEqualEntry) {
  struct row {
    std::vector<int32_t> entries;
    int32_t sought, position;
  };
  const row rows[] = {
      {{}, 5, 0},        {{5}, 5, 0},          {{5}, 6, 0},  // nothing found gives 0 as well
      {{1, 2, 2}, 2, 1}, {{7, 7, 8, 8}, 8, 2}, {{3, 4, 5}, 5, 2},
      {{-1, 0}, 0, 1},   {{9, 9, 9}, 1, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::comp_first(r.entries, r.sought), r.position)
        << ::testing::PrintToString(r.entries) << " sought " << r.sought;
  }
}

// The two vectors are parallel columns, and a row matches when the first holds the sought value
// and the second holds 1. For 1996 in {1995, 1996, 1996} with {12, 1, 1}, rows 1 and 2 both match
// and the answer is 1.
TEST(Search, QdiFindsTheFirstRowOfTheValueWithOneInTheSecondColumn) {
  struct row {
    std::vector<int32_t> first, second;
    int32_t sought, count, position;
  };
  const row rows[] = {
      {{1995, 1996, 1996}, {12, 1, 1}, 1996, 3, 1},
      {{1996, 1996}, {2, 3}, 1996, 2, 0},
      {{1996, 1995, 1996}, {1, 1, 1}, 1996, 3, 0},
      {{1995, 1995, 1995, 1996}, {1, 2, 3, 1}, 1996, 4, 3},
      {{1995, 1996}, {1, 1}, 1996, 1, 0},  // rows past the count are not read
      {{1996, 1997}, {2, 1}, 1997, 2, 1},
      {{1995, 1996, 1996}, {1, 2, 1}, 1996, 3, 2},  // a later month of the year comes first
      {{1997, 1996}, {1, 2}, 1996, 2, 0},           // the 1 must stand in the same row
  };
  for (const row& r : rows) {
    EXPECT_EQ(tovira::qdi(r.first.data(), r.second.data(), r.sought, r.count), r.position)
        << ::testing::PrintToString(r.first) << " " << ::testing::PrintToString(r.second);
  }
}

TEST(Search, QdiWithoutRowsReadsNoColumn) {
  // Null columns: any read would crash.
  EXPECT_EQ(tovira::qdi(nullptr, nullptr, 1996, 0), 0);
  EXPECT_EQ(tovira::qdi(nullptr, nullptr, 1996, -1), 0);
  // The lowest int32_t is the hard case for a bound, as subtracting one from it would overflow.
  EXPECT_EQ(tovira::qdi(nullptr, nullptr, 0, INT32_MIN), 0);
}

}  // namespace
