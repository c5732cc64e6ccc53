#include "convert/formats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/cdf.h"
#include "convert/chunks.h"
#include "convert/hourly.h"
#include "convert/iaf.h"
#include "convert/imagcdf.h"
#include "input/data_kinds.h"
#include "support/text.h"
#include "support/vocabulary.h"

namespace tovira {

namespace {

// Bytes that tell IAF's header words; CDF's magic needs 4.
constexpr size_t head_size = data_kind_head_size;

// What a value from 88888 on that is no marker counts as, for its warning.
std::string odd_counts_as(int64_t hundredths) {
  return hundredths >= missing_at ? "missing, as every value from 99999 on"
                                  : "not observed, as every value from 88888 on";
}

iaga_header header_of(const std::string& code, const std::string& letters, std::string data_type) {
  iaga_header h;
  h.code = code;
  h.elements = letters;
  h.data_type = std::move(data_type);
  for (char c : letters) h.heads.push_back(code + c);
  return h;
}

// The least hundredths a column's WDC record can hold; INT64_MIN for a
// column that is not written.
std::vector<int64_t> least_of(const std::string& letters) {
  std::vector<int64_t> out;
  for (char c : letters) {
    const int e = element_index(c);
    out.push_back(e < 0 ? INT64_MIN : least_hundredths(is_angle(static_cast<size_t>(e))));
  }
  return out;
}

std::string hundredths_text(int64_t v) {
  const int64_t a = v < 0 ? -v : v;
  std::string out = v < 0 ? "-" : "";
  return out.append(std::to_string(a / 100))
      .append(".")
      .append(std::to_string(100 + a % 100).substr(1));
}

// IAF days as one-minute lines of its elements.
class iaf_lines : public iaf_sink {
 public:
  iaf_lines(const std::string& name, iaga_sink& out, bool from_minutes,
            std::vector<diagnostic>& messages)
      : name_(name), out_(out), from_minutes_(from_minutes), messages_(messages) {}

  size_t errors = 0;

  void day(const iaf_day& d) override {
    if (errors > 0) return;
    const size_t columns = d.orientation.size();
    if (values_.empty()) {
      values_.resize(columns);
      least_ = least_of(d.orientation);
      const bool quasi = d.version == 4 && d.data_type == 1;
      out_.header(header_of(d.station, d.orientation,
                            quasi ? "quasi-definitive (IAF 2.11 data type 1)" : "definitive"));
      out_.interval(sampling::minute);
    }
    for (size_t h = 0; h < 24; ++h) {
      if (plain_hour(d, h)) {
        for (size_t i = 0; i < 60; ++i) {
          stamps_[i] = {d.year, d.month, d.day, d.doy, static_cast<int32_t>(3600 * h + 60 * i)};
        }
        out_.date_window(stamps_.data(), columns_.data(), columns, 60, d.block);
      } else if (!hour_by_lines(d, h)) {
        return;
      }
    }
  }

 private:
  // Hour h of a day line by line; false after a value too low for a record.
  bool hour_by_lines(const iaf_day& d, size_t h) {
    iaga_stamp t{d.year, d.month, d.day, d.doy, 0};
    for (size_t m = 60 * h; m < 60 * h + 60; ++m) {
      t.second = static_cast<int32_t>(60 * m);
      for (size_t e = 0; e < d.orientation.size(); ++e) {
        const int32_t word = from_minutes_ ? d.minute(e, m) : d.hour(e, h);
        values_[e] = int64_t{word} * 10;
        if (values_[e] >= not_observed_at) [[unlikely]] {
          values_[e] = marker_value(d, e, m, word);
        } else if (values_[e] < least_[e]) [[unlikely]] {
          too_low(d, e, m);
          return false;
        }
      }
      out_.values(t, values_.data(), d.block);
    }
    return true;
  }

  // Hour h of the day's minutes, column by column, into hour_values_, when
  // none has anything to tell (a word below what a record holds, or the
  // first odd one of the file): the hour then goes on as one window of
  // lines, which the sums take a column at a time. False otherwise, and the
  // hour is read line by line.
  bool plain_hour(const iaf_day& d, size_t h) {
    std::array<int32_t, 60> words;
    const size_t n = from_minutes_ ? 60 : 1;
    for (size_t e = 0; e < d.orientation.size(); ++e) {
      // Words 17 on are the minutes, 5777 on the hourly values.
      load_words(d.words + 4 * (from_minutes_ ? 16 + 1440 * e + 60 * h : 5776 + 24 * e + h), n,
                 words.data());
      if (!plain_words(words.data(), n, least_[e])) return false;
      markers_as_sums_take_them(words.data(), n);
      int64_t* out = hour_values_.data() + 60 * e;
      if (from_minutes_) {
        ten_times(words.data(), out);
      } else {
        std::fill_n(out, 60, int64_t{words[0]} * 10);
      }
      columns_[e] = out;
    }
    return true;
  }

  // `n` little-endian words from `p`: copied where the machine is so too.
  static void load_words(const unsigned char* p, size_t n, int32_t* w) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(w, p, 4 * n);
    } else {
      for (size_t i = 0; i < n; ++i, p += 4) {
        w[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 |
                                    static_cast<uint32_t>(p[3]) << 24);
      }
    }
  }

  // The words whose tenfold are not_observed_at and missing_at.
  static constexpr int32_t blank_word = not_observed_at / 10, missing_word = missing_at / 10;

  // The two markers among `n` words as the words of the values the sums
  // take for them (at one pass without branches).
  static void markers_as_sums_take_them(int32_t* w, size_t n) {
    for (size_t m = 0; m < n; ++m) {
      const int32_t blank = -(w[m] == iaf_not_recorded), missing = -(w[m] == iaf_missing);
      w[m] = (w[m] & ~(blank | missing)) | (blank_word & blank) | (missing_word & missing);
    }
  }

  // Ten times each of an hour's minute words, in 64 bits. Written so that it
  // vectorises at the x86-64 baseline, which widens only unsigned 32-bit
  // integers and has no 64-bit product: the word raised by 2^31 to be
  // unsigned, times 8 plus times 2, less 10 x 2^31, all modulo 2^64, are
  // the bits of the signed product (which is far inside 64 bits).
  static void ten_times(const int32_t* w, int64_t* out) {
    auto* u = reinterpret_cast<uint64_t*>(out);  // a signed type's own unsigned may alias it
    for (size_t m = 0; m < 60; ++m) {
      const uint64_t x = static_cast<uint32_t>(w[m]) ^ 0x80000000u;
      u[m] = (x << 3) + (x << 1) - uint64_t{0x80000000} * 10;
    }
  }

  // True when none of `n` words is below `least` hundredths (a multiple of
  // ten) nor, before the file's first, an odd one from 88888.0 on; tested
  // on the words, in 32 bits, at one pass without branches.
  bool plain_words(const int32_t* w, size_t n, int64_t least) const {
    const auto low = static_cast<int32_t>(std::max<int64_t>(least / 10, INT32_MIN));
    int32_t below = 0, odd = 0;
    for (size_t i = 0; i < n; ++i) {
      below |= w[i] < low;
      odd |= (w[i] >= blank_word) & (w[i] != iaf_not_recorded) & (w[i] != iaf_missing);
    }
    return below == 0 && (odd == 0 || odd_told_);
  }

  // A word from 88888.0 on: the two markers as the IAGA-2002 sink takes
  // them, any other as it is, told once per file.
  int64_t marker_value(const iaf_day& d, size_t e, size_t m, int32_t word) {
    if (word == iaf_not_recorded) return not_observed_at;
    if (word == iaf_missing) return missing_at;
    const int64_t v = int64_t{word} * 10;
    if (!odd_told_) {
      odd_told_ = true;
      messages_.push_back(
          {name_, 0, severity::warning,
           "day " + std::to_string(d.block) + ": the " + (from_minutes_ ? "minute" : "hourly") +
               " value " + hundredths_text(v) + " of " + d.orientation[e] + " at minute " +
               std::to_string(m) + " is neither of the markers 888888 and 999999 but counts as " +
               odd_counts_as(v) + " (later ones of this file are not told)"});
    }
    return v;
  }

  void too_low(const iaf_day& d, size_t e, size_t m) {
    messages_.push_back(
        {name_, 0, severity::error,
         "day " + std::to_string(d.block) + ": the " + (from_minutes_ ? "minute" : "hourly") +
             " value " + hundredths_text(values_[e]) + " of " + d.orientation[e] + " at minute " +
             std::to_string(m) + " is below " + hundredths_text(least_[e]) +
             ", the least that a WDC record can hold"});
    ++errors;
  }

  const std::string& name_;
  iaga_sink& out_;
  bool from_minutes_;
  std::vector<diagnostic>& messages_;
  std::vector<int64_t> values_, least_;
  bool odd_told_ = false;
  // An hour's lines: its stamps and, per column, its 60 values.
  std::array<iaga_stamp, 60> stamps_;
  std::array<int64_t, 4 * 60> hour_values_;
  std::array<const int64_t*, 4> columns_;
};

std::string level_type(const std::string& level) {
  if (level == "1") return "variation (PublicationLevel 1)";
  if (level == "2") return "provisional (PublicationLevel 2)";
  if (level == "3") return "quasi-definitive (PublicationLevel 3)";
  return "definitive";
}

// Values of a window tested at once for being plain.
constexpr size_t plain_block = 256;

// ImagCDF series as lines of one value each, the other columns not observed.
class imagcdf_lines : public imagcdf_sink {
 public:
  imagcdf_lines(const std::string& name, iaga_sink& out, std::vector<diagnostic>& messages,
                const std::function<bool()>& more)
      : name_(name), out_(out), messages_(messages), more_(more) {}

  bool wants_more() override { return errors == 0 && more_(); }
  bool takes_groups_together() override { return out_.any_column_order(); }

  size_t errors = 0;

  void header(const imagcdf_header& h) override {
    std::string letters;
    for (const imagcdf_series& s : h.series) letters += s.element;
    for (const imagcdf_series& s : h.series) {
      if (s.step == h.series.front().step) continue;
      messages_.push_back({name_, 0, severity::error,
                           s.variable + " holds " + std::string(sampling_name(s.step)) +
                               " values, " + h.series.front().variable + " " +
                               std::string(sampling_name(h.series.front().step)) +
                               " values: one file, one interval"});
      ++errors;
      return;
    }
    if (!h.skipped.empty()) {
      messages_.push_back({name_, 0, severity::warning,
                           "the elements " + h.skipped +
                               " of ElementsRecorded are not written: no GeomagneticField "
                               "variable of X, Y, Z, F, H, D or I with records"});
    }
    values_.assign(h.series.size(), not_observed_at);
    least_ = least_of(letters);
    series_ = h.series;
    out_.header(header_of(h.code, letters, level_type(h.publication_level)));
    out_.interval(h.series.front().step);
  }

  void samples(size_t s, int64_t first, const utc_time* times, const int64_t* hundredths,
               size_t n) override {
    group_samples({s}, first, times, {hundredths}, n);
  }

  // One line per record, with every series of the group in its column; the
  // runs of records with nothing to tell or change go on as one window.
  void group_samples(const std::vector<size_t>& members, int64_t first, const utc_time* times,
                     const std::vector<const int64_t*>& hundredths, size_t n) override {
    if (errors > 0) return;
    for (size_t i = 0; i < n;) {
      const size_t plain = plain_until(members, hundredths, i, n);
      if (plain > i) hand_window(members, first, times, hundredths, i, plain);
      if (plain == n) break;
      if (!one_line(members, first, times, hundredths, plain)) return;
      i = plain + 1;
    }
    for (size_t s : members) values_[s] = not_observed_at;
  }

 private:
  // The first record from `from` on with a value to tell or to change (n
  // when there is none), a block of records at a time and in a block column
  // by column; a block of values all in range is passed over at one test.
  size_t plain_until(const std::vector<size_t>& members,
                     const std::vector<const int64_t*>& hundredths, size_t from, size_t n) const {
    for (size_t i = from; i < n; i += plain_block) {
      const size_t stop = std::min(n, i + plain_block);
      size_t end = stop;
      for (size_t k = 0; k < members.size(); ++k) {
        const int64_t* v = hundredths[k];
        const int64_t least = least_[members[k]];
        if (outside(v, least, i, end)) end = first_told(v, least, i, end);
      }
      if (end < stop) return end;
    }
    return n;
  }

  // Whether a value from .. stop - 1 is below `least` (at most 0) or from
  // not_observed_at on: then one of its two differences from the bounds is
  // negative. In unsigned arithmetic, which vectorises where the compare of
  // 64-bit integers does not (x86-64's baseline).
  static bool outside(const int64_t* v, int64_t least, size_t from, size_t stop) {
    uint64_t signs = 0;
    for (size_t j = from; j < stop; ++j) {
      const auto x = static_cast<uint64_t>(v[j]);
      signs |= (x - static_cast<uint64_t>(least)) | (uint64_t{not_observed_at - 1} - x);
    }
    return signs >> 63 != 0;
  }

  // The first of values from .. stop - 1 to tell or to change, or `stop`.
  size_t first_told(const int64_t* v, int64_t least, size_t from, size_t stop) const {
    for (size_t j = from; j < stop; ++j) {
      const int64_t x = v[j];
      if (x < least ||
          (x >= not_observed_at && !odd_told_ && x != not_observed_at && x != missing_at)) {
        return j;
      }
    }
    return stop;
  }

  void hand_window(const std::vector<size_t>& members, int64_t first, const utc_time* times,
                   const std::vector<const int64_t*>& hundredths, size_t from, size_t to) {
    stamps_.resize(to - from);
    for (size_t i = from; i < to; ++i) {
      const utc_time& u = times[i];
      stamps_[i - from] = {u.year, u.month, u.day, u.doy, u.second};
    }
    columns_.assign(values_.size(), nullptr);
    for (size_t k = 0; k < members.size(); ++k) columns_[members[k]] = hundredths[k] + from;
    out_.window(stamps_.data(), columns_.data(), columns_.size(), to - from,
                static_cast<size_t>(first) + from + 1);
  }

  // Record `i` as a line of its own, what it has told; false when a value
  // is too low for a record.
  bool one_line(const std::vector<size_t>& members, int64_t first, const utc_time* times,
                const std::vector<const int64_t*>& hundredths, size_t i) {
    int64_t* const row = values_.data();
    for (size_t k = 0; k < members.size(); ++k) {
      const size_t s = members[k];
      const int64_t v = hundredths[k][i];
      row[s] = v;
      if (v >= not_observed_at) {
        odd_value(s, v, first + static_cast<int64_t>(i));
      } else if (v < least_[s]) {  // every series an element: a least of its own
        if (v == imagcdf_no_value) {
          row[s] = missing_at;
          continue;
        }
        too_low(s, first + static_cast<int64_t>(i));
        return false;
      }
    }
    // A leap second, 23:59:60, is one more value of hour 23, as in IAGA-2002.
    const utc_time& u = times[i];
    out_.values({u.year, u.month, u.day, u.doy, u.second}, row, static_cast<size_t>(first) + i + 1);
    return true;
  }

  static const char* unit_of(const imagcdf_series& s) {
    return s.element == 'D' || s.element == 'I' ? " (minutes of arc)" : " (nT)";
  }

  // A sample from 88888 on that is neither 88888.00 nor 99999.00 counts as
  // it would in an IAGA-2002 file, told once per file.
  void odd_value(size_t s, int64_t v, int64_t record) {
    if (odd_told_ || v == not_observed_at || v == missing_at) return;
    odd_told_ = true;
    messages_.push_back({name_, 0, severity::warning,
                         series_[s].variable + " record " + std::to_string(record) +
                             ": the value " + hundredths_text(v) + unit_of(series_[s]) +
                             " is neither 88888.00 nor 99999.00 but counts as " + odd_counts_as(v) +
                             " (later ones of this file are not told)"});
  }

  void too_low(size_t s, int64_t record) {
    messages_.push_back({name_, 0, severity::error,
                         series_[s].variable + " record " + std::to_string(record) +
                             ": the value " + hundredths_text(values_[s]) + unit_of(series_[s]) +
                             " is below " + hundredths_text(least_[s]) +
                             ", the least that a WDC record can hold"});
    ++errors;
  }

  const std::string& name_;
  iaga_sink& out_;
  std::vector<diagnostic>& messages_;
  std::vector<int64_t> values_, least_;
  std::vector<imagcdf_series> series_;
  std::vector<iaga_stamp> stamps_;       // of a window
  std::vector<const int64_t*> columns_;  // of a window, null for a column not in it
  const std::function<bool()>& more_;
  bool odd_told_ = false;
};

// The content's kind from its first bytes; `ended` when there are no more.
file_kind kind_of_head(std::string_view head, bool ended, file_kind by_name) {
  const data_kind seen = data_kind_of_head(head);
  if (seen == data_kind::imagcdf) return file_kind::imagcdf;
  if (head.size() >= head_size) return seen == data_kind::iaf ? file_kind::iaf : file_kind::iaga;
  if (!ended) return file_kind::unknown;
  // Too short to tell: the name decides (each reader then says what is wrong).
  return by_name == file_kind::unknown ? file_kind::iaga : by_name;
}

// One file's reading: the first bytes tell the reader, which then takes every chunk.
class input_reading {
 public:
  input_reading(const std::string& path, iaga_sink& sink, const read_options& options,
                std::vector<diagnostic>& messages, file_kind& kind_out)
      : kind(kind_out),
        path_(path),
        sink_(sink),
        options_(options),
        messages_(messages),
        by_name_(data_kind_of_name(path)) {
    kind = file_kind::unknown;
  }

  file_kind& kind;  // known before the first value is handed on

  // A first chunk that tells the kind alone is read where it lies; only one
  // too short to tell is held until the bytes after it do.
  void feed(std::string_view bytes) {
    if (kind != file_kind::unknown) return take(bytes);
    if (head_.empty()) {
      kind = kind_of_head(bytes, false, by_name_);
      if (kind != file_kind::unknown) {
        start();
        return take(bytes);
      }
    }
    head_.append(bytes);
    kind = kind_of_head(head_, false, by_name_);
    if (kind == file_kind::unknown) return;
    start();
    take(head_);
    head_.clear();
  }

  // True when the reader reads no more chunks (an error it does not go on
  // after; ImagCDF, read by offset once its kind is known).
  bool stopped() const {
    return (iaga_ && iaga_->stopped()) || (iaf_ && iaf_->errors() > 0) ||
           kind == file_kind::imagcdf;
  }

  size_t finish(const std::function<bool()>& more) {
    if (kind == file_kind::unknown) {
      kind = kind_of_head(head_, true, by_name_);
      start();
      take(head_);
    }
    if (iaga_) iaga_->finish();
    if (iaf_) iaf_->finish();
    if (kind == file_kind::imagcdf) {
      imagcdf_lines lines(path_, sink_, messages_, more);
      const size_t errors = read_imagcdf_file(path_, lines, messages_);
      return errors + lines.errors;
    }
    return iaga_ ? iaga_->errors() : iaf_->errors() + iaf_lines_->errors;
  }

 private:
  void start() {
    if (by_name_ != file_kind::unknown && by_name_ != kind) {
      messages_.push_back({path_, 0, severity::warning,
                           "named as " + std::string(data_kind_name(by_name_)) + " but " +
                               std::string(data_kind_name(kind)) + " by its content: read as " +
                               std::string(data_kind_name(kind))});
    }
    if (kind == file_kind::iaga) {
      iaga_ = std::make_unique<iaga_reader>(path_, sink_, sampling_of_name(path_), messages_);
    } else if (kind == file_kind::iaf) {
      iaf_lines_ = std::make_unique<iaf_lines>(path_, sink_, options_.from_minutes, messages_);
      iaf_ = std::make_unique<iaf_reader>(path_, *iaf_lines_, messages_);
    }
  }

  void take(std::string_view bytes) {
    if (iaga_) iaga_->feed(bytes);
    if (iaf_) iaf_->feed(bytes);
  }

  const std::string& path_;
  iaga_sink& sink_;
  const read_options& options_;
  std::vector<diagnostic>& messages_;
  file_kind by_name_;
  std::string head_;
  std::unique_ptr<iaga_reader> iaga_;
  std::unique_ptr<iaf_lines> iaf_lines_;
  std::unique_ptr<iaf_reader> iaf_;
};

}  // namespace

std::string read_input(const std::string& path, iaga_sink& sink, const read_options& options,
                       std::vector<diagnostic>& messages, file_kind& kind,
                       const std::function<bool()>& more, size_t chunk, std::string* notice) {
  input_reading reading(path, sink, options, messages, kind);
  const std::string problem = read_chunks(
      path,
      [&](std::string_view bytes) {
        reading.feed(bytes);
        return !reading.stopped() && more();
      },
      chunk, notice);
  if (problem.empty() && more()) reading.finish(more);
  return problem;
}

std::string input_place(const std::string& path, file_kind kind, size_t line, char element) {
  if (kind == file_kind::iaf) return path + " day " + std::to_string(line);
  if (kind == file_kind::imagcdf) {
    return path + " GeomagneticField" + std::string(1, element) + " record " +
           std::to_string(line - 1);
  }
  return line == 0 ? path : path + ":" + std::to_string(line);
}

}  // namespace tovira
