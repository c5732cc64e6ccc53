// IAF day blocks for tests and fuzz seeds: 5888 little-endian words, written
// from the format's word table on their own (nothing shared with the reader).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tovira_test {

struct iaf_layout {
  std::string station = " TST";      // as the 4 bytes of word 1
  std::string orientation = "XYZG";  // word 6, 4 bytes
  int version = 3;                   // word 15's first byte
  int data_type = 0;                 // its second
  int year = 2015;
};

// The words of element e (0-3) at minute m and hour h of a day (day of the year).
using iaf_minutes = std::function<int32_t(int doy, int e, int m)>;
using iaf_hours = std::function<int32_t(int doy, int e, int h)>;

inline void put_word(std::string& b, size_t word, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) b[4 * (word - 1) + i] = static_cast<char>(u >> (8 * i) & 0xff);
}

inline void put_text(std::string& b, size_t word, const std::string& four) {
  for (size_t i = 0; i < 4; ++i) b[4 * (word - 1) + i] = i < four.size() ? four[i] : ' ';
}

inline std::string iaf_block(const iaf_layout& l, int doy, const iaf_minutes& minute,
                             const iaf_hours& hour) {
  std::string b(23552, '\0');
  put_text(b, 1, l.station);
  put_word(b, 2, l.year * 1000 + doy);
  put_word(b, 3, 49863);
  put_word(b, 4, 254764);
  put_word(b, 5, 1682);
  put_text(b, 6, l.orientation);
  put_text(b, 7, " TST");
  put_word(b, 8, 10000);
  put_text(b, 9, "IMAG");
  put_text(b, 10, "  RC");
  put_word(b, 11, 500);
  put_word(b, 12, 125);
  put_text(b, 13, "HDZF");
  put_text(b, 14, "1601");
  b[56] = static_cast<char>(l.version);
  b[57] = static_cast<char>(l.data_type);
  for (int e = 0; e < 4; ++e) {
    for (int m = 0; m < 1440; ++m)
      put_word(b, static_cast<size_t>(17 + 1440 * e + m), minute(doy, e, m));
    for (int h = 0; h < 24; ++h)
      put_word(b, static_cast<size_t>(5777 + 24 * e + h), hour(doy, e, h));
    put_word(b, static_cast<size_t>(5873 + e), 999999);
  }
  for (int k = 0; k < 8; ++k) put_word(b, static_cast<size_t>(5877 + k), 20);
  return b;
}

// Days first_doy .. last_doy as one file.
inline std::string iaf_file(const iaf_layout& l, int first_doy, int last_doy,
                            const iaf_minutes& minute, const iaf_hours& hour) {
  std::string out;
  for (int d = first_doy; d <= last_doy; ++d) out += iaf_block(l, d, minute, hour);
  return out;
}

}  // namespace tovira_test
