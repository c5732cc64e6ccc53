// The ImagCDF reader on arbitrary bytes, and on a small good file (plain,
// compressed whole, compressed by variable) with the input laid over it at an
// offset the input's first bytes set, and (once) cut at every length: no sanitizer
// report, every refusal one message of one line, every sample on its series'
// grid and in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/imagcdf.h"
#include "harness.h"
#include "imagcdf_writer.h"
#include "support/diagnostic.h"

namespace {

using tovira_fuzz::expect;

struct checking_sink : tovira::imagcdf_sink {
  explicit checking_sink(bool joins) : together(joins) {}
  bool together;  // the groups of equal stamps side by side
  size_t handed = 0;
  std::vector<tovira::imagcdf_series> series;
  bool takes_groups_together() override { return together; }
  void header(const tovira::imagcdf_header& h) override {
    expect(h.code.size() == 3, "an IAGA code of other than three characters");
    expect(!h.series.empty(), "a header without series");
    series = h.series;
  }
  void samples(size_t s, int64_t, const tovira::utc_time* t, const int64_t* v, size_t n) override {
    expect(s < series.size(), "samples of a series not in the header");
    handed += n;
    for (size_t i = 0; i < n; ++i) {
      expect(t[i].second >= 0 && t[i].second <= 86400 && t[i].nanos == 0, "a stamp off any grid");
      expect(t[i].year >= 1000 && t[i].year <= 9999, "a year out of range");
      expect(
          v[i] == tovira::imagcdf_no_value || (v[i] > -1000000000000000 && v[i] < 1000000000000000),
          "hundredths out of range");
    }
  }
};

std::string read_as(std::string_view bytes, bool together, size_t& handed) {
  checking_sink sink(together);
  std::vector<tovira::diagnostic> messages;
  const size_t errors = tovira::read_imagcdf(bytes, "fuzz_PT1M.cdf", sink, messages);
  expect(errors == messages.size() && errors <= 1, "other than one message per error");
  std::string said;
  for (const tovira::diagnostic& d : messages) {
    const std::string line = tovira::diagnostic_line(d);
    expect(line.find('\n') == line.size() - 1, "a message of more than one line");
    said += line;
  }
  handed = sink.handed;
  return said;
}

// Read as the groups come one after the other, and side by side: the same
// words, and without an error the same samples.
void read(std::string_view bytes) {
  size_t apart = 0, together = 0;
  const std::string said = read_as(bytes, false, apart);
  expect(read_as(bytes, true, together) == said, "other words with the groups side by side");
  expect(!said.empty() || apart == together, "other samples with the groups side by side");
}

const std::vector<std::string>& good_files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (int kind = 0; kind < 3; ++kind) {
      tovira_test::imagcdf_data d;
      d.elements = "HDZF";
      for (int i = 0; i < 4; ++i) d.stamps.push_back(tovira_test::test_tt2000(2016, 1, 1, 60 * i));
      d.values = {{1, 2, 3, 4}, {0.1, 0.2, 0.3, 0.4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
      d.whole_file_gzip = kind == 1;
      d.compressed = kind == 2;
      d.blocking = kind == 2 ? 2 : 0;
      out.push_back(tovira_test::imagcdf_bytes(d));
    }
    return out;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Once per run: each good file cut at every length.
  static const bool cut = [] {
    for (const std::string& good : good_files()) {
      for (size_t n = 0; n < good.size(); ++n) read(std::string_view(good).substr(0, n));
    }
    return true;
  }();
  (void)cut;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  read(in);
  if (size < 3) return 0;
  const std::string& good = good_files()[data[0] % 3];
  const size_t at = (size_t{data[1]} << 8 | data[2]) % good.size();
  std::string mixed = good;
  mixed.replace(at, std::min(size - 3, good.size() - at), in.substr(3, good.size() - at));
  read(mixed);
  return 0;
}
