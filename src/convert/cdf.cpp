#include "convert/cdf.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>

#include "convert/chunks.h"
#include "input/data_kinds.h"

namespace tovira {

namespace {

// Thrown inside the reader only, caught where it hands back its words.
struct refusal {
  std::string text;
};

[[noreturn]] void refuse(std::string text) {
  throw refusal{std::move(text)};
}

// Record types.
constexpr int32_t cdr_type = 1, gdr_type = 2, rvdr_type = 3, adr_type = 4, agredr_type = 5,
                  vxr_type = 6, vvr_type = 7, zvdr_type = 8, azedr_type = 9, ccr_type = 10,
                  cpr_type = 11, cvvr_type = 13;
constexpr int32_t gzip_compression = 5;

// A VXR tree deeper than this, or with more index records than this, is
// taken for a loop.
constexpr int vxr_depth = 16;
constexpr size_t vxr_visits = size_t{1} << 20;

// Elements per value: enough for any text attribute, far below overflow.
constexpr int64_t max_elements = int64_t{1} << 24;

// Big-endian fields of the records; the caller has checked the bounds.
uint64_t big(const char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// A record's fields, read at offsets that its checked size covers.
struct record {
  std::string bytes;  // the whole record, or its head only (a VVR, a CVVR)
  int64_t at = 0;     // its offset in the file
  int64_t size = 0;   // its size in the file
  int64_t i64(size_t off) const { return static_cast<int64_t>(big(bytes.data() + off, 8)); }
  int32_t i32(size_t off) const {
    return static_cast<int32_t>(static_cast<uint32_t>(big(bytes.data() + off, 4)));
  }
  std::string name(size_t off) const {
    const std::string_view field = std::string_view(bytes).substr(off, 256);
    return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
  }
};

std::string type_name(int32_t type) {
  switch (type) {
    case cdr_type:
      return "CDR";
    case gdr_type:
      return "GDR";
    case rvdr_type:
      return "rVDR";
    case adr_type:
      return "ADR";
    case agredr_type:
      return "AgrEDR";
    case vxr_type:
      return "VXR";
    case vvr_type:
      return "VVR";
    case zvdr_type:
      return "zVDR";
    case azedr_type:
      return "AzEDR";
    case ccr_type:
      return "CCR";
    case cpr_type:
      return "CPR";
    case cvvr_type:
      return "CVVR";
    default:
      return "type " + std::to_string(type);
  }
}

// A descriptor larger than this is refused: it bounds what one holds.
constexpr uint64_t descriptor_most = uint64_t{1} << 24;
// Variables, attributes or attribute entries a file may have, each: far
// more than any ImagCDF file has, and it bounds what a chain that loops holds.
constexpr uint64_t descriptors_most = uint64_t{1} << 16;
// Blocks of records a file may index, all variables together: it bounds
// what the index holds.
constexpr size_t slots_most = size_t{1} << 18;

void fetch(cdf_source& file, size_t channel, uint64_t at, size_t n, char* out) {
  const std::string problem = file.read(channel, at, n, out);
  if (!problem.empty()) refuse(problem);
}

std::string file_size_text(const cdf_source& file) {
  return file.exact() ? " (of " + std::to_string(file.size()) + " bytes)" : "";
}

// The size and type of the record at `at`, after checking that its head lies inside.
std::pair<int64_t, int32_t> head_at(cdf_source& file, size_t channel, int64_t at,
                                    const std::string& what) {
  if (at < 8 || file.size() < 12 || static_cast<uint64_t>(at) > file.size() - 12) {
    refuse(what + " at offset " + std::to_string(at) + " lies outside the file" +
           file_size_text(file));
  }
  char head[12];
  fetch(file, channel, static_cast<uint64_t>(at), 12, head);
  return {static_cast<int64_t>(big(head, 8)),
          static_cast<int32_t>(static_cast<uint32_t>(big(head + 8, 4)))};
}

int32_t type_at(cdf_source& file, size_t channel, int64_t at, const std::string& what) {
  return head_at(file, channel, at, what).second;
}

// The record at `at`: inside the file, of type `want`, of at least `least`
// bytes; its first `keep` bytes read (all when `keep` is 0).
record record_at(cdf_source& file, int64_t at, int32_t want, uint64_t least, size_t keep = 0,
                 size_t channel = 0) {
  const std::string what = "the " + type_name(want);
  const auto [size, type] = head_at(file, channel, at, what);
  if (type != want) {
    refuse(what + " at offset " + std::to_string(at) + " is a record of " + type_name(type) +
           " instead");
  }
  if (size < 0 || static_cast<uint64_t>(size) < least ||
      static_cast<uint64_t>(size) > file.size() - static_cast<uint64_t>(at)) {
    refuse(what + " at offset " + std::to_string(at) + " has a size of " + std::to_string(size) +
           " bytes, which " +
           (static_cast<uint64_t>(size) < least ? "is too small for its fields"
                                                : "runs past the end of the file"));
  }
  if (keep == 0 && static_cast<uint64_t>(size) > descriptor_most) {
    refuse(what + " at offset " + std::to_string(at) + " has a size of " + std::to_string(size) +
           " bytes, more than this reader holds of one descriptor (16 MB)");
  }
  record r;
  r.at = at;
  r.size = size;
  r.bytes.resize(keep == 0 ? static_cast<size_t>(size) : std::min(keep, static_cast<size_t>(size)));
  fetch(file, channel, static_cast<uint64_t>(at), r.bytes.size(), r.bytes.data());
  return r;
}

// A count of records from a descriptor: 0 or more, and no more records of
// `least` bytes than the file can hold (a chain that loops ends there).
int32_t count_of(int32_t n, const std::string& what, const cdf_source& file, size_t least) {
  if (n < 0) refuse(what + " is negative (" + std::to_string(n) + ")");
  if (static_cast<uint64_t>(n) > std::min<uint64_t>(file.size() / least, descriptors_most)) {
    refuse(what + " (" + std::to_string(n) + ") is more than " +
           (static_cast<uint64_t>(n) > file.size() / least ? "the file can hold"
                                                           : "this reader reads (65536)"));
  }
  return n;
}

std::string compression_name(int32_t code) {
  switch (code) {
    case 1:
      return "RLE";
    case 2:
      return "Huffman";
    case 3:
      return "adaptive Huffman";
    default:
      return "code " + std::to_string(code);
  }
}

// The encodings of IEEE floats: 1 little-endian, 0 big-endian, -1 VAX, -2 unknown.
int encoding_kind(int32_t code) {
  switch (code) {
    case 4:
    case 6:
    case 13:
    case 16:
      return 1;
    case 1:
    case 2:
    case 5:
    case 7:
    case 9:
    case 11:
    case 12:
      return 0;
    case 3:
    case 14:
    case 15:
      return -1;
    default:
      return -2;
  }
}

// A value of the host put into the file's encoding.
template <typename T>
std::string encoded(T value, bool little) {
  std::string out(sizeof(T), '\0');
  std::memcpy(out.data(), &value, sizeof(T));
  if (little != (std::endian::native == std::endian::little)) std::reverse(out.begin(), out.end());
  return out;
}

std::string default_pad(int32_t type, size_t size, bool little) {
  if (type == cdf_double || type == cdf_real8) return encoded(-1.0e30, little);
  if (type == cdf_tt2000) return encoded(int64_t{-9223372036854775807}, little);
  return std::string(size, '\0');
}

class memory_source : public cdf_source {
 public:
  explicit memory_source(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  std::string read(size_t, uint64_t at, size_t n, char* out) override {
    if (at > bytes_.size() || n > bytes_.size() - at) return "a read past the end of the file";
    std::memcpy(out, bytes_.data() + at, n);
    return "";
  }

 private:
  std::string_view bytes_;
};

// Reads of fewer bytes than this (the descriptors, the heads of records,
// the first stamps) are served from a block of the file read at once: the
// records that a chain reads one after the other mostly lie together, and a
// call to the system costs more than its bytes.
constexpr size_t pread_block = 4096;

class pread_source : public cdf_source {
 public:
  pread_source(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~pread_source() override { ::close(fd_); }
  pread_source(const pread_source&) = delete;
  pread_source& operator=(const pread_source&) = delete;
  uint64_t size() const override { return size_; }
  std::string read(size_t, uint64_t at, size_t n, char* out) override {
    if (at > size_ || n > size_ - at) return "a read past the end of the file";
    if (n >= pread_block / 2) return read_at(at, n, out);
    if (at < block_at_ || at + n > block_at_ + block_.size()) {
      block_.resize(static_cast<size_t>(std::min<uint64_t>(pread_block, size_ - at)));
      block_at_ = at;
      const std::string problem = read_at(at, block_.size(), block_.data());
      if (!problem.empty()) {
        block_.clear();
        return problem;
      }
    }
    std::memcpy(out, block_.data() + (at - block_at_), n);
    return "";
  }

 private:
  std::string read_at(uint64_t at, size_t n, char* out) const {
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::string("cannot read: ") + std::strerror(errno);
      if (got == 0) return "cannot read: the file is shorter than it was";
      out += got;
      at += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return "";
  }

  int fd_;
  uint64_t size_;
  uint64_t block_at_ = 0;
  std::string block_;  // the file's bytes from block_at_ on
};

// Bytes inflated from a piece of each read at a time.
constexpr size_t gzip_piece = size_t{1} << 16;
// Inflated bytes between access points at first, and the most points kept
// per stream (32 kB each): the channels of a stream begin near their
// records instead of inflating all before them.
constexpr uint64_t point_spacing = uint64_t{1} << 20;
constexpr size_t points_most = 64;
// deflate makes at most about 1032 bytes of one.
constexpr uint64_t deflate_ratio = 1032;

// What a gzip stream inside a source is and gives.
struct gzip_layout {
  uint64_t start = 0, length = 0;  // the compressed bytes in the base
  std::string prefix;              // bytes before the inflated ones
  uint64_t least = 0, most = 0;    // inflated bytes it must give
  bool members = false;            // several gzip members one after the other
  size_t shift = 0;                // channel c reads the base's channel c + shift
  bool tiled = false;              // a CDF file: its records lie back to back from 8
  std::string what;                // names the stream in messages
};

// A gzip stream read by offset, each channel inflating on its own and going
// back by inflating again from the start (at most cdf_gzip_passes times).
class gzip_source : public cdf_source {
 public:
  gzip_source(cdf_source& base, gzip_layout layout) : base_(base), l_(std::move(layout)) {}
  ~gzip_source() override {
    for (const auto& c : cursors_) {
      if (c && c->live && !c->fast) inflateEnd(&c->z);
    }
  }
  gzip_source(const gzip_source&) = delete;
  gzip_source& operator=(const gzip_source&) = delete;

  std::unique_ptr<cdf_source> owned_base;  // when the base is this source's alone

  uint64_t size() const override { return l_.prefix.size() + l_.most; }
  bool exact() const override { return l_.least == l_.most; }

  std::string read(size_t channel, uint64_t at, size_t n, char* out) override {
    // The descriptors, on channel 0, are reached in the order of their
    // chains, not of the file: at the first past the magic number, every
    // descriptor of the file is kept in one pass, which also leaves the
    // access points that the variables' channels begin at.
    if (channel == 0 && l_.tiled && serve(at, n, out)) return "";
    if (channel == 0 && l_.tiled && !scanned_ && at >= 8) {
      scanned_ = true;
      if (cursors_.empty()) cursors_.resize(1);
      if (!cursors_[0]) cursors_[0] = std::make_unique<cursor>();
      scan();
      if (serve(at, n, out)) return "";
    }
    while (n > 0 && at < l_.prefix.size()) {
      *out++ = l_.prefix[static_cast<size_t>(at++)];
      --n;
    }
    if (n == 0) return "";
    if (cursors_.size() <= channel) cursors_.resize(channel + 1);
    if (!cursors_[channel]) cursors_[channel] = std::make_unique<cursor>();
    cursor& c = *cursors_[channel];
    uint64_t a = at - l_.prefix.size();
    std::string problem = place(c, a, channel);
    if (!problem.empty()) return problem;
    while (n > 0) {
      while (a >= c.end) {
        problem = step(c, channel);
        if (!problem.empty()) return problem;
      }
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, c.end - a));
      std::memcpy(out, c.out.get() + (a - c.begin), k);
      out += k;
      a += k;
      n -= k;
    }
    return "";
  }

 private:
  // Copies the bytes from a kept descriptor; false when none holds them.
  bool serve(uint64_t at, size_t n, char* out) const {
    auto it = kept_.upper_bound(at);
    if (it == kept_.begin()) return false;
    --it;
    if (at + n > it->first + it->second.size()) return false;
    std::memcpy(out, it->second.data() + (at - it->first), n);
    return true;
  }

  // Walks the records from offset 8 to the end (or to where they stop lying
  // back to back), keeping those that are no values nor free space.
  void scan() {
    if (!restart(*cursors_[0]).empty()) return;
    size_t kept = 0;
    for (uint64_t at = 8; at + 12 <= size();) {
      char head[12];
      if (!read(0, at, 12, head).empty()) return;
      const int64_t size = static_cast<int64_t>(big(head, 8));
      const int32_t type = static_cast<int32_t>(static_cast<uint32_t>(big(head + 8, 4)));
      if (size < 12 || static_cast<uint64_t>(size) > this->size() - at) return;
      // Of records of values, their heads (what the index's walk reads).
      const bool values = type == vvr_type || type == cvvr_type;
      const uint64_t keep = values ? std::min<uint64_t>(24, static_cast<uint64_t>(size))
                                   : static_cast<uint64_t>(size);
      if (type != -1 && keep <= descriptor_most - kept) {
        std::string bytes(static_cast<size_t>(keep), '\0');
        if (!read(0, at, bytes.size(), bytes.data()).empty()) return;
        kept += bytes.size();
        kept_.emplace(at, std::move(bytes));
      }
      at += static_cast<uint64_t>(size);
    }
  }

  struct cursor {
    z_stream z{};
    bool live = false, ended = false;
    bool raw = false;             // started at an access point: no gzip header nor trailer
    size_t member = 0;            // of the gzip members, counted from 0
    uint64_t in_at = 0;           // compressed bytes taken from the base
    uint64_t begin = 0, end = 0;  // the inflated bytes in `out`
    size_t passes = 0;
    uint64_t work = 0;  // bytes inflated, all passes together
    std::unique_ptr<char[]> in{new char[gzip_piece]}, out{new char[gzip_piece]};
    // ISA-L's state (about 50 kB), which inflates twice as fast as zlib, for
    // a stream that needs no access points (a CVVR's, read forward).
    std::unique_ptr<inflate_state> fast;
  };

  // A place in the first gzip member where inflating can begin anew: the
  // end of a deflate block, the bits of its last byte not yet taken, and the
  // 32 kB that came out before it (zlib's examples/zran.c).
  struct access_point {
    uint64_t out = 0, in = 0;  // inflated and compressed bytes before it
    int bits = 0;
    std::string window;
  };

  // Puts `c` where it reads `a` soonest: going on, going back to the access
  // point before `a`, or jumping ahead to it; from the start only when no
  // point lies before `a`.
  std::string place(cursor& c, uint64_t a, size_t channel) {
    const bool onward = c.live && a >= c.begin;
    auto p = std::upper_bound(points_.begin(), points_.end(), a,
                              [](uint64_t x, const access_point& q) { return x < q.out; });
    if (p != points_.begin() && (!onward || std::prev(p)->out > c.end)) {
      return resume(c, *std::prev(p), channel);
    }
    return onward ? "" : restart(c);
  }

  // Inflating everything again bounds the work of a stream whose records
  // lie out of order: so many passes over what is known of it at most.
  std::string too_much(const cursor& c) const {
    const uint64_t known = std::max<uint64_t>(frontier_, gzip_piece);
    if (c.passes <= cdf_gzip_passes + 1 && c.work <= (cdf_gzip_passes + 1) * known) return "";
    return l_.what + ": its records lie so far out of order that it would be inflated more than " +
           std::to_string(cdf_gzip_passes) + " times over";
  }

  std::string restart(cursor& c) {
    ++c.passes;
    std::string problem = too_much(c);
    if (!problem.empty()) return problem;
    if (!l_.tiled) {
      if (!c.fast) c.fast = std::make_unique<inflate_state>();
      isal_inflate_init(c.fast.get());
      c.fast->crc_flag = ISAL_GZIP;
      c.live = true;
      c.ended = false;
      c.in_at = c.begin = c.end = 0;
      return "";
    }
    if (c.live) inflateEnd(&c.z);
    c.z = z_stream{};
    c.live = inflateInit2(&c.z, 16 + MAX_WBITS) == Z_OK;
    if (!c.live) return "cannot inflate: out of memory";
    c.ended = c.raw = false;
    c.member = 0;
    c.in_at = c.begin = c.end = 0;
    return "";
  }

  std::string resume(cursor& c, const access_point& p, size_t channel) {
    std::string problem = too_much(c);
    if (!problem.empty()) return problem;
    if (c.live) inflateEnd(&c.z);
    c.z = z_stream{};
    c.live = inflateInit2(&c.z, -MAX_WBITS) == Z_OK;
    if (!c.live) return "cannot inflate: out of memory";
    c.ended = false;
    c.raw = true;
    c.member = 0;
    c.begin = c.end = p.out;
    c.in_at = p.in;
    if (p.bits > 0) {
      char byte = 0;
      problem = base_.read(channel + l_.shift, l_.start + p.in - 1, 1, &byte);
      if (!problem.empty()) return problem;
      inflatePrime(&c.z, p.bits, static_cast<unsigned char>(byte) >> (8 - p.bits));
    }
    inflateSetDictionary(&c.z, reinterpret_cast<const Bytef*>(p.window.data()),
                         static_cast<uInt>(p.window.size()));
    return "";
  }

  // At the end of a deflate block of a whole file's first member, an access
  // point every `spacing_` bytes; past the most kept, every other one is
  // dropped.
  void note_point(cursor& c) {
    const uint64_t out = c.begin + (gzip_piece - c.z.avail_out);
    frontier_ = std::max(frontier_, out);
    // (A CVVR's stream is read forward by its one channel: no points.)
    if (!l_.tiled || c.member != 0 || (c.z.data_type & 128) == 0 || (c.z.data_type & 64) != 0) {
      return;
    }
    if (out < (points_.empty() ? spacing_ : points_.back().out + spacing_)) return;
    access_point p;
    p.out = out;
    p.in = c.in_at - c.z.avail_in;
    p.bits = c.z.data_type & 7;
    p.window.resize(32768);
    uInt size = 32768;
    if (inflateGetDictionary(&c.z, reinterpret_cast<Bytef*>(p.window.data()), &size) != Z_OK) {
      return;
    }
    p.window.resize(size);
    points_.push_back(std::move(p));
    if (points_.size() < points_most) return;
    for (size_t i = 0; 2 * i < points_.size(); ++i) points_[i] = std::move(points_[2 * i]);
    points_.resize((points_.size() + 1) / 2);
    spacing_ *= 2;
  }

  // After a member's end: its trailer (which a raw inflating leaves), then
  // the next member, if any.
  std::string member_end(cursor& c, size_t channel) {
    for (size_t left = c.raw ? 8 : 0; left > 0;) {
      const std::string problem = refill(c, channel);
      if (!problem.empty()) return problem;
      if (c.z.avail_in == 0) break;
      const size_t k = std::min<size_t>(left, c.z.avail_in);
      c.z.next_in += k;
      c.z.avail_in -= static_cast<uInt>(k);
      left -= k;
    }
    const std::string problem = refill(c, channel);
    if (!problem.empty()) return problem;
    if (l_.members && c.z.avail_in > 0 && c.z.next_in[0] == 0x1f) {
      inflateReset2(&c.z, 16 + MAX_WBITS);
      c.raw = false;
      ++c.member;
    } else {
      c.ended = true;
    }
    return "";
  }

  std::string refill(cursor& c, size_t channel) {
    if (c.z.avail_in > 0 || c.in_at >= l_.length) return "";
    const size_t k = static_cast<size_t>(std::min<uint64_t>(gzip_piece, l_.length - c.in_at));
    const std::string problem = base_.read(channel + l_.shift, l_.start + c.in_at, k, c.in.get());
    if (!problem.empty()) return problem;
    c.in_at += k;
    c.z.next_in = reinterpret_cast<Bytef*>(c.in.get());
    c.z.avail_in = static_cast<uInt>(k);
    return "";
  }

  std::string refill_fast(cursor& c, size_t channel) {
    inflate_state& s = *c.fast;
    if (s.avail_in > 0 || c.in_at >= l_.length) return "";
    const size_t k = static_cast<size_t>(std::min<uint64_t>(gzip_piece, l_.length - c.in_at));
    const std::string problem = base_.read(channel + l_.shift, l_.start + c.in_at, k, c.in.get());
    if (!problem.empty()) return problem;
    c.in_at += k;
    s.next_in = reinterpret_cast<uint8_t*>(c.in.get());
    s.avail_in = static_cast<uint32_t>(k);
    return "";
  }

  // step() through ISA-L, of one gzip member.
  std::string step_fast(cursor& c, size_t channel) {
    c.begin = c.end;
    inflate_state& s = *c.fast;
    s.next_out = reinterpret_cast<uint8_t*>(c.out.get());
    s.avail_out = static_cast<uint32_t>(gzip_piece);
    while (s.avail_out > 0 && !c.ended) {
      const std::string problem = refill_fast(c, channel);
      if (!problem.empty()) return problem;
      const bool last_input = s.avail_in == 0;
      const uint32_t room = s.avail_out;
      if (isal_inflate(&s) != ISAL_DECOMP_OK) {
        return l_.what + ": the compressed data is not gzip data, or its check fails";
      }
      if (s.block_state == ISAL_BLOCK_FINISH) {
        c.ended = true;
      } else if (last_input && s.avail_out == room) {
        return l_.what + ": the compressed data is cut short (no end of its gzip member)";
      }
    }
    return piece_end(c, gzip_piece - s.avail_out);
  }

  // What a step made, `made` bytes, checked against what the stream must give.
  std::string piece_end(cursor& c, size_t made) {
    c.end = c.begin + made;
    c.work += made;
    frontier_ = std::max(frontier_, c.end);
    if (c.end > l_.most) {
      return l_.what + ": the compressed data inflates to more than the " +
             std::to_string(l_.most) + " bytes its record says";
    }
    if (c.ended && (c.end == c.begin || c.end < l_.least)) return ended(c);
    return "";
  }

  // The next piece of inflated bytes into `out`, whole but at the end.
  std::string step(cursor& c, size_t channel) {
    if (c.fast) return step_fast(c, channel);
    c.begin = c.end;
    c.z.next_out = reinterpret_cast<Bytef*>(c.out.get());
    c.z.avail_out = static_cast<uInt>(gzip_piece);
    while (c.z.avail_out > 0 && !c.ended) {
      std::string problem = refill(c, channel);
      if (!problem.empty()) return problem;
      const bool last_input = c.z.avail_in == 0;
      const int code = inflate(&c.z, Z_BLOCK);
      if (code == Z_STREAM_END) {
        problem = member_end(c, channel);
        if (!problem.empty()) return problem;
      } else if (code == Z_BUF_ERROR && last_input) {
        return l_.what + ": the compressed data is cut short (no end of its gzip member)";
      } else if (code != Z_OK && code != Z_BUF_ERROR) {
        return l_.what + ": the compressed data is not gzip data: " +
               (c.z.msg != nullptr ? c.z.msg : "inflate fails");
      } else {
        note_point(c);
      }
    }
    return piece_end(c, gzip_piece - c.z.avail_out);
  }

  std::string ended(const cursor& c) const {
    if (c.end < l_.least) {
      return l_.what + ": the compressed data inflates to " + std::to_string(c.end) +
             " bytes, not the " + std::to_string(l_.least) + " its record says";
    }
    return l_.what + ": a read past the end of the inflated data (" + std::to_string(c.end) +
           " bytes)";
  }

  cdf_source& base_;
  gzip_layout l_;
  std::vector<std::unique_ptr<cursor>> cursors_;
  std::vector<access_point> points_;  // by their `out`
  uint64_t spacing_ = point_spacing;
  uint64_t frontier_ = 0;  // the furthest inflated byte
  bool scanned_ = false;
  std::map<uint64_t, std::string> kept_;  // descriptors by offset, at most 16 MB
};

}  // namespace

size_t cdf_type_size(int32_t type) {
  switch (type) {
    case 1:
    case 11:
    case 41:
    case cdf_char:
    case cdf_uchar:
      return 1;
    case 2:
    case 12:
      return 2;
    case 4:
    case 14:
    case 21:
    case 44:
      return 4;
    case 8:
    case cdf_real8:
    case cdf_epoch:
    case cdf_tt2000:
    case cdf_double:
      return 8;
    case 32:
      return 16;
    default:
      return 0;
  }
}

size_t cdf_variable::value_size() const {
  return cdf_type_size(type) * static_cast<size_t>(elements);
}

std::unique_ptr<cdf_source> cdf_memory_source(std::string_view bytes) {
  return std::make_unique<memory_source>(bytes);
}

std::unique_ptr<cdf_source> cdf_file_source(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    problem = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem = "not a regular file";
    return nullptr;
  }
  auto file = std::make_unique<pread_source>(fd, static_cast<uint64_t>(st.st_size));
  char magic[2] = {0, 0};
  if (!is_gzip_name(path) || file->size() < 2 || !file->read(0, 0, 2, magic).empty() ||
      magic[0] != '\x1f' || magic[1] != '\x8b') {
    return file;
  }
  // The whole CDF gzipped: its offsets are those of the inflated bytes.
  gzip_layout l;
  l.length = file->size();
  l.most = file->size() * deflate_ratio + 64;
  l.members = true;
  l.what = "the gzip data";
  l.tiled = true;
  auto gz = std::make_unique<gzip_source>(*file, std::move(l));
  gz->owned_base = std::move(file);
  return gz;
}

cdf_file::cdf_file() = default;
cdf_file::~cdf_file() = default;

struct cdf_file::packed_cursor {
  int64_t offset = -1;  // of the CVVR being inflated
  std::unique_ptr<gzip_source> stream;
};

std::string cdf_file::open(cdf_source& source) {
  file_ = &source;
  inflated_.reset();
  variables_.clear();
  attributes_.clear();
  value_bytes_ = 0;
  slots_left_ = slots_most;
  try {
    read_descriptors();
  } catch (const refusal& r) {
    variables_.clear();
    attributes_.clear();
    return r.text;
  }
  cursors_.clear();
  cursors_.resize(variables_.size());
  return "";
}

namespace {

bool check_magic(cdf_source& file) {
  if (file.size() < 8) {
    refuse("too short for a CDF file (" + std::to_string(file.size()) + " bytes)");
  }
  char m[8];
  fetch(file, 0, 0, 8, m);
  const std::string_view b(m, 8);
  const auto u = [b](size_t i) { return static_cast<unsigned char>(b[i]); };
  if ((u(0) == 0xcd && u(1) == 0xf2 && u(2) == 0x60 && u(3) == 0x02) ||
      (u(0) == 0 && u(1) == 0 && u(2) == 0xff && u(3) == 0xff)) {
    refuse("a CDF file of version 2: only version 3 is read");
  }
  if (!is_cdf_magic(b)) refuse("not a CDF file: its first bytes are not CDF's magic number");
  const bool plain = u(4) == 0 && u(5) == 0 && u(6) == 0xff && u(7) == 0xff;
  const bool packed = u(4) == 0xcc && u(5) == 0xcc && u(6) == 0 && u(7) == 1;
  if (!plain && !packed)
    refuse("a CDF file whose second magic number is neither 0000FFFF nor CCCC0001");
  return packed;
}

}  // namespace

void cdf_file::read_descriptors() {
  const bool packed = check_magic(*file_);
  if (packed) {
    const record ccr = record_at(*file_, 8, ccr_type, 32, 32);
    const record cpr = record_at(*file_, ccr.i64(12), cpr_type, 28);
    if (cpr.i32(12) != gzip_compression) {
      refuse("the whole file is compressed with " + compression_name(cpr.i32(12)) +
             ", which is not read (only GZIP)");
    }
    const int64_t size = ccr.i64(20);
    if (size < 0 || size > (int64_t{1} << 40))
      refuse("the CCR's uncompressed size is " + std::to_string(size));
    gzip_layout l;
    l.start = 8 + 32;
    l.length = static_cast<uint64_t>(ccr.size) - 32;
    l.prefix = std::string("\xcd\xf3\x00\x01\x00\x00\xff\xff", 8);
    l.least = l.most = static_cast<uint64_t>(size);
    l.what = "the whole file's compression";
    l.tiled = true;
    inflated_ = std::make_unique<gzip_source>(*file_, std::move(l));
    file_ = inflated_.get();
  }
  entries_left_ = std::min<uint64_t>(file_->size() / 56, descriptors_most);
  const record cdr = record_at(*file_, 8, cdr_type, 312);
  if (cdr.i32(20) != 3) refuse("a CDR of version " + std::to_string(cdr.i32(20)) + ", not 3");
  const int kind = encoding_kind(cdr.i32(28));
  if (kind == -1)
    refuse("VAX floating point (encoding " + std::to_string(cdr.i32(28)) + ") is not read");
  if (kind == -2) refuse("an unknown encoding (" + std::to_string(cdr.i32(28)) + ")");
  little_ = kind == 1;
  swap_ = little_ != (std::endian::native == std::endian::little);
  if ((cdr.i32(32) & 2) == 0) refuse("a CDF of several files (only single-file CDFs are read)");
  const record gdr = record_at(*file_, cdr.i64(12), gdr_type, 84);
  const int32_t r_vars = count_of(gdr.i32(44), "the GDR's count of rVariables", *file_, 340);
  const int32_t attributes = count_of(gdr.i32(48), "the GDR's count of attributes", *file_, 324);
  const int32_t r_dims =
      count_of(gdr.i32(56), "the GDR's count of rVariable dimensions", *file_, 4);
  const int32_t z_vars = count_of(gdr.i32(60), "the GDR's count of zVariables", *file_, 344);
  if (r_vars > 0 && r_dims > 0) refuse("rVariables with dimensions (not ImagCDF)");
  read_variables(gdr.i64(20), z_vars, true, 0);
  read_variables(gdr.i64(12), r_vars, false, r_dims);
  read_attributes(gdr.i64(28), attributes);
}

void cdf_file::read_attributes(int64_t at, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const record adr = record_at(*file_, at, adr_type, 324);
    cdf_attribute& a = attributes_.emplace_back();
    a.name = adr.name(68);
    const int32_t scope = adr.i32(28);
    a.global = scope == 1 || scope == 3;
    const std::vector<numbered> gr = entry_chain(
        adr.i64(20), agredr_type, count_of(adr.i32(36), "an ADR's entry count", *file_, 56));
    const std::vector<numbered> z = entry_chain(
        adr.i64(48), azedr_type, count_of(adr.i32(56), "an ADR's entry count", *file_, 56));
    for (const auto& [number, v] : gr) {
      if (a.global) a.entries.push_back(v);
      if (!a.global) a.variable_entries.push_back({false, number, v});
    }
    for (const auto& [number, v] : z) {
      if (a.global) a.entries.push_back(v);
      if (!a.global) a.variable_entries.push_back({true, number, v});
    }
    at = adr.i64(12);
  }
  if (at != 0) refuse("the chain of attributes is longer than the GDR's count says");
}

std::vector<cdf_file::numbered> cdf_file::entry_chain(int64_t at, int32_t want_type,
                                                      int32_t count) {
  std::vector<numbered> out;
  for (int32_t i = 0; i < count; ++i) {
    if (entries_left_-- == 0) refuse("more attribute entries than the file can hold (a loop?)");
    const record e = record_at(*file_, at, want_type, 56);
    cdf_value v;
    v.type = e.i32(24);
    v.count = e.i32(32);
    if (v.count < 0 || v.count > max_elements) {
      refuse("an attribute entry of " + std::to_string(v.count) + " elements");
    }
    const uint64_t size = cdf_type_size(v.type) * static_cast<uint64_t>(v.count);
    if (size > e.bytes.size() - 56) {
      refuse("the " + type_name(want_type) + " at offset " + std::to_string(at) +
             " is too small for its value");
    }
    value_bytes_ += static_cast<size_t>(size);
    if (value_bytes_ > descriptor_most) {
      refuse("the attribute entries hold more than 16 MB of values: more than this reader holds");
    }
    v.bytes = e.bytes.substr(56, static_cast<size_t>(size));
    out.push_back({e.i32(28), v});
    at = e.i64(12);
  }
  if (count > 0 && at != 0) refuse("a chain of attribute entries is longer than its ADR says");
  return out;
}

void cdf_file::read_variables(int64_t at, int32_t count, bool z, int32_t r_dimensions) {
  for (int32_t i = 0; i < count; ++i) {
    const record vdr = record_at(*file_, at, z ? zvdr_type : rvdr_type,
                                 z ? 344 : 340 + 4 * static_cast<uint64_t>(r_dimensions));
    cdf_variable& v = variables_.emplace_back();
    read_variable(at, z, r_dimensions, v);
    at = vdr.i64(12);
  }
  if (count > 0 && at != 0) refuse("a chain of variables is longer than the GDR's count says");
}

void cdf_file::read_variable(int64_t at, bool z, int32_t r_dimensions, cdf_variable& v) {
  const record vdr = record_at(*file_, at, z ? zvdr_type : rvdr_type, z ? 344 : 340);
  v.name = vdr.name(84);
  v.z = z;
  v.type = vdr.i32(20);
  v.max_record = vdr.i32(24);
  const int32_t flags = vdr.i32(44);
  v.sparse = vdr.i32(48);
  v.elements = vdr.i32(64);
  v.number = vdr.i32(68);
  v.dimensions = z ? vdr.i32(340) : r_dimensions;
  if (v.elements < 1 || v.elements > max_elements || v.dimensions < 0 || v.dimensions > 64) {
    refuse("the variable " + v.name + " has " + std::to_string(v.elements) + " elements and " +
           std::to_string(v.dimensions) + " dimensions");
  }
  const uint64_t pad_at = z ? 344 + 8 * static_cast<uint64_t>(v.dimensions)
                            : 340 + 4 * static_cast<uint64_t>(r_dimensions);
  const size_t size = v.value_size();
  if (size == 0) {
    v.problem = "of a data type this reader does not know (" + std::to_string(v.type) + ")";
    return;
  }
  v.pad = default_pad(v.type, size, little_);
  if ((flags & 2) != 0) {
    if (pad_at + size > vdr.bytes.size())
      refuse("the variable " + v.name + "'s VDR is too small for its pad value");
    v.pad = std::string(vdr.bytes.substr(static_cast<size_t>(pad_at), size));
  }
  if ((flags & 4) != 0) {
    v.compressed = true;
    const record cpr = record_at(*file_, vdr.i64(72), cpr_type, 28);
    if (cpr.i32(12) != gzip_compression) {
      v.problem =
          "compressed with " + compression_name(cpr.i32(12)) + ", which is not read (only GZIP)";
    }
  }
  if (v.max_record < -1) refuse("the variable " + v.name + " has a negative highest record");
  if (v.max_record >= 0) read_slots(v, vdr.i64(28));
}

namespace {

struct slot_walk {
  cdf_source& file;
  size_t& slots_left;
  cdf_variable& v;
  size_t visits = 0;
  std::vector<cdf_variable::slot> found;

  void chain(int64_t at, int depth) {
    if (depth > vxr_depth) refuse("the record index of " + v.name + " is too deep (a loop?)");
    while (at != 0) {
      if (++visits > vxr_visits) refuse("the record index of " + v.name + " is too long (a loop?)");
      const record vxr = record_at(file, at, vxr_type, 28);
      const int32_t n = vxr.i32(20), used = vxr.i32(24);
      if (n < 0 || used < 0 || used > n || 28 + 16 * static_cast<uint64_t>(n) > vxr.bytes.size()) {
        refuse("the VXR at offset " + std::to_string(at) + " of " + v.name +
               " has bad slot counts");
      }
      for (int32_t i = 0; i < used; ++i) {
        const size_t k = static_cast<size_t>(i), slots = static_cast<size_t>(n);
        slot(vxr.i32(28 + 4 * k), vxr.i32(28 + 4 * slots + 4 * k), vxr.i64(28 + 8 * slots + 8 * k),
             depth);
      }
      at = vxr.i64(12);
    }
  }

  void slot(int64_t first, int64_t last, int64_t at, int depth) {
    if (first < 0 || first > last) {
      refuse("a VXR slot of " + v.name + " from record " + std::to_string(first) + " to " +
             std::to_string(last));
    }
    const int32_t type = type_at(file, 0, at, "a record of " + v.name);
    if (type == vxr_type) return chain(at, depth + 1);
    if (type != vvr_type && type != cvvr_type) {
      refuse("a VXR slot of " + v.name + " points at a record of " + type_name(type));
    }
    if (type == cvvr_type && !v.compressed)
      refuse("an uncompressed variable " + v.name + " has a CVVR");
    const uint64_t size = v.value_size();
    if (type == vvr_type) {
      const uint64_t count = static_cast<uint64_t>(std::min(last, v.max_record) - first + 1);
      if (first <= v.max_record) record_at(file, at, vvr_type, 12 + count * size, 12);
    } else {
      const record c = record_at(file, at, cvvr_type, 24, 24);
      if (c.i64(16) < 0 || static_cast<uint64_t>(c.i64(16)) > static_cast<uint64_t>(c.size) - 24) {
        refuse("the CVVR at offset " + std::to_string(at) + " of " + v.name +
               " is smaller than its compressed data");
      }
    }
    if (first > v.max_record) return;  // allocated, never written
    // Slots that do not overlap hold a record each at least: more are a loop.
    if (found.size() > static_cast<size_t>(v.max_record)) {
      refuse("the record index of " + v.name + " has more slots than records (a loop?)");
    }
    if (slots_left-- == 0) {
      refuse("the record indexes hold more than " + std::to_string(slots_most) +
             " blocks of records: more than this reader holds");
    }
    found.push_back({first, std::min(last, v.max_record), at, type == cvvr_type});
    found.back().allocated = last;
  }
};

}  // namespace

void cdf_file::read_slots(cdf_variable& v, int64_t first_vxr) {
  if (v.problem.empty() && first_vxr == 0)
    refuse("the variable " + v.name + " has records but no index");
  slot_walk walk{*file_, slots_left_, v, 0, {}};
  walk.chain(first_vxr, 0);
  for (size_t i = 1; i < walk.found.size(); ++i) {
    if (walk.found[i].first <= walk.found[i - 1].last) {
      refuse("the VXR slots of " + v.name + " overlap or are out of record order");
    }
  }
  v.slots = std::move(walk.found);
}

const cdf_attribute* cdf_file::attribute(std::string_view name) const {
  for (const cdf_attribute& a : attributes_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

const cdf_variable* cdf_file::variable(std::string_view name) const {
  for (const cdf_variable& v : variables_) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

const cdf_value* cdf_file::entry(const cdf_attribute& a, const cdf_variable& v) const {
  for (const cdf_attribute::variable_entry& e : a.variable_entries) {
    if (e.z == v.z && e.variable == v.number) return &e.value;
  }
  return nullptr;
}

std::string cdf_file::slot_bytes(const cdf_variable& v, size_t index, int64_t from, int64_t n,
                                 char* out) {
  const cdf_variable::slot& s = v.slots[index];
  const size_t size = v.value_size();
  const size_t var = static_cast<size_t>(&v - variables_.data());
  const size_t channel = 1 + var;
  const uint64_t skip = static_cast<uint64_t>(from - s.first) * size;
  const size_t bytes = static_cast<size_t>(n) * size;
  if (!s.packed)
    return file_->read(channel, static_cast<uint64_t>(s.offset) + 12 + skip, bytes, out);
  std::unique_ptr<packed_cursor>& cursor = cursors_[var];
  if (!cursor) cursor = std::make_unique<packed_cursor>();
  if (cursor->offset != s.offset) {
    cursor->offset = -1;
    try {
      const record c = record_at(*file_, s.offset, cvvr_type, 24, 24, channel);
      gzip_layout l;
      l.start = static_cast<uint64_t>(s.offset) + 24;
      l.length = static_cast<uint64_t>(c.i64(16));
      l.least = static_cast<uint64_t>(s.last - s.first + 1) * size;
      l.most = std::max(l.least, static_cast<uint64_t>(s.allocated - s.first + 1) * size);
      l.shift = channel;
      l.what = "the CVVR at offset " + std::to_string(s.offset) + " of " + v.name;
      cursor->stream = std::make_unique<gzip_source>(*file_, std::move(l));
    } catch (const refusal& r) {
      return r.text;
    }
    cursor->offset = s.offset;
  }
  return cursor->stream->read(0, skip, bytes, out);
}

namespace {

// Why records first .. first + count - 1 of `v` cannot be read, or "".
std::string records_problem(const cdf_variable& v, int64_t first, int64_t count) {
  if (!v.problem.empty()) return "the variable " + v.name + " is " + v.problem;
  if (first < 0 || count < 0 || first + count - 1 > v.max_record) {
    return "records " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
           " of " + v.name + " are not in the file";
  }
  return "";
}

}  // namespace

std::string cdf_file::read(const cdf_variable& v, int64_t first, int64_t count, std::string& out) {
  const std::string problem = records_problem(v, first, count);
  if (!problem.empty()) return problem;
  out.resize(static_cast<size_t>(count) * v.value_size());
  return read(v, first, count, out.data());
}

std::string cdf_file::read(const cdf_variable& v, int64_t first, int64_t count, char* out) {
  const std::string refused = records_problem(v, first, count);
  if (!refused.empty()) return refused;
  const size_t size = v.value_size();
  auto it = std::lower_bound(v.slots.begin(), v.slots.end(), first,
                             [](const cdf_variable::slot& s, int64_t r) { return s.last < r; });
  for (int64_t r = first; r < first + count;) {
    char* to = out + static_cast<size_t>(r - first) * size;
    if (it != v.slots.end() && it->first <= r) {
      const int64_t n = std::min(it->last, first + count - 1) - r + 1;
      const std::string problem =
          slot_bytes(v, static_cast<size_t>(it - v.slots.begin()), r, n, to);
      if (!problem.empty()) return problem;
      r += n;
      ++it;
      continue;
    }
    if (v.sparse != 1 && v.sparse != 2) {
      return "record " + std::to_string(r) + " of " + v.name +
             " is in no slot of its index, and the variable does not say how to fill it";
    }
    // A gap repeating the previous record repeats the last one written
    // before it; with nothing before, and in pad mode, the pad value.
    std::memcpy(to, v.pad.data(), size);
    if (v.sparse == 2 && r > first) std::memmove(to, to - size, size);
    if (v.sparse == 2 && r == first && it != v.slots.begin()) {
      const size_t before = static_cast<size_t>(it - v.slots.begin()) - 1;
      const std::string problem = slot_bytes(v, before, v.slots[before].last, 1, to);
      if (!problem.empty()) return problem;
    }
    ++r;
  }
  return "";
}

}  // namespace tovira
