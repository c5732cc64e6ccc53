// QDD text for tests and fuzz seeds, in the file's column layout. Needs
// nothing but the standard library, so the fuzz build can use it too.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace tovira_test {

inline const std::string qdd_header = "YYYY MM Q1Q2Q3Q4Q5 Q6Q7Q8Q9Q0 D1D2D3D4D5";

// A QDD line with the given five quiet and five disturbed days.
inline std::string qdd_line(int year, int month, const std::array<int, 5>& q,
                            const std::array<int, 5>& d) {
  char line[64];
  std::snprintf(line, sizeof line, "%04d %02d %2d%2d%2d%2d%2d %2d%2d%2d%2d%2d %2d%2d%2d%2d%2d",
                year, month, q[0], q[1], q[2], q[3], q[4], 0, 0, 0, 0, 0, d[0], d[1], d[2], d[3],
                d[4]);
  return line;
}

// A QDD file for whole years: Q-days 1 to 5 and D-days 10 to 14 in every
// month, lines ended by `eol`; month `skip` (1 to 12) is left out.
inline std::string qdd_years(int first, int last, const std::string& eol = "\n", int skip = 0) {
  std::string text = qdd_header + eol;
  for (int y = first; y <= last; ++y) {
    for (int m = 1; m <= 12; ++m) {
      if (m != skip) text += qdd_line(y, m, {1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}) + eol;
    }
  }
  return text;
}

}  // namespace tovira_test
