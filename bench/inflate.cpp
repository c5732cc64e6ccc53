// The inflaters tovira-wdc could use, side by side on the same gzip files:
// zlib's streaming inflate, ISA-L's streaming inflate, and libdeflate's
// whole-buffer one. Each file is read into memory first, so only the
// inflation is timed; each round inflates every file once with each inflater,
// in turn, and checks that all three give the same bytes.
//
//   inflate ROUNDS FILE.gz...
//
// Prints per inflater the median and the fastest round in ms and in MB/s of
// inflated output.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t chunk = 64 * 1024;

std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What came out: its size, and in the first round, which is not timed, a
// checksum, so that every inflater's bytes are compared without holding them.
bool checking = true;
struct sink {
  uint64_t bytes = 0;
  uint32_t crc = 0;
  void take(const unsigned char* p, size_t n) {
    bytes += n;
    if (checking) crc = static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
  }
};

sink with_zlib(const std::string& gz) {
  sink out;
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  std::vector<unsigned char> buffer(chunk);
  for (;;) {
    z.next_out = buffer.data();
    z.avail_out = chunk;
    const int status = inflate(&z, Z_NO_FLUSH);
    out.take(buffer.data(), chunk - z.avail_out);
    if (status == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      inflateReset(&z);  // the next gzip member
    } else if (status != Z_OK) {
      std::fprintf(stderr, "zlib: error %d\n", status);
      break;
    }
  }
  inflateEnd(&z);
  return out;
}

sink with_isal(const std::string& gz) {
  sink out;
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP;
  state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(gz.data()));
  state.avail_in = static_cast<uint32_t>(gz.size());
  std::vector<unsigned char> buffer(chunk);
  for (;;) {
    state.next_out = buffer.data();
    state.avail_out = chunk;
    const int status = isal_inflate(&state);
    out.take(buffer.data(), chunk - state.avail_out);
    if (status != ISAL_DECOMP_OK) {
      std::fprintf(stderr, "isa-l: error %d\n", status);
      break;
    }
    if (state.block_state == ISAL_BLOCK_FINISH) {
      if (state.avail_in == 0) break;
      uint8_t* next = state.next_in;
      const uint32_t left = state.avail_in;
      isal_inflate_reset(&state);  // the next gzip member
      state.crc_flag = ISAL_GZIP;
      state.next_in = next;
      state.avail_in = left;
    }
  }
  return out;
}

sink with_libdeflate(libdeflate_decompressor* d, const std::string& gz) {
  sink out;
  const auto* in = reinterpret_cast<const unsigned char*>(gz.data());
  size_t at = 0;
  // A file of one member says its size (modulo 2^32) in its last four bytes;
  // a member of another size makes the buffer grow until it fits.
  const unsigned char* tail = in + gz.size() - 4;
  size_t size = gz.size() < 4
                    ? 1
                    : (tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<size_t>(tail[3]) << 24);
  std::vector<unsigned char> buffer(std::max<size_t>(size, 1));
  while (at < gz.size()) {
    size_t used = 0, made = 0;
    const libdeflate_result r = libdeflate_gzip_decompress_ex(
        d, in + at, gz.size() - at, buffer.data(), buffer.size(), &used, &made);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (r != LIBDEFLATE_SUCCESS) {
      std::fprintf(stderr, "libdeflate: error %d\n", static_cast<int>(r));
      break;
    }
    out.take(buffer.data(), made);
    at += used;
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: inflate ROUNDS FILE.gz...\n");
    return 2;
  }
  const int rounds = std::stoi(argv[1]);
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) files.push_back(read_whole(argv[i]));
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const char* names[3] = {"zlib", "isa-l", "libdeflate"};
  std::vector<double> ms[3];
  uint64_t bytes = 0;
  for (int r = -1; r < rounds; ++r) {
    checking = r < 0;
    for (int k = 0; k < 3; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      uint64_t total = 0, check = 0;
      for (const std::string& f : files) {
        const sink s = k == 0 ? with_zlib(f) : k == 1 ? with_isal(f) : with_libdeflate(d, f);
        total += s.bytes;
        check = check * 31 + s.crc;
      }
      const auto t1 = std::chrono::steady_clock::now();
      if (!checking) ms[k].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      static uint64_t first_check = 0;
      if (checking && k == 0) first_check = check, bytes = total;
      if ((checking && check != first_check) || total != bytes) {
        std::fprintf(stderr, "%s: other bytes than zlib's\n", names[k]);
        return 1;
      }
    }
  }
  libdeflate_free_decompressor(d);
  std::printf("%zu files, %.1f MB inflated, %d rounds\n", files.size(), bytes / 1e6, rounds);
  for (int k = 0; k < 3; ++k) {
    const double med = median(ms[k]), best = *std::min_element(ms[k].begin(), ms[k].end());
    std::printf("%-10s median %8.2f ms (%6.0f MB/s)  fastest %8.2f ms  %.2f x zlib's median\n",
                names[k], med, bytes / 1e3 / med, best, med / median(ms[0]));
  }
  return 0;
}
