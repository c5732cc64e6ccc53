// The same job as tovira, written the straightforward way with standard
// streams throughout: a std::istringstream per field, std::setw, std::fixed
// and std::setprecision per value, std::endl per line. It is the program a
// user would otherwise write, kept as the benchmark's baseline; it shares no
// code with tovira, and bench/run checks that its reports equal tovira's
// byte for byte before anything is timed.
//
//   tovira_baseline WDC_DIR OUT_DIR QDD_FILE
//
// The global locale stays the classic one, so every stream reads and writes
// as tovira does. It follows tovira on well-formed archives; where tovira rejects or warns
// about incomplete data it only stops with a short message.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one pass from argument list to reports. main loads the QDD rows once, then run_file takes
// each archive file through read_lines, decode, fill_gaps and year_days, and analyse writes the
// reports for every element that has records. Values and days of the year lie in parallel vectors,
// 24 entries per record, so finding a day's first entry also finds its 24 hours. Gaps must be
// filled before analyse, which does not test for missing values. An error goes through fail and
// ends the whole run, so later files are not processed.
const char* const month_names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// A letter's position here is also its index in the vector decode returns; run_file turns the
// index back into the letter, so the order fixes both the lookup and the order of the report
// blocks.
const std::string elements = "XYZFHDI";
// 9999 is exactly representable as a float, so comparing with == and != is reliable.
const float missing = 9999.0f;

[[noreturn]] void fail(const std::string& message) {
  std::cout.flush();
  std::cerr << message << std::endl;
  std::exit(1);
}

// Leading blanks are skipped, so " 5" gives 5; a blank or non-numeric field gives 0 rather than an
// error.
int to_int(const std::string& text) {
  std::istringstream in(text);
  int value = 0;
  in >> value;
  return value;
}

float to_float(const std::string& text) {
  std::istringstream in(text);
  float value = 0;
  in >> value;
  return value;
}

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Adds the lengths of the earlier months to the day: 1 March is 1 + 31 + 28 = 60 in 2021 and 61 in
// 2020. The month must be 1 to 12, as it indexes the table in days_in_month.
int day_of_year(int day, int month, int year) {
  int n = day;
  for (int m = 1; m < month; ++m) n += days_in_month(m, year);
  return n;
}

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("Cannot open " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

struct qdd_row {
  int year, month;
  int days[10];  // q1 to q5, then d1 to d5
};

std::vector<qdd_row> read_qdd(const std::string& path) {
  std::vector<qdd_row> rows;
  for (const std::string& line : read_lines(path)) {
    // The last field read below starts at 30 + 2 * 4 = 38 and is two wide, so 40 characters are
    // just enough for every substr. Shorter lines and those starting with 'Y' are skipped.
    if (line.size() < 40 || line[0] == 'Y') continue;
    qdd_row row;
    row.year = to_int(line.substr(0, 4));
    row.month = to_int(line.substr(5, 2));
    for (int k = 0; k < 5; ++k) {
      row.days[k] = to_int(line.substr(8 + 2 * k, 2));
      row.days[5 + k] = to_int(line.substr(30 + 2 * k, 2));
    }
    rows.push_back(row);
  }
  return rows;
}

// The Q-days and D-days of every month of `year` as days of the year.
std::vector<std::vector<int>> year_days(const std::vector<qdd_row>& rows, int year) {
  size_t first = 0;
  while (first < rows.size() && !(rows[first].year == year && rows[first].month == 1)) ++first;
  // Also catches a year that was not found, since first then equals rows.size(). The twelve rows
  // from January on are taken as they stand, so they must be consecutive and in month order for
  // days[m] to belong to month m + 1.
  if (first + 12 > rows.size()) fail("No Q-days and D-days for " + std::to_string(year));
  std::vector<std::vector<int>> days(12);
  for (int m = 0; m < 12; ++m) {
    const qdd_row& row = rows[first + m];
    for (int k = 0; k < 10; ++k) days[m].push_back(day_of_year(row.days[k], row.month, row.year));
  }
  return days;
}

// Returns bare names in the order readdir gives them, which is not sorted; the caller puts the
// directory in front.
std::vector<std::string> wdc_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) fail("Cannot open " + dir);
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() > 4) {
      std::string tail = name.substr(name.size() - 3);
      if (tail == "wdc" || tail == "WDC") names.push_back(name);
    }
  }
  closedir(d);
  return names;
}

struct series {
  std::vector<float> values;
  std::vector<int> days;
};

// Appends in file order without sorting, so records of one element must already be in date order
// for the later month arithmetic. The year comes from the caller, not from each record.
std::vector<series> decode(const std::vector<std::string>& lines, int year) {
  std::vector<series> all(7);
  for (const std::string& line : lines) {
    if (line.size() < 120) fail("Record too short");
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[7])));
    size_t e = elements.find(letter);
    if (e == std::string::npos) continue;
    int month = to_int(line.substr(5, 2));
    int day = to_int(line.substr(8, 2));
    int base = to_int(line.substr(16, 4));
    for (int h = 0; h < 24; ++h) {
      std::string field = line.substr(20 + 4 * h, 4);
      float value = missing;
      if (letter == 'D' || letter == 'I') {
        float x = to_float(field);
        // The missing mark is tested on the raw field, before the base is added. With base 12, a
        // field of 300 gives 300 / 600 + 12 = 12.5.
        if (x != missing) value = x / 600.0f + static_cast<float>(base);
      } else {
        int n = to_int(field);
        // Here the base counts hundreds: base 200 and field 345 give 20345.
        if (n != 9999) value = static_cast<float>(100 * base + n);
      }
      all[e].values.push_back(value);
      all[e].days.push_back(day_of_year(day, month, year));
    }
  }
  return all;
}

// A gap at the start takes the first value present, any other gap the value before it: missing,
// missing, 8 becomes 8, 8, 8, and 5, missing, 7 becomes 5, 5, 7. A series with no value present
// stays all missing.
void fill_gaps(std::vector<float>& v) {
  if (v.empty()) return;
  if (v[0] == missing) {
    auto present = std::find_if(v.begin() + 1, v.end(), [](float x) { return x != missing; });
    if (present != v.end()) v[0] = *present;
  }
  // Going forward matters: each filled value is the source for the next, so one pass closes a gap
  // of any length.
  for (size_t j = 1; j < v.size(); ++j) {
    if (v[j] == missing) v[j] = v[j - 1];
  }
}

// Each record adds its day 24 times, so the first match is hour 0 and the 23 entries after it are
// the same record's other hours.
size_t first_hour(const std::vector<int>& days, int day) {
  auto at = std::find(days.begin(), days.end(), day);
  if (at == days.end()) fail("Day " + std::to_string(day) + " not in the file");
  return static_cast<size_t>(at - days.begin());
}

void analyse(const series& s, const std::string& element, int year,
             const std::vector<std::vector<int>>& qd, std::ofstream& summary,
             std::ofstream& daily) {
  const std::vector<float>& v = s.values;
  int decimals = element == "D" || element == "I" ? 4 : 2;
  for (int month = 1; month <= 12; ++month) {
    int month_days = days_in_month(month, year);
    std::vector<size_t> start;
    // Entries 0 to 4 are the Q-days and 5 to 9 the D-days, the order read_qdd stores them in; the
    // two loops below depend on it.
    for (int k = 0; k < 10; ++k) start.push_back(first_hour(s.days, qd[month - 1][k]));
    // The sums stay in float and are added day by day, hour by hour. A double or another order
    // could round differently and change the last printed digits, which must match tovira's. The
    // divisor 120 is 5 days of 24 hours.
    float q_sum = 0, d_sum = 0;
    for (int k = 0; k < 5; ++k) {
      for (int h = 0; h < 24; ++h) q_sum += v[start[k] + h];
    }
    for (int k = 5; k < 10; ++k) {
      for (int h = 0; h < 24; ++h) d_sum += v[start[k] + h];
    }
    float q_avg = q_sum / 120.0f, d_avg = d_sum / 120.0f;
    size_t month_start = first_hour(s.days, day_of_year(1, month, year));
    size_t month_hours = static_cast<size_t>(month_days) * 24;
    // Guards both the monthly sum and the daily loop below, which index straight on from
    // month_start and so take the month's days to be stored without a break.
    if (month_start + month_hours > v.size()) fail("Month runs past the end of the file");
    float a_sum = 0;
    for (size_t j = 0; j < month_hours; ++j) a_sum += v[month_start + j];
    float a_avg = a_sum / static_cast<float>(month_hours);
    // The reference curve: for each hour, the mean of that hour over the five Q-days. Every day of
    // the month is compared with it hour by hour.
    float quiet[24];
    for (int h = 0; h < 24; ++h) {
      float level = 0;
      for (int k = 0; k < 5; ++k) level += v[start[k] + h];
      quiet[h] = level / 5.0f;
    }

    float sum_of_delta = 0;
    for (int d = 1; d <= month_days; ++d) {
      // Day 1 starts at month_start itself, day 3 at month_start + 48.
      size_t base = month_start + 24 * static_cast<size_t>(d - 1);
      daily << std::setw(5) << year << std::setw(6) << month_names[month - 1] << std::setw(6) << d
            << std::setw(10) << element;
      float day_sum = 0;
      for (int h = 0; h < 24; ++h) {
        float deviation = std::fabs(v[base + h] - quiet[h]);
        day_sum += deviation;
        daily << std::fixed << std::setprecision(2) << std::setw(14) << deviation;
      }
      // Adds up whole-day sums rather than single deviations; in float the two can round
      // differently.
      sum_of_delta += day_sum;
      daily << std::setw(4) << "D:" << std::fixed << std::setprecision(2) << std::setw(14)
            << day_sum << std::endl;
    }
    summary << std::setw(5) << year << std::setw(6) << month_names[month - 1] << std::setw(10)
            << element << std::fixed << std::setprecision(2) << std::setw(14) << sum_of_delta
            << std::setprecision(decimals) << std::setw(14) << q_avg << std::setw(14) << d_avg
            << std::setw(14) << a_avg << std::endl;
  }
}

void run_file(const std::string& wdc_dir, const std::string& out_dir,
              const std::vector<qdd_row>& qdd, const std::string& name) {
  std::string path = wdc_dir + name;
  std::cout << "Reading: " << path << "\n";
  std::vector<std::string> lines = read_lines(path);
  if (lines.empty() || lines[0].size() < 120) fail("Not correct WDC file: " + name + " !");
  std::string station = lines[0].substr(0, 3);
  // The first record holds the year in two parts, the century at 14 and the last two digits at 3:
  // "20" and "21" join to 2021. This one year is used for the whole file.
  int year = to_int(lines[0].substr(14, 2) + lines[0].substr(3, 2));
  std::vector<series> all = decode(lines, year);
  for (series& s : all) fill_gaps(s.values);
  std::vector<std::vector<int>> qd = year_days(qdd, year);

  std::string stem = out_dir + station + "_" + std::to_string(year);
  std::ofstream summary(stem + ".txt");
  std::ofstream daily(stem + "_dh.txt");
  if (!summary || !daily) fail("\n Can't open output text file");
  summary << std::setw(5) << "YEAR" << std::setw(6) << "MONTH" << std::setw(10) << "COMPONENT"
          << std::setw(14) << "SUM OF DELTA" << std::setw(14) << "Q AVERAGES" << std::setw(14)
          << "D AVERAGES" << std::setw(14) << "A AVERAGES" << std::endl;
  daily << std::setw(5) << "YEAR" << std::setw(6) << "MONTH" << std::setw(10) << "COMPONENT"
        << std::setw(14) << "24H 1D" << std::endl;
  for (size_t e = 0; e < all.size(); ++e) {
    // An element without records leaves no lines in the reports; without this test first_hour
    // would stop the run on the empty series.
    if (!all[e].values.empty()) {
      analyse(all[e], elements.substr(e, 1), year, qd, summary, daily);
    }
  }
  summary.close();
  daily.close();
  std::cout << "Output file: " << stem << ".txt" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // The banner has no line end of its own, which is why the usage message starts with one. Wrong
  // usage returns 2, while fail exits with 1.
  std::cerr << "< tovira 1.0, Apr 25, 2024 >";
  if (argc != 4) {
    std::cerr << "\nusage: tovira_baseline WDC_DIR OUT_DIR QDD_FILE\n";
    return 2;
  }
  std::string wdc_dir = with_slash(argv[1]), out_dir = with_slash(argv[2]);
  std::cout << "\nReading: " << argv[3] << "\n";
  std::vector<qdd_row> qdd = read_qdd(argv[3]);
  for (const std::string& name : wdc_names(wdc_dir)) run_file(wdc_dir, out_dir, qdd, name);
  return 0;
}
