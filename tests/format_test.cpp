/*
 * Checks the formatters that write a right-aligned field into a caller's buffer and return the end
 * of what they wrote. Small helpers turn such a write into a string, which is compared with a
 * hand-written table or with what snprintf gives for the same value and width. The random sweeps
 * use fixed seeds, so that a failure comes back on the next run. Tests of the field's bounds fill
 * the buffer with '#' first and look for changes after the returned end. The run formatter is
 * compared with put_fixed field by field, so it relies on the put_fixed tests for the figures
 * themselves.
 */
#include "support/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using tovira::max_field_chars;

// The end pointer gives the length, so no terminator is needed. One field has to fit
// max_field_chars: the longest figure in the table takes 45 characters (sign, 39 digits, point, 4
// decimals), and the widest field asked for is 64.
std::string fixed(float value, int width, int decimals) {
  char buf[max_field_chars];
  return std::string(buf, tovira::put_fixed(buf, value, width, decimals));
}

// Widening a float to double is exact, so snprintf rounds the very value that put_fixed gets.
std::string printf_fixed(float value, int width, int decimals) {
  char buf[2 * max_field_chars];
  int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(value));
  return std::string(buf, n);
}

std::string integer(int32_t value, int width) {
  char buf[max_field_chars];
  return std::string(buf, tovira::put_int(buf, value, width));
}

std::string text(std::string_view value, int width) {
  char buf[max_field_chars];
  return std::string(buf, tovira::put_text(buf, value, width));
}

// The next float towards minus infinity, so a negative value grows in magnitude. Below 2^50 the
// step is 2^26: 1125899906842624 becomes 1125899839733760.
float below(float v) {
  return std::nextafter(v, -INFINITY);
}
// The counterpart of `below`. From 2^50 upwards the step doubles to 2^27, which gives
// 1125900041060352.
float above(float v) {
  return std::nextafter(v, INFINITY);
}

// Magnitudes below 2^50 take the integer path, 2^50 itself the general one.
constexpr float fast_limit = 0x1p50f;

// `width` is a minimum, and a longer figure is written whole. With 2 decimals 0.125 lies exactly
// between 0.12 and 0.13 and goes to the even 0.12, 0.375 goes to 0.38, and the float next above
// 0.125 is no tie any more and gives 0.13.
struct fixed_case {
  float value;
  int width;
  int decimals;
  const char* expected;
};

// The exact binary value decides, ties go to even, and a negative value that
// rounds to zero keeps its sign.
const fixed_case fixed_cases[] = {
    {0.125f, 0, 2, "0.12"},
    {0.375f, 0, 2, "0.38"},
    {1.125f, 0, 2, "1.12"},
    {below(0.125f), 0, 2, "0.12"},
    {above(0.125f), 0, 2, "0.13"},
    {below(0.375f), 0, 2, "0.37"},
    {0.03125f, 0, 4, "0.0312"},
    {0.09375f, 0, 4, "0.0938"},
    {above(0.03125f), 0, 4, "0.0313"},
    {1000000.125f, 0, 2, "1000000.12"},
    {1000000.375f, 0, 2, "1000000.38"},
    {0.005f, 0, 2, "0.00"},  // the float is just below 0.005
    {above(0.005f), 0, 2, "0.01"},
    {2.675f, 0, 2, "2.67"},
    {0.995f, 0, 2, "1.00"},  // and this one just above 0.995
    {below(0.995f), 0, 2, "0.99"},
    {99.995f, 0, 2, "100.00"},
    {0.0f, 0, 2, "0.00"},
    {-0.0f, 0, 2, "-0.00"},
    {-0.0f, 14, 4, "       -0.0000"},
    {-0.001f, 0, 2, "-0.00"},
    {-0.00004f, 0, 4, "-0.0000"},
    {-0.006f, 0, 2, "-0.01"},
    {0.00005f, 0, 4, "0.0000"},  // just below 0.00005
    {above(0.00005f), 0, 4, "0.0001"},
    {0.0003f, 0, 4, "0.0003"},
    {-0.00015f, 0, 4, "-0.0002"},
    {FLT_TRUE_MIN, 0, 4, "0.0000"},
    {-FLT_MIN, 0, 2, "-0.00"},
    {9999.0f, 14, 2, "       9999.00"},
    {9999.0f, 14, 4, "     9999.0000"},
    {-89.99999f, 14, 4, "      -90.0000"},
    {359.12345f, 14, 4, "      359.1234"},
    {1e7f, 0, 2, "10000000.00"},
    {16777217.0f, 0, 2, "16777216.00"},
    {below(fast_limit), 0, 4, "1125899839733760.0000"},
    {fast_limit, 0, 4, "1125899906842624.0000"},
    {above(fast_limit), 0, 2, "1125900041060352.00"},
    {-below(fast_limit), 22, 4, "-1125899839733760.0000"},
    {FLT_MAX, 14, 4, "340282346638528859811704183484516925440.0000"},
    {-FLT_MAX, 0, 2, "-340282346638528859811704183484516925440.00"},
    {-FLT_MAX, 64, 4, "                   -340282346638528859811704183484516925440.0000"},
    {NAN, 5, 2, "  nan"},
    {-NAN, 5, 2, " -nan"},
    {INFINITY, 0, 4, "inf"},
    {-INFINITY, 14, 2, "          -inf"},
    {1.5f, 5, 2, " 1.50"},
    {-1.5f, 5, 2, "-1.50"},
    {-12.5f, 5, 2, "-12.50"},
    {123456.78f, 5, 2, "123456.78"},
    {1234.5f, 14, 2, "       1234.50"},
};

TEST(PutFixed, EdgeCases) {
  for (const fixed_case& c : fixed_cases) {
    SCOPED_TRACE(std::string(c.expected) + " from " + std::to_string(c.value));
    EXPECT_EQ(fixed(c.value, c.width, c.decimals), c.expected);
    // Holds the table itself against the C library: if this line fails too, the expected text is
    // in doubt and not only put_fixed.
    EXPECT_EQ(printf_fixed(c.value, c.width, c.decimals), c.expected);
  }
}

// The padding is written with wide stores; none may reach past the field.
TEST(PutFixed, WritesOnlyItsField) {
  // The widths lie on both sides of 4, 8 and 16, where a store of several bytes would first reach
  // too far. 3e30 has 31 whole digits and outgrows the narrower fields, so that there is nothing
  // to pad.
  for (int width : {0, 3, 4, 5, 7, 8, 9, 12, 14, 16, 17, 20, 22, 40, 64}) {
    for (float v : {0.5f, -3.25f, 12345.678f, -1e9f, 3e30f, NAN}) {
      for (int decimals : {2, 4}) {
        // Twice the size of a field, so that a store running past the field lands in the '#' fill
        // and can be seen.
        char buf[2 * max_field_chars];
        std::memset(buf, '#', sizeof buf);
        std::string expected = printf_fixed(v, width, decimals);
        char* end = tovira::put_fixed(buf, v, width, decimals);
        EXPECT_EQ(std::string(buf, end), expected);
        // npos means that each byte from the returned end to the end of the buffer is still '#'.
        EXPECT_EQ(std::string(end, buf + sizeof buf).find_first_not_of('#'), std::string::npos)
            << expected;
      }
    }
  }
}

TEST(PutInt, WritesOnlyItsField) {
  for (int width : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16, 17, 30}) {
    for (int32_t v : {0, 7, -7, 1995, -31, 123456, INT_MIN}) {
      char buf[2 * max_field_chars];
      std::memset(buf, '#', sizeof buf);
      // Width 30 and the terminator take 31 characters, the most that any pair here needs.
      char expected[32];
      int n = std::snprintf(expected, sizeof expected, "%*d", width, static_cast<int>(v));
      char* end = tovira::put_int(buf, v, width);
      EXPECT_EQ(std::string(buf, end), std::string(expected, n));
      EXPECT_EQ(std::string(end, buf + sizeof buf).find_first_not_of('#'), std::string::npos)
          << expected;
    }
  }
}

// Covers decimals other than the 2 and 4 used elsewhere. With 0 decimals, 0.5 and 2.5 are exact
// ties and become 0 and 2, with no point written.
TEST(PutFixed, OtherDecimalsFollowPrintf) {
  for (int decimals : {0, 1, 3, 6}) {
    for (float v : {0.5f, 2.5f, -0.05f, 1234.5678f, 1e20f}) {
      EXPECT_EQ(fixed(v, 12, decimals), printf_fixed(v, 12, decimals))
          << v << " with " << decimals << " decimals";
    }
  }
}

// Compares a stream of floats with printf for both decimals and a mix of
// widths; stops at the first few mismatches.
template <typename Draw>
void expect_like_printf(int count, Draw draw) {
  static constexpr int widths[] = {0, 5, 14, 22};
  int failures = 0;
  // The count is tested only between values and one value can fail for both decimals, so at most
  // six failures are reported.
  for (int i = 0; i < count && failures < 5; ++i) {
    float v = draw();
    int width = widths[i % 4];
    for (int decimals : {2, 4}) {
      std::string expected = printf_fixed(v, width, decimals);
      std::string actual = fixed(v, width, decimals);
      if (actual != expected) {
        ++failures;
        // The bits identify the float exactly, which its printed decimals may not; they can be put
        // straight into a new table row.
        ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<uint32_t>(v) << " width "
                      << std::dec << width << " decimals " << decimals << ": \"" << actual
                      << "\" instead of \"" << expected << "\"";
      }
    }
  }
}

TEST(PutFixed, RandomBitPatternsLikePrintf) {
  std::mt19937 rng(20240611);
  // Each bit pattern is equally likely, so subnormals, huge values, infinities and NaNs all turn
  // up; about 1 in 256 is an infinity or a NaN. The cast is needed because the generator's result
  // type may be wider than 32 bits, and bit_cast wants equal sizes.
  expect_like_printf(1000000, [&] { return std::bit_cast<float>(static_cast<uint32_t>(rng())); });
}

// Observatory-sized figures: deviations, averages in nT, angles, and values
// built from cents and half-cents, where ties and near-ties gather.
TEST(PutFixed, RealisticValuesLikePrintf) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> deviation(0.0f, 5000.0f);
  std::uniform_real_distribution<float> average(-1e6f, 1e6f);
  std::uniform_real_distribution<float> angle(-90.0f, 360.0f);
  std::uniform_int_distribution<int> cents(-2000000, 2000000);
  int i = 0;
  expect_like_printf(1000000, [&] {
    switch (i++ % 4) {
      case 0:
        return deviation(rng);
      case 1:
        return average(rng);
      case 2:
        return angle(rng);
      default:
        // Odd numbers give half-cents: 25 / 200 is 0.125, an exact tie, while 201 / 200 is 1.005,
        // which no float holds, so the nearest one lies just beside the tie. The numbers stay
        // below 2^24 and are therefore exact as floats before the division.
        return static_cast<float>(cents(rng)) / 200.0f;
    }
  });
}

struct int_case {
  int32_t value;
  int width;
  const char* expected;
};

// The sign counts towards the width: -31 in 6 gets three blanks. INT_MIN is here because its
// magnitude, 2147483648, does not fit an int32_t, so simply negating the value would overflow.
const int_case int_cases[] = {
    {0, 0, "0"},
    {0, 5, "    0"},
    {7, 1, "7"},
    {1995, 5, " 1995"},
    {31, 6, "    31"},
    {-31, 6, "   -31"},
    {-1, 0, "-1"},
    {100, 2, "100"},
    {123456, 5, "123456"},
    {99999, 5, "99999"},
    {INT_MAX, 0, "2147483647"},
    {INT_MIN, 0, "-2147483648"},
    {INT_MIN, 14, "   -2147483648"},
};

TEST(PutInt, Cases) {
  for (const int_case& c : int_cases) {
    EXPECT_EQ(integer(c.value, c.width), c.expected) << c.value << " in " << c.width;
  }
}

TEST(PutInt, PowersOfTenAndNeighboursLikePrintf) {
  // 64 bits let p step from 1,000,000,000 to 10,000,000,000 and end the loop, where an int would
  // overflow.
  for (int64_t p = 1; p <= INT_MAX; p *= 10) {
    // The digit count changes between these neighbours, as from 99 to 100. In width 8 the longer
    // figures also outgrow the field.
    for (int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1}) {
      if (v < INT_MIN || v > INT_MAX) continue;
      char buf[32];
      int n = std::snprintf(buf, sizeof buf, "%*d", 8, static_cast<int>(v));
      EXPECT_EQ(integer(static_cast<int32_t>(v), 8), std::string(buf, n));
    }
  }
}

// Text longer than its field is never cut: the 12 characters of "SUM OF DELTA" stay whole in width
// 5. An empty text gives blanks alone.
TEST(PutText, RightAlignsAndWidens) {
  EXPECT_EQ(text("JAN", 6), "   JAN");
  EXPECT_EQ(text("D:", 4), "  D:");
  EXPECT_EQ(text("SUM OF DELTA", 5), "SUM OF DELTA");
  EXPECT_EQ(text("", 3), "   ");
}

}  // namespace

namespace {

// A run of figures reads exactly as put_fixed writes each in its field, at
// every magnitude on either side of the limit of the blank-field layout, for
// wide figures among narrow ones and for fields too narrow for that layout.
// Nothing is written past the run.
TEST(PutFixedRun, MatchesPutFixedFieldByField) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> wide(-1e9f, 1e9f);
  std::uniform_real_distribution<float> small(-50.0f, 50.0f);
  // Floats near 1e9 are 64 apart, so below(1e9f) is 999,999,936: nine whole digits against the ten
  // of 1e9 itself.
  std::vector<float> values = {0.0f,        -0.0f,        0.005f,      0.125f,   -0.001f, 9999.0f,
                               below(1e9f), -below(1e9f), 16777217.0f, 123.455f, 1e9f,    -1e9f,
                               FLT_MAX,     INFINITY,     -INFINITY,   NAN,      9e30f};
  // Both sides of the whole part's digit counts, and of 10,000 (small figures
  // are put together from a table of whole parts below it).
  for (float edge : {9.995f, 99.995f, 999.995f, 9999.995f, 9999.994f, 10000.0f, 9999.9951f}) {
    // Three floats per edge: the one before it, the edge itself and the one after. `k` only counts
    // them; it shares the float type of `v` because one declaration makes both.
    for (float v = std::nextafter(edge, 0.0f), k = 0; k < 3; ++k, v = std::nextafter(v, 1e9f)) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  // Wide and small figures alternate, so that a run of 3 or 24 holds both kinds side by side.
  for (int i = 0; i < 200000; ++i) values.push_back(i % 2 ? wide(rng) : small(rng));
  for (int width : {14, 13, 12, 0}) {
    for (size_t count : {size_t{1}, size_t{3}, size_t{24}}) {
      // A last run that is not full is left out: 200,059 values in runs of 24 leave 19 over. Runs
      // of 1 still cover every value.
      for (size_t at = 0; at + count <= values.size(); at += count) {
        std::string expected;
        for (size_t i = 0; i < count; ++i) expected += fixed(values[at + i], width, 2);
        // Room for 24 fields of twice the largest size, so that long figures such as FLT_MAX fit
        // and the byte at `end` lies inside the array.
        char line[24 * 2 * max_field_chars + 8];
        std::memset(line, '#', sizeof line);
        char* end = tovira::put_fixed_run(line, values.data() + at, count, width);
        ASSERT_EQ(std::string(line, end), expected) << values[at] << " width " << width;
        ASSERT_EQ(*end, '#');
      }
    }
  }
}

}  // namespace
