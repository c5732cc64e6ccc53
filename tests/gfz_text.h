// GFZ list text for tests and fuzz seeds, laid out as the published decade
// tables are. Needs nothing but the standard library.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace tovira_test {

inline const std::array<const char*, 12> gfz_month_names = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The head of a table: a title, the column heads and a blank line.
inline const std::string gfz_head =
    "                          Quietest Days                 Most Disturbed Days\n"
    "  Month\n"
    "            Q1  Q2  Q3  Q4  Q5    Q6  Q7  Q8  Q9  Q10   D1  D2  D3  D4  D5\n"
    "\n";

// A month line from its words: the fifteen day words (digits and a flag, as
// the lists write them) right-aligned in the table's columns.
inline std::string gfz_line(const std::string& month, const std::string& year,
                            const std::vector<std::string>& days) {
  std::string line = " " + month + " " + year + "  ";
  for (size_t k = 0; k < days.size(); ++k) {
    const std::string& word = days[k];
    bool flagged =
        !word.empty() && (word.back() == 'A' || word.back() == 'K' || word.back() == '*');
    std::string cell = flagged ? word : word + " ";
    if (k == 5 || k == 10) line += "  ";
    line += std::string(cell.size() < 4 ? 4 - cell.size() : 0, ' ') + cell;
  }
  return line;
}

// The day words of a month: Q1 to Q10, then D1 to D5.
inline std::vector<std::string> gfz_days(const std::array<int, 10>& q,
                                         const std::array<int, 5>& d) {
  std::vector<std::string> words;
  for (int day : q) words.push_back(std::to_string(day));
  for (int day : d) words.push_back(std::to_string(day));
  return words;
}

// `days` with its word `k` (0 for Q1, 10 for D1) replaced by `word`.
inline std::vector<std::string> with(std::vector<std::string> days, size_t k,
                                     const std::string& word) {
  days[k] = word;
  return days;
}

// The usual days of the fixtures: Q-days 1 to 10, D-days 20 to 24.
inline const std::vector<std::string> plain_days =
    gfz_days({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {20, 21, 22, 23, 24});

// A table of whole years with the plain days in every month, months
// `first_month` of `first` to `last_month` of `last`.
inline std::string gfz_months(int first, int first_month, int last, int last_month) {
  std::string text = gfz_head;
  for (int y = first; y <= last; ++y) {
    for (int m = (y == first ? first_month : 1); m <= (y == last ? last_month : 12); ++m) {
      text += gfz_line(gfz_month_names[m - 1], std::to_string(y), plain_days) + "\n";
      if (m % 6 == 0) text += "\n";
    }
  }
  return text;
}

// The QDD data line of a month with the plain days.
inline std::string plain_qdd_line(int year, int month) {
  char line[64];
  std::snprintf(line, sizeof line, "%04d %02d %2d%2d%2d%2d%2d %2d%2d%2d%2d%2d %2d%2d%2d%2d%2d",
                year, month, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 22, 23, 24);
  return line;
}

}  // namespace tovira_test
