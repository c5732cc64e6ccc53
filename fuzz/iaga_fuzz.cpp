// The IAGA-2002 reader on arbitrary bytes, fed in chunks whose sizes the
// input's first byte sets: it must hand over the same header, interval and
// values as when fed whole, and as its general reading of every line does, in the order its rules
// say (header, then interval, then values of existing dates, matching DOYs and stamps on the
// interval's grid), every message must be one line, and the values summed
// into a station-year must give whole records of 120 characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/hourly.h"
#include "convert/iaga.h"
#include "convert/records.h"
#include "harness.h"
#include "support/calendar.h"
#include "support/diagnostic.h"

namespace {

using tovira_fuzz::expect;

class checking_sink : public tovira::iaga_sink {
 public:
  std::string events;  // what was handed over, for the comparison of two feeds
  tovira::station_year sy;
  size_t columns = 0;
  bool interval_given = false;

  void header(const tovira::iaga_header& h) override {
    expect(events.empty(), "header after other events");
    expect(h.code.size() == 3, "an IAGA code of other than three characters: " + h.code);
    expect(!h.elements.empty() && h.elements.size() == h.heads.size(), "heads and elements");
    columns = h.heads.size();
    events += "H" + h.code + h.elements + "\n";
    sy.code = h.code;
  }
  void interval(tovira::sampling step) override {
    expect(!events.empty() && events[0] == 'H' && !interval_given,
           "interval before the header or twice");
    interval_given = true;
    expect(step != tovira::sampling::unknown, "unknown interval handed over");
    events += "I" + std::to_string(static_cast<int>(step)) + "\n";
    sy.step = step;
  }
  void values(const tovira::iaga_stamp& t, const int64_t* v, size_t line) override {
    expect(sy.step != tovira::sampling::unknown, "values before the interval");
    expect(t.month >= 1 && t.month <= 12 && t.day >= 1 &&
               t.day <= tovira::month_length(t.month, t.year),
           "a date that does not exist");
    expect(t.doy == tovira::relDay(t.day, t.month, t.year), "a DOY that is not the date's");
    expect((t.second >= 0 && t.second < 86400) ||
               (t.second == tovira::leap_second_of_day && sy.step == tovira::sampling::second &&
                tovira::ends_in_leap_second(t.day, t.month, t.year)),
           "a second out of the day");
    const int32_t in_hour = t.second % 3600;
    if (sy.step == tovira::sampling::minute) expect(t.second % 60 == 0, "minute off its grid");
    if (sy.step == tovira::sampling::hour) {
      expect(in_hour == 0 || in_hour == 1770 || in_hour == 1800, "hour off its grid");
    }
    events +=
        "V" + std::to_string(line) + " " + std::to_string(t.doy) + " " + std::to_string(t.second);
    for (size_t i = 0; i < columns; ++i) events += " " + std::to_string(v[i]);
    events += "\n";
    if (sy.year == 0) sy.year = t.year;
    if (t.year != sy.year) return;
    tovira::element_hours& e = sy.hours_of(0);  // every column as X
    e.observed = true;
    for (size_t i = 0; i < columns; ++i) {
      // Only values that a WDC field can hold after the base: near 0 nT.
      if (v[i] > -100000 && v[i] < 100000)
        tovira::add_value(sy, e, tovira::place_of(t, sy.step), v[i]);
    }
  }
};

std::string read_all(std::string_view text, size_t chunk, checking_sink& sink,
                     std::vector<tovira::diagnostic>& messages, bool quick = true) {
  tovira::iaga_reader reader("fuzz.min", sink, tovira::sampling::minute, messages);
  if (!quick) reader.general_only();
  for (size_t at = 0; at < text.size(); at += chunk) reader.feed(text.substr(at, chunk));
  reader.finish();
  std::string all = sink.events;
  for (const tovira::diagnostic& d : messages) {
    const std::string line = tovira::diagnostic_line(d);
    expect(line.find('\n') == line.size() - 1, "a message of more than one line");
    all += line;
  }
  expect(reader.errors() <= 20, "more than 20 errors in one file");
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 97;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  checking_sink whole_sink, pieces_sink, general_sink;
  std::vector<tovira::diagnostic> whole_messages, pieces_messages, general_messages;
  const std::string whole = read_all(text, text.size() + 1, whole_sink, whole_messages);
  const std::string pieces = read_all(text, chunk, pieces_sink, pieces_messages);
  expect(whole == pieces, "chunks of " + std::to_string(chunk) + " read otherwise than the whole");
  const std::string general =
      read_all(text, text.size() + 1, general_sink, general_messages, false);
  expect(whole == general, "the quick reading of lines differs from the general one");
  if (whole_sink.sy.year >= 1000 && whole_sink.sy.year <= 9999) {
    const tovira::wdc_year out = tovira::wdc_year_records(whole_sink.sy);
    expect(out.text.size() % 121 == 0, "records of other than 120 characters");
    for (size_t at = 120; at < out.text.size(); at += 121) {
      expect(out.text[at] == '\n', "a record without its line end");
    }
  }
  return 0;
}
