// The IAF reader: INTERMAGNET's binary month files, one day block of 5888
// little-endian 32-bit words per day, fed in chunks of any size (never more
// than one day block held). Every block is checked before it is handed on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/diagnostic.h"

namespace tovira {

inline constexpr size_t iaf_block_size = 23552;  // bytes of one day block
inline constexpr int32_t iaf_missing = 999999, iaf_not_recorded = 888888;

// One day block, checked: its header and its words.
struct iaf_day {
  size_t block = 0;     // 1-based, in file order
  std::string station;  // IAGA code, upper case
  int32_t year = 0, doy = 0, month = 0, day = 0;
  std::string orientation;               // the element letters in data order: "XYZG", "HDZ"
  int32_t version = 0;                   // the version code, 0 (1.00) to 4 (2.11)
  int32_t data_type = 0;                 // 2.11: 0 definitive, 1 quasi-definitive
  const unsigned char* words = nullptr;  // the block's bytes

  // Word n of the block, counted from 1 as the format's description does:
  // little-endian. (Read for every minute: inline.)
  int32_t word(size_t n) const {
    const unsigned char* p = words + 4 * (n - 1);
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
  }
  // Minute m (0 to 1439) and hour h (0 to 23) of element e (0 to 3).
  int32_t minute(size_t e, size_t m) const { return word(17 + 1440 * e + m); }
  int32_t hour(size_t e, size_t h) const { return word(5777 + 24 * e + h); }
};

class iaf_sink {
 public:
  virtual ~iaf_sink() = default;
  virtual void day(const iaf_day& d) = 0;
};

class iaf_reader {
 public:
  // `name` names the file in messages and is checked against the header
  // when it has the form sssyymmm.bin.
  iaf_reader(std::string name, iaf_sink& sink, std::vector<diagnostic>& messages);

  void feed(std::string_view bytes);
  // After the last chunk: a cut block, and a month with days short.
  void finish();

  size_t errors() const { return errors_; }

 private:
  void block(const unsigned char* bytes);
  bool check_header(iaf_day& d);
  bool check_sequence(const iaf_day& d);
  void check_name(const iaf_day& d);
  void error(std::string text);

  std::string name_;
  iaf_sink& sink_;
  std::vector<diagnostic>& messages_;
  std::array<unsigned char, iaf_block_size> carry_{};
  size_t carried_ = 0;
  size_t blocks_ = 0;
  size_t errors_ = 0;
  bool stopped_ = false;
  iaf_day first_, last_;
};

// The WDC value of an hourly word of `element` (an orientation letter): X,
// Y, Z, H and F from tenths of nT to whole nT, halves away from zero; D in
// tenths of minutes of arc as stored; nothing for 999999 and 888888.
std::optional<int32_t> iaf_hourly_value(int32_t word, char element);

// A minute word in hundredths of its IAGA-2002 unit (nT; D in minutes of
// arc): the tenths times ten; nothing for 999999 and 888888.
std::optional<int64_t> iaf_hundredths(int32_t word);

}  // namespace tovira
