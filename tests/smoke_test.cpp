/*
 * Runs the built tovira with one operand and expects status 2 and the usage text.
 */
#include <gtest/gtest.h>

#include "test_support.h"

using namespace tovira_test;

TEST(Smoke, WrongArgumentCountShowsUsage) {
  run_result r = run_tovira({"a"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(banner + "\nExample:", 0), 0u);
}
