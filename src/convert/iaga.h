// The IAGA-2002 reader: header lines, the column heads and the data lines of
// one file, fed in chunks of any size (a file is never held whole), turned
// into time stamps and values in whole hundredths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/diagnostic.h"

namespace tovira {

// The sampling interval of a file, read from its time stamps.
enum class sampling { unknown, second, minute, hour };

// "one-second", "one-minute", "one-hour" values.
std::string_view sampling_name(sampling step);

// Values at or above these (in hundredths) mean "not observed" (88888) and
// "missing" (99999); neither counts.
inline constexpr int64_t not_observed_at = 8888800;
inline constexpr int64_t missing_at = 9999900;

// The most value columns a file may have (IAGA-2002 has four).
inline constexpr size_t iaga_max_columns = 16;

// The longest line read, without its line end: IAGA-2002 lines have 70
// characters, and a longer one stops the file's reading rather than being
// held whole (a file of NUL bytes has no line end at all).
inline constexpr size_t iaga_max_line = 4096;

// What the header and the column heads of a file say.
struct iaga_header {
  std::string code;       // IAGA CODE, upper case
  std::string data_type;  // Data Type, as written
  size_t data_type_line = 0;
  std::string reported;            // Reported, as written
  std::vector<std::string> heads;  // the value column heads (BOUH ...)
  std::string elements;            // the last letter of each head, upper case
  size_t heads_line = 0;
};

// The second of the day of 23:59:60, on a day that ends in a leap second.
inline constexpr int32_t leap_second_of_day = 86400;

// The time of one data line: the date, its day of the year, and the second
// of the day (the fraction of a second is only checked to be 0).
struct iaga_stamp {
  int32_t year = 0, month = 0, day = 0, doy = 0;
  int32_t second = 0;  // 0 to 86399, or leap_second_of_day
};

// Where the reader hands what it reads.
class iaga_sink {
 public:
  virtual ~iaga_sink() = default;
  // Once, at the column heads (before any values).
  virtual void header(const iaga_header& h) = 0;
  // Once, when the interval is known (before any values).
  virtual void interval(sampling step) = 0;
  // One data line: one value per head, in hundredths.
  virtual void values(const iaga_stamp& t, const int64_t* hundredths, size_t line) = 0;
  // The n lines from `first_line` on of a reader of series: per line its
  // stamp, per head (of `width`) the column's n hundredths, or null for a
  // column not observed on any of them. By default line by line to values().
  virtual void window(const iaga_stamp* t, const int64_t* const* columns, size_t width, size_t n,
                      size_t first_line) {
    std::vector<int64_t> row(width, not_observed_at);
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < width; ++c) {
        if (columns[c] != nullptr) row[c] = columns[c][i];
      }
      values(t[i], row.data(), first_line + i);
    }
  }
  // The n lines of one date of a reader whose lines of a date share one
  // place in messages (IAF's day block): as window(), but every line
  // numbered `line`. By default line by line to values().
  virtual void date_window(const iaga_stamp* t, const int64_t* const* columns, size_t width,
                           size_t n, size_t line) {
    std::vector<int64_t> row(width, not_observed_at);
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < width; ++c) {
        if (columns[c] != nullptr) row[c] = columns[c][i];
      }
      values(t[i], row.data(), line);
    }
  }

  // A run of `count` consecutive data lines of one date (that of `day`),
  // numbered from `first_line`: line i at second seconds[i], with its
  // `columns` values from hundredths + i * columns; `in_step` when each
  // line's second is one step of the file's interval after the line
  // before's. The same as handing them to values() one at a time, which is
  // what it does unless a sink reads a run more quickly.
  virtual void values_run(const iaga_stamp& day, const int32_t* seconds, const int64_t* hundredths,
                          size_t columns, size_t count, size_t first_line, bool in_step) {
    (void)in_step;
    iaga_stamp t = day;
    for (size_t i = 0; i < count; ++i) {
      t.second = seconds[i];
      values(t, hundredths + i * columns, first_line + i);
    }
  }
  // True when neither what the sink makes nor what it says depends on the
  // order in which the values of different columns come, nor on whether
  // those of one time come on one line or on several: a reader of series
  // (ImagCDF) may then hand the columns of one time together. False by
  // default: each reader's own order.
  virtual bool any_column_order() const { return false; }
};

class iaga_reader {
 public:
  // `name` names the file in messages; `fallback` is the interval of a file
  // of one data line (from its name), which stamps alone cannot tell.
  iaga_reader(std::string name, iaga_sink& sink, sampling fallback,
              std::vector<diagnostic>& messages);

  void feed(std::string_view bytes);
  // After the last chunk: the last line, and what a whole file must have.
  void finish();

  size_t errors() const { return errors_; }
  // True once the file is read no further (too many errors, a line too
  // long, a layout it cannot be read in).
  bool stopped() const { return stopped_; }

  // Every data line through the general reading, which the quick reading of
  // lines in the format's own columns must agree with (for the tests).
  void general_only() { quick_ = false; }

 private:
  // The date and DOY fields of a data line as one key: a day file repeats
  // them on every line, and they are checked when they change.
  struct date_key {
    uint64_t date = 0, rest = 0;
    bool operator==(const date_key&) const = default;
  };

  // Of a date of 10 characters and a DOY of at most 3.
  static date_key key_of(std::string_view date, std::string_view doy);
  size_t quick_lines(std::string_view bytes);
  // The same for `count` value columns (0: any number), of every line read,
  // so inlined into it.
  template <size_t count>
  const char* quick_run(const char* p, const char* end);
  template <size_t count>
  [[gnu::always_inline]] inline bool quick_line(const char* text);
  [[gnu::noinline]] bool first_quick_line(const char* text);
  template <size_t count>
  [[gnu::always_inline]] inline bool same_shape(const char* text) const;
  template <size_t count>
  [[gnu::always_inline]] inline bool shaped_line(const char* text);
  template <size_t count>
  [[gnu::always_inline]] inline bool shaped_values(const char* slot, size_t n, int64_t* out) const;
  template <size_t count>
  [[gnu::always_inline]] inline bool packed_values(const char* slot, size_t n, int64_t* out) const;
  [[gnu::always_inline]] inline void expect_after(uint64_t clock, int32_t second);
  void learn_shape(const char* text);
  void learn_packed();
  void hand_run();
  void line(std::string_view text);
  void too_long();
  void header_line(std::string_view text);
  void heads_line(std::string_view text);
  void data_line(std::string_view text);
  bool read_stamp(std::string_view date, std::string_view time, std::string_view doy, iaga_stamp& t,
                  int32_t& millis);
  bool read_date(std::string_view date, std::string_view doy, iaga_stamp& t);
  void take(const iaga_stamp& t, int32_t millis, const int64_t* v, size_t line);
  void start_interval(const iaga_stamp& t, int32_t millis, size_t line);
  bool on_grid(const iaga_stamp& t, int32_t millis, size_t line);
  bool hour_form(int32_t in_hour, int32_t second, size_t line);
  bool values_writable(const std::string_view* fields);
  void error(size_t line, std::string text);
  void warning(size_t line, std::string text);

  std::string name_;
  iaga_sink& sink_;
  sampling fallback_;
  std::vector<diagnostic>& messages_;
  std::string carry_;  // a line cut by the end of a chunk
  size_t line_ = 0;
  size_t errors_ = 0;
  bool in_data_ = false;
  bool stopped_ = false;
  iaga_header header_;
  sampling step_ = sampling::unknown;
  // The first data line, held until the second tells the interval.
  bool held_ = false;
  iaga_stamp held_stamp_;
  int32_t held_millis_ = 0;
  size_t held_line_ = 0;
  std::vector<int64_t> held_values_, values_;
  // Per column, the least value a WDC record can hold; no_least for a
  // column that is not written.
  std::vector<int64_t> least_;
  bool odd_sentinel_told_ = false;
  // The second of the hour of every hourly stamp, from the first on the grid.
  int32_t hour_form_ = -1;
  std::array<std::string_view, iaga_max_columns + 4> fields_;  // of the line being read
  bool quick_ = true;
  // The last date read, and what it gave.
  bool have_date_ = false;
  date_key last_date_;
  iaga_stamp last_stamp_;
  // The shape of the last line that quick_line took in full: its bytes, but
  // for the digits of its time and values, where any digits may stand. A
  // line of that shape is as quick_line takes it whatever its digits, so
  // that only what they say is checked. Forgotten when the date changes.
  // Pieces of 16 bytes, the last ending with the line.
  static constexpr size_t shape_pieces = (30 + 10 * iaga_max_columns + 15) / 16;
  typedef unsigned char piece __attribute__((vector_size(16)));
  struct line_shape {
    size_t pieces = 0;  // 0: no shape
    // Per piece: where it begins in the line, its bytes with each digit as
    // '0', and the most a byte may differ from that: 9 for a digit, 0 for
    // any other.
    std::array<uint32_t, shape_pieces> at{};
    std::array<piece, shape_pieces> fixed{}, limit{};
    // Per value, which bytes of its slot's eight digit places hold digits,
    // in the order slot_digits gives them; and a bit per negative value.
    std::array<uint64_t, iaga_max_columns> digits{};
    uint32_t negative = 0;
    // Per value, the ranges of plain values: least to most, and 99999.
    std::array<int64_t, iaga_max_columns> least{}, most{};
    // The values read four at a time, as 32-bit lanes (where the vector
    // instructions are), unless one has a digit in its slot's first place.
    bool packed = false;
    // Per two values, of the eight bytes from each slot's third: 0x0f where
    // a digit stands.
    std::array<piece, (iaga_max_columns + 1) / 2> pair_digits{};
    // Per four values: all ones for a negative one, the least and the most
    // plain value.
    std::array<piece, iaga_max_columns / 4> minus{}, least4{}, most4{};
    // The time that the next line most likely has, hh:mm:ss as its bytes
    // stand (0 when no time of its date can follow), and its second: one
    // step after the last line read.
    uint64_t next_clock = 0;
    int32_t next_second = 0;
  };
  line_shape shape_;
  // The lines that quick_lines has read and not yet handed to the sink, as
  // one run: their seconds, and their values from run_values_.
  static constexpr size_t run_lines = 64;
  std::array<int32_t, run_lines> run_seconds_{};
  // The step of the file's grid in seconds, 1 in the byte of the unit of
  // that step (hh:mm:ss as one word), and ':' there (the digit past 9).
  int32_t step_seconds_ = 0;
  uint64_t clock_unit_ = 0, clock_carry_ = 0;
  std::vector<int64_t> run_values_;
  size_t run_count_ = 0;
  bool run_in_step_ = true;  // each line's time one step after the line before's
};

// The interval a file name suggests: .sec, .min or .hor (before .gz).
sampling sampling_of_name(std::string_view name);

// A value field read exactly as whole hundredths: an optional sign, digits,
// and at most two decimals that count (more only when they are zeros).
bool read_hundredths(std::string_view field, int64_t& out);

}  // namespace tovira
