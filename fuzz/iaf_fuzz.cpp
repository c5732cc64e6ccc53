// The IAF reader on arbitrary bytes: fed whole and in chunks whose size the
// first byte sets, it must hand over the same days and say the same
// messages, each one line; a day handed over must have passed every check.
// The input also replaces the start of two good day blocks, so that the
// checks past the header are reached, and (once) those blocks are read cut
// at every length.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/iaf.h"
#include "harness.h"
#include "support/calendar.h"
#include "support/diagnostic.h"

namespace {

using tovira_fuzz::expect;

struct checking_sink : tovira::iaf_sink {
  std::string events;
  void day(const tovira::iaf_day& d) override {
    expect(d.station.size() == 3, "a station of other than three characters");
    expect(d.month >= 1 && d.month <= 12 && d.day >= 1 &&
               d.day <= tovira::month_length(d.month, d.year),
           "a date that does not exist");
    expect(d.version >= 0 && d.version <= 4, "an unknown version handed over");
    int64_t sum = 0;
    for (size_t e = 0; e < 4; ++e) {
      for (size_t h = 0; h < 24; ++h) {
        const auto v =
            tovira::iaf_hourly_value(d.hour(e, h), d.orientation[e % d.orientation.size()]);
        sum += v ? *v : 0;
      }
    }
    events += std::to_string(d.block) + " " + d.station + std::to_string(d.doy) + d.orientation +
              " " + std::to_string(sum) + "\n";
  }
};

std::string read_all(std::string_view bytes, size_t chunk) {
  checking_sink sink;
  std::vector<tovira::diagnostic> messages;
  tovira::iaf_reader reader("fuzz15mar.bin", sink, messages);
  for (size_t at = 0; at < bytes.size(); at += chunk) reader.feed(bytes.substr(at, chunk));
  reader.finish();
  std::string all = sink.events;
  for (const tovira::diagnostic& d : messages) {
    const std::string line = tovira::diagnostic_line(d);
    expect(line.find('\n') == line.size() - 1, "a message of more than one line");
    all += line;
  }
  expect(reader.errors() <= 1, "more than one error in a file");
  return all;
}

// Two good blocks of FUZ, 2015-03-01 and 02.
std::string good_blocks() {
  std::string blocks(2 * tovira::iaf_block_size, '\0');
  for (size_t b = 0; b < 2; ++b) {
    char* p = blocks.data() + b * tovira::iaf_block_size;
    std::memcpy(p, " FUZ", 4);
    const int32_t date = 2015060 + static_cast<int32_t>(b);
    std::memcpy(p + 4, &date, 4);
    std::memcpy(p + 20, "XYZG", 4);
    p[56] = 3;
  }
  return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Once per run: the good blocks cut at every length.
  static const bool cut = [] {
    const std::string blocks = good_blocks();
    for (size_t n = 0; n < blocks.size(); ++n)
      read_all(std::string_view(blocks).substr(0, n), n + 1);
    return true;
  }();
  (void)cut;
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 251 * 97;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string whole = read_all(in, in.size() + 1);
  expect(whole == read_all(in, chunk), "chunks read otherwise than the whole");
  // The good blocks with the input over their start.
  std::string blocks = good_blocks();
  std::memcpy(blocks.data(), in.data(), std::min(in.size(), blocks.size()));
  read_all(blocks, chunk);
  return 0;
}
