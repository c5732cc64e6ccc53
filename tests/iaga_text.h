// IAGA-2002 text for tests, fuzz seeds and the benchmark's input: a header
// with the labels tovira-wdc reads, the column heads, and data lines of
// values given in hundredths. Needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tovira_test {

struct iaga_layout {
  std::string code = "TST";
  std::string elements = "XYZF";  // one column head per letter
  std::string reported;           // the Reported line; "" gives `elements`
  std::string data_type = "definitive";
  std::string eol = "\n";
};

inline iaga_layout layout(std::string elements, std::string code = "TST", std::string reported = "",
                          std::string data_type = "definitive", std::string eol = "\n") {
  iaga_layout l;
  l.code = std::move(code);
  l.elements = std::move(elements);
  l.reported = std::move(reported);
  l.data_type = std::move(data_type);
  l.eol = std::move(eol);
  return l;
}

// The header lines, a comment among them, and the column heads.
inline std::string iaga_header(const iaga_layout& l) {
  auto line = [&l](const std::string& label, const std::string& value) {
    std::string s = " " + label;
    s.resize(24, ' ');
    s += value;
    s.resize(69, ' ');
    return s + "|" + l.eol;
  };
  std::string text = line("Format", "IAGA-2002") + line("Source of Data", "tests") +
                     line("Station Name", "Test") + line("IAGA CODE", l.code) +
                     line("Reported", l.reported.empty() ? l.elements : l.reported) +
                     " # a comment among the header lines" + l.eol + line("Data Type", l.data_type);
  std::string heads = "DATE       TIME         DOY";
  for (char e : l.elements) heads += "     " + l.code + e;
  heads.resize(69, ' ');
  return text + heads + "|" + l.eol;
}

// A value of `hundredths` as the format writes it: F10.2 ("  20735.93").
inline void append_value(std::string& out, int64_t hundredths) {
  char digits[24];
  int n = 0;
  const int64_t a = hundredths < 0 ? -hundredths : hundredths;
  int64_t rest = a;
  for (int k = 0; k < 2 || rest > 0 || k < 3; ++k) {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
    if (k == 1) digits[n++] = '.';
  }
  if (hundredths < 0) digits[n++] = '-';
  for (int pad = n; pad < 10; ++pad) out += ' ';
  while (n > 0) out += digits[--n];
}

inline void append_digits(std::string& out, int value, int width) {
  char d[12];
  for (int k = width - 1; k >= 0; --k, value /= 10) d[k] = static_cast<char>('0' + value % 10);
  out.append(d, static_cast<size_t>(width));
}

// One data line: date, time of day in seconds, DOY and the values.
inline std::string iaga_line(int year, int month, int day, int doy, int second,
                             const std::vector<int64_t>& hundredths,
                             const std::string& eol = "\n") {
  std::string s;
  s.reserve(80);
  append_digits(s, year, 4);
  s += '-';
  append_digits(s, month, 2);
  s += '-';
  append_digits(s, day, 2);
  s += ' ';
  append_digits(s, second / 3600, 2);
  s += ':';
  append_digits(s, second / 60 % 60, 2);
  s += ':';
  append_digits(s, second % 60, 2);
  s += ".000 ";
  append_digits(s, doy, 3);
  s += "   ";
  for (int64_t v : hundredths) append_value(s, v);
  return s + eol;
}

// "not observed" and "missing", as the format writes them.
inline constexpr int64_t iaga_not_observed = 8888800;
inline constexpr int64_t iaga_missing = 9999900;

}  // namespace tovira_test
