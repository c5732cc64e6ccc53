// A small CDF (version 3) writer for tests, fuzz seeds and the benchmark:
// global CHAR attributes, zVariables without dimensions (one value of 8
// bytes per record) with their variable attributes, records in blocks of
// VVRs or GZIP-compressed CVVRs under one or more chained VXRs, and the whole
// file compressed or not. Written from the CDF internal format's record
// layouts on its own: it shares nothing with the reader, and it keeps the
// offsets of what it wrote so that a test can break one field.
//
// Its files were checked once with an independent reader, Debian's
// libjcdf-java 1.2.4 (its CdfDump, and CdfList -data): an ImagCDF file of
// five seconds across the leap second of 2016-12-31 (the values of the
// reader's test of samples), plain in the NETWORK (big-endian) encoding, with
// compressed variables in blocks of two under chained VXRs, and compressed
// whole; each listed every internal record, attribute entry and value as
// written, 23:59:60 included.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tovira_test {

inline constexpr int32_t cdf_t_double = 45, cdf_t_tt2000 = 33, cdf_t_epoch = 31, cdf_t_char = 51,
                         cdf_t_int4 = 4;

// One value of an attribute entry: its type, element count and bytes.
struct cdf_entry {
  int32_t type = cdf_t_char;
  int32_t count = 0;
  std::string bytes;  // little-endian
};

inline cdf_entry cdf_text(const std::string& s) {
  return {cdf_t_char, static_cast<int32_t>(s.size()), s};
}

inline std::string le_bytes(uint64_t v, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  return out;
}

inline std::string le_double(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return le_bytes(u, 8);
}

inline cdf_entry cdf_number(double d) {
  return {cdf_t_double, 1, le_double(d)};
}

struct cdf_var {
  std::string name;
  int32_t type = cdf_t_double;
  std::string values;    // 8 bytes per record, little-endian
  int64_t blocking = 0;  // records per VVR/CVVR; 0: all in one
  bool compressed = false;
  int32_t sparse = 0;
  std::map<std::string, cdf_entry> attributes;  // variable attributes
  int64_t records() const { return static_cast<int64_t>(values.size() / 8); }
};

struct cdf_plan {
  std::vector<std::pair<std::string, cdf_entry>> globals;
  std::vector<cdf_var> vars;
  bool whole_file_gzip = false;
  int32_t vxr_entries = 8;  // slots per VXR; more blocks chain more VXRs
  bool big_endian = false;  // NETWORK encoding: values big-endian too
};

// Where the writer put things, in the uncompressed file.
struct cdf_layout {
  std::string bytes;  // the file as written (compressed when asked)
  std::string plain;  // the uncompressed file
  int64_t gdr = 0;
  std::map<std::string, int64_t> vdr, first_vxr;
  std::map<std::string, std::vector<int64_t>> blocks;  // VVR / CVVR offsets
  std::map<std::string, int64_t> adr;
};

inline std::string gzip_member(const std::string& in, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class cdf_builder {
 public:
  std::string f;

  // Big-endian record fields.
  void be(uint64_t v, size_t n) {
    for (size_t i = n; i-- > 0;) f += static_cast<char>(v >> (8 * i) & 0xff);
  }
  void be8(int64_t v) { be(static_cast<uint64_t>(v), 8); }
  void be4(int32_t v) { be(static_cast<uint32_t>(v), 4); }
  void patch8(int64_t at, int64_t v) {
    for (size_t i = 0; i < 8; ++i) {
      f[static_cast<size_t>(at) + i] = static_cast<char>(static_cast<uint64_t>(v) >> (56 - 8 * i));
    }
  }
  void name(const std::string& n) {
    std::string s = n;
    s.resize(256, '\0');
    f += s;
  }
  int64_t at() const { return static_cast<int64_t>(f.size()); }
};

inline cdf_layout cdf_file_bytes(const cdf_plan& plan) {
  cdf_layout out;
  cdf_builder b;
  b.f = std::string("\xcd\xf3\x00\x01\x00\x00\xff\xff", 8);
  // CDR
  b.be8(312);
  b.be4(1);
  const int64_t gdr_field = b.at();
  b.be8(0);
  b.be4(3);                        // version
  b.be4(9);                        // release
  b.be4(plan.big_endian ? 1 : 6);  // NETWORK or IBMPC encoding
  b.be4(3);                        // row majority, single file
  b.be4(0);
  b.be4(0);
  b.be4(0);  // increment
  b.be4(3);  // identifier
  b.be4(-1);
  b.name("Common Data Format (CDF)\ntests");
  // GDR
  out.gdr = b.at();
  b.patch8(gdr_field, out.gdr);
  b.be8(84);
  b.be4(2);
  b.be8(0);  // rVDR head
  const int64_t zvdr_head = b.at();
  b.be8(0);
  const int64_t adr_head = b.at();
  b.be8(0);
  const int64_t eof_field = b.at();
  b.be8(0);
  b.be4(0);  // rVariables
  // Attributes: the globals, then every variable attribute name.
  std::vector<std::string> var_attrs;
  for (const cdf_var& v : plan.vars) {
    for (const auto& [n, e] : v.attributes) {
      if (std::find(var_attrs.begin(), var_attrs.end(), n) == var_attrs.end())
        var_attrs.push_back(n);
    }
  }
  b.be4(static_cast<int32_t>(plan.globals.size() + var_attrs.size()));
  b.be4(-1);  // rMaxRec
  b.be4(0);   // rNumDims
  b.be4(static_cast<int32_t>(plan.vars.size()));
  b.be8(0);  // UIR head
  b.be4(0);
  b.be4(20170101);
  b.be4(-1);

  // Values of 8 bytes turned big-endian for the NETWORK encoding.
  const auto encoded = [&plan](std::string bytes, int32_t type) {
    if (plan.big_endian && type != cdf_t_char) {
      for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                     bytes.begin() + static_cast<std::ptrdiff_t>(i + 8));
      }
    }
    return bytes;
  };
  auto aedr = [&b, &encoded](int32_t type, int32_t attr, int32_t number, const cdf_entry& e) {
    const int64_t start = b.at();
    b.be8(56 + static_cast<int64_t>(e.bytes.size()));
    b.be4(type);
    const int64_t next = b.at();
    b.be8(0);
    b.be4(attr);
    b.be4(e.type);
    b.be4(number);
    b.be4(e.count);
    b.be4(e.type == cdf_t_char ? 1 : 0);
    b.be4(0);
    b.be4(0);
    b.be4(-1);
    b.be4(-1);
    b.f += encoded(e.bytes, e.type);
    return std::make_pair(start, next);
  };
  int64_t link = adr_head;
  int32_t number = 0;
  // Global attributes, one entry each.
  for (const auto& [n, e] : plan.globals) {
    const int64_t start = b.at();
    out.adr[n] = start;
    b.patch8(link, start);
    b.be8(324);
    b.be4(4);
    link = b.at();
    b.be8(0);
    const int64_t gr_head = b.at();
    b.be8(0);
    b.be4(1);  // global
    b.be4(number);
    b.be4(1);
    b.be4(0);
    b.be4(0);
    b.be8(0);
    b.be4(0);
    b.be4(-1);
    b.be4(-1);
    b.name(n);
    const auto [entry, next] = aedr(5, number, 0, e);
    b.patch8(gr_head, entry);
    (void)next;
    ++number;
  }
  // Variable attributes, one AzEDR per variable that has it.
  for (const std::string& n : var_attrs) {
    const int64_t start = b.at();
    out.adr[n] = start;
    b.patch8(link, start);
    b.be8(324);
    b.be4(4);
    link = b.at();
    b.be8(0);
    b.be8(0);  // no gr entries
    b.be4(2);  // variable
    b.be4(number);
    b.be4(0);
    b.be4(-1);
    b.be4(0);
    const int64_t z_head = b.at();
    b.be8(0);
    const int64_t z_count = b.at();
    b.be4(0);
    b.be4(-1);
    b.be4(-1);
    b.name(n);
    int32_t count = 0, highest = -1;
    int64_t entry_link = z_head;
    for (size_t k = 0; k < plan.vars.size(); ++k) {
      auto it = plan.vars[k].attributes.find(n);
      if (it == plan.vars[k].attributes.end()) continue;
      const auto [entry, next] = aedr(9, number, static_cast<int32_t>(k), it->second);
      b.patch8(entry_link, entry);
      entry_link = next;
      ++count;
      highest = static_cast<int32_t>(k);
    }
    const size_t c = static_cast<size_t>(z_count);
    b.f.replace(c, 4,
                std::string{static_cast<char>(count >> 24), static_cast<char>(count >> 16),
                            static_cast<char>(count >> 8), static_cast<char>(count)});
    const uint32_t h = static_cast<uint32_t>(highest);
    b.f.replace(c + 4, 4,
                std::string{static_cast<char>(h >> 24), static_cast<char>(h >> 16),
                            static_cast<char>(h >> 8), static_cast<char>(h)});
    ++number;
  }
  // Variables.
  link = zvdr_head;
  for (size_t k = 0; k < plan.vars.size(); ++k) {
    const cdf_var& v = plan.vars[k];
    const int64_t records = v.records();
    const int64_t blocking = v.blocking > 0 ? v.blocking : std::max<int64_t>(1, records);
    const int64_t start = b.at();
    out.vdr[v.name] = start;
    b.patch8(link, start);
    b.be8(344);
    b.be4(8);
    link = b.at();
    b.be8(0);
    b.be4(v.type);
    b.be4(static_cast<int32_t>(records - 1));
    const int64_t vxr_head = b.at();
    b.be8(0);
    const int64_t vxr_tail = b.at();
    b.be8(0);
    b.be4(1 | (v.compressed ? 4 : 0));
    b.be4(v.sparse);
    b.be4(0);
    b.be4(-1);
    b.be4(-1);
    b.be4(1);  // elements
    b.be4(static_cast<int32_t>(k));
    const int64_t cpr_field = b.at();
    b.be8(-1);
    b.be4(static_cast<int32_t>(blocking));
    b.name(v.name);
    b.be4(0);  // dimensions
    if (v.compressed) {
      b.patch8(cpr_field, b.at());
      b.be8(28);
      b.be4(11);
      b.be4(5);  // GZIP
      b.be4(0);
      b.be4(1);
      b.be4(6);
    }
    if (records == 0) continue;
    // The blocks, then the VXRs pointing at them.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    std::vector<int64_t> offsets;
    for (int64_t first = 0; first < records; first += blocking) {
      const int64_t last = std::min(records, first + blocking) - 1;
      const std::string data = encoded(v.values.substr(static_cast<size_t>(first) * 8,
                                                       static_cast<size_t>(last - first + 1) * 8),
                                       v.type);
      offsets.push_back(b.at());
      if (v.compressed) {
        const std::string packed = gzip_member(data);
        b.be8(24 + static_cast<int64_t>(packed.size()));
        b.be4(13);
        b.be4(0);
        b.be8(static_cast<int64_t>(packed.size()));
        b.f += packed;
      } else {
        b.be8(12 + static_cast<int64_t>(data.size()));
        b.be4(7);
        b.f += data;
      }
      ranges.push_back({first, last});
    }
    out.blocks[v.name] = offsets;
    int64_t vxr_link = vxr_head;
    const size_t per = static_cast<size_t>(plan.vxr_entries);
    for (size_t i = 0; i < ranges.size(); i += per) {
      const size_t used = std::min(per, ranges.size() - i);
      const int64_t vxr = b.at();
      if (i == 0) out.first_vxr[v.name] = vxr;
      b.patch8(vxr_link, vxr);
      b.patch8(vxr_tail, vxr);
      b.be8(28 + 16 * static_cast<int64_t>(per));
      b.be4(6);
      vxr_link = b.at();
      b.be8(0);
      b.be4(static_cast<int32_t>(per));
      b.be4(static_cast<int32_t>(used));
      for (size_t j = 0; j < per; ++j)
        b.be4(j < used ? static_cast<int32_t>(ranges[i + j].first) : -1);
      for (size_t j = 0; j < per; ++j)
        b.be4(j < used ? static_cast<int32_t>(ranges[i + j].second) : -1);
      for (size_t j = 0; j < per; ++j) b.be8(j < used ? offsets[i + j] : -1);
    }
  }
  b.patch8(eof_field, b.at());
  out.plain = b.f;
  if (!plan.whole_file_gzip) {
    out.bytes = b.f;
    return out;
  }
  const std::string packed = gzip_member(b.f.substr(8));
  cdf_builder w;
  w.f = std::string("\xcd\xf3\x00\x01\xcc\xcc\x00\x01", 8);
  w.be8(32 + static_cast<int64_t>(packed.size()));
  w.be4(10);
  w.be8(8 + 32 + static_cast<int64_t>(packed.size()));  // the CPR follows
  w.be8(static_cast<int64_t>(b.f.size()) - 8);
  w.be4(0);
  w.f += packed;
  w.be8(28);
  w.be4(11);
  w.be4(5);
  w.be4(0);
  w.be4(1);
  w.be4(6);
  out.bytes = w.f;
  return out;
}

// TT2000 of a UTC time, counted here from its own small table (2000-2029).
inline int64_t test_tt2000(int year, int month, int day, int64_t second, int64_t nanos = 0) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  int64_t days = 0;  // from 2000-01-01
  for (int y = 2000; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += lengths[m - 1] + (m == 2 && leap(year) ? 1 : 0);
  days += day - 1;
  // TAI - UTC on that date (a leap second at 86400 counts with the day's own).
  const int64_t date = year * 10000 + month * 100 + day;
  const int64_t tai = date >= 20170101   ? 37
                      : date >= 20150701 ? 36
                      : date >= 20120701 ? 35
                      : date >= 20090101 ? 34
                      : date >= 20060101 ? 33
                                         : 32;
  return ((days * 86400 + second - 43200) + tai) * 1000000000 + 32184000000 + nanos;
}

}  // namespace tovira_test
