// The benchmark's input: `gen_iaga DIR CODE YEAR` writes one IAGA-2002 file
// of one-minute X, Y, Z and F values per day of YEAR into DIR, about 100 kB
// each, the same bytes every time. The values drift and swing by the minute,
// a few minutes are missing and one hour a day has too few values.
// `gen_iaga --hourly DIR CODE YEAR` writes twelve month files of hourly
// values instead, `gen_iaga --second DIR CODE YEAR` one file of the first
// hour of 1 January in one-second values.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "iaga_text.h"
#include "wdc_text.h"

namespace fs = std::filesystem;

namespace {

std::string lower_case(std::string code) {
  for (char& c : code) c = static_cast<char>(c | 0x20);
  return code;
}

void hourly_months(const fs::path& dir, const std::string& code, int year) {
  const tovira_test::iaga_layout layout = tovira_test::layout("XYZF", code);
  int doy = 0;
  for (int month = 1; month <= 12; ++month) {
    std::string text = tovira_test::iaga_header(layout);
    for (int day = 1; day <= tovira_test::month_days(year, month); ++day) {
      ++doy;
      for (int h = 0; h < 24; ++h) {
        text += tovira_test::iaga_line(year, month, day, doy, 3600 * h + 1800,
                                       {2000000 + 50 * doy + h, -150000 + 3 * h, 4500000, 4900000});
      }
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d%02ddhor.hor", lower_case(code).c_str(), year, month);
    std::ofstream(dir / name, std::ios::binary) << text;
  }
}

void second_hour(const fs::path& dir, const std::string& code, int year) {
  std::string text = tovira_test::iaga_header(tovira_test::layout("XYZF", code));
  for (int s = 0; s < 3600; ++s) {
    text += tovira_test::iaga_line(year, 1, 1, 1, s, {2000000 + s % 7, -150000, 4500000, 4900000});
  }
  char name[64];
  std::snprintf(name, sizeof name, "%s%04d0101vsec.sec", lower_case(code).c_str(), year);
  std::ofstream(dir / name, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && (std::string(argv[1]) == "--hourly" || std::string(argv[1]) == "--second")) {
    fs::create_directories(argv[2]);
    (std::string(argv[1]) == "--hourly" ? hourly_months : second_hour)(argv[2], argv[3],
                                                                       std::stoi(argv[4]));
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_iaga [--hourly|--second] DIR CODE YEAR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string code = argv[2];
  const int year = std::stoi(argv[3]);
  fs::create_directories(dir);
  const tovira_test::iaga_layout layout = tovira_test::layout("XYZF", code);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  unsigned state = 12345;
  int doy = 0;
  std::vector<int64_t> v(4);
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= tovira_test::month_days(year, month); ++day) {
      ++doy;
      std::string text = tovira_test::iaga_header(layout);
      for (int m = 0; m < 1440; ++m) {
        state = state * 1103515245u + 12345u;
        const int64_t swing = static_cast<int64_t>(state >> 16 & 0x3ff) - 512;
        v = {2000000 + 50 * doy + swing, -150000 + 3 * m - swing, 4500000 + swing / 2,
             4900000 + swing};
        if ((state >> 8) % 500 == 0) v[static_cast<size_t>(m % 4)] = tovira_test::iaga_missing;
        if (m / 60 == doy % 24 && m % 60 < 7) v.assign(4, tovira_test::iaga_missing);
        text += tovira_test::iaga_line(year, month, day, doy, 60 * m, v);
      }
      char name[64];
      std::snprintf(name, sizeof name, "%s%04d%02d%02ddmin.min", lower.c_str(), year, month, day);
      std::ofstream(dir / name, std::ios::binary) << text;
    }
  }
  return 0;
}
