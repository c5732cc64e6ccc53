// Years drawn by the page tests: small WDC texts whose pictures are known.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wdc_text.h"

namespace tovira_test {

// Full year 2001 of X (nT) and D (tenths of minutes on a base of degrees):
// a negative bay of 300 on 15 MAR, 03 to 08 UT, and a step of +60 from
// 20 JUL 12 UT on, in both.
inline std::string signed_year() {
  wdc_days layout;
  layout.elements = "XD";
  layout.base = [](char e) { return e == 'D' ? 5 : 200; };
  layout.field = [](char, int month, int day, int hour) {
    int v = 500 + hour % 6;
    if (month == 3 && day == 15 && hour >= 3 && hour <= 8) v -= 300;
    if (month > 7 || (month == 7 && (day > 20 || (day == 20 && hour >= 12)))) v += 60;
    return std::to_string(v);
  };
  return wdc_text(layout);
}

// The same year of X, with F present in every record but never measured.
inline std::string year_with_an_empty_element() {
  wdc_days layout;
  layout.elements = "XF";
  layout.field = [](char e, int, int day, int hour) {
    return e == 'F' ? std::string("9999") : std::to_string(500 + (day + hour) % 9);
  };
  return wdc_text(layout);
}

// January 2001 of X measured only in its first hour: every other hour of the
// month is a gap filled with the value before it, and the months after hold
// no measured hour.
inline std::string filled_january() {
  wdc_days layout;
  layout.last_month = 1;
  layout.field = [](char, int, int day, int hour) {
    return day == 1 && hour == 0 ? std::string("500") : std::string("9999");
  };
  return wdc_text(layout);
}

// Full year 2001 of X (nT) and I (tenths of minutes on a base of 70 degrees):
// every hour of Q-days 3 to 5 one unit up, so the quiet level stands 0.6
// above the other days; day 20 of every month 36 up (288 hours at 35.4 from
// the quiet level, the 99th percentile), 10 hours of 21 JAN and 21 FEB 80 up
// and 5 hours of 22 MAR 80 down. In degrees as floats, the hours of I at
// 35.4 differ from each other by rounding, and some of them from the clip.
inline std::string year_with_ties_at_the_clip() {
  wdc_days layout;
  layout.elements = "XI";
  layout.base = [](char e) { return e == 'I' ? 70 : 200; };
  layout.field = [](char, int month, int day, int hour) {
    int v = 100 + 41 * hour;
    if (day >= 3 && day <= 5) v += 1;
    if (day == 20) v += 36;
    if (day == 21 && month <= 2 && hour < 10) v += 80;
    if (day == 22 && month == 3 && hour < 5) v -= 80;
    return std::to_string(v);
  };
  return wdc_text(layout);
}

// Z of 2001 near 45000 nT as a quiet observatory shows it: a daily curve of
// about 20 nT and a scatter of up to 2 nT; `plant` may change the field of
// any hour (given the month, day, hour and the quiet field).
inline std::string quiet_z(const std::function<int(int, int, int, int)>& plant = nullptr) {
  wdc_days layout;
  layout.elements = "Z";
  layout.base = [](char) { return 450; };
  layout.field = [plant](char, int m, int d, int h) {
    static const int curve[24] = {0,  0,  1, 1, 2, 4, 7, 11, 15, 18, 20, 19,
                                  16, 12, 8, 5, 3, 2, 1, 1,  0,  0,  0,  0};
    int day = d;
    for (int k = 1; k < m; ++k) day += month_days(2001, k);
    uint32_t i = static_cast<uint32_t>((day - 1) * 24 + h);
    int v = 100 + curve[h] + static_cast<int>((i * 2654435761u >> 16) % 5) - 2;
    return std::to_string(plant ? plant(m, d, h, v) : v);
  };
  return wdc_text(layout);
}

// quiet_z with a bay of up to 60 nT from 09 to 14 UT on 3 MAR, a Q-day:
// leaving it out moves March's quiet level by about 12 nT.
inline std::string quiet_z_with_a_bay_on_a_qday() {
  return quiet_z([](int m, int d, int h, int v) {
    static const int bay[24] = {0,  0,  0,  0, 0, 0, 0, 0, 0, 20, 45, 60,
                                60, 45, 20, 0, 0, 0, 0, 0, 0, 0,  0,  0};
    return m == 3 && d == 3 ? v + bay[h] : v;
  });
}

}  // namespace tovira_test
