#include "convert/chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tovira {

namespace {

std::string reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

using chunk_taker = std::function<bool(std::string_view)>;

std::string read_plain(int fd, char* buffer, size_t chunk_size, const chunk_taker& take) {
  while (true) {
    const ssize_t n = ::read(fd, buffer, chunk_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reason("cannot read");
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return "";
  }
}

// Reads the next piece of the compressed file into `s`; false at its end.
bool refill(int fd, char* in, size_t chunk_size, z_stream& s, std::string& problem) {
  while (true) {
    const ssize_t n = ::read(fd, in, chunk_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = reason("cannot read");
    s.next_in = reinterpret_cast<Bytef*>(in);
    s.avail_in = n > 0 ? static_cast<uInt>(n) : 0;
    return n > 0;
  }
}

bool starts_member(const z_stream& s) {
  return s.next_in[0] == 0x1f && (s.avail_in < 2 || s.next_in[1] == 0x8b);
}

// Inflates the members of `s`'s file into `buffer`, handing over what each
// gives; the first piece of input is already in `s`.
std::string inflate_members(int fd, char* in, char* buffer, size_t chunk_size, z_stream& s,
                            const chunk_taker& take, std::string* notice) {
  std::string problem;
  bool more = true;  // input left in the file
  while (true) {
    if (s.avail_in == 0 && more) more = refill(fd, in, chunk_size, s, problem);
    if (!problem.empty()) return problem;
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = static_cast<uInt>(chunk_size);
    const int code = inflate(&s, Z_NO_FLUSH);
    const size_t out = chunk_size - s.avail_out;
    if (out > 0 && !take(std::string_view(buffer, out))) return "";
    if (code == Z_STREAM_END) {
      if (s.avail_in == 0 && more) more = refill(fd, in, chunk_size, s, problem);
      if (!problem.empty() || s.avail_in == 0) return problem;
      if (!starts_member(s)) {
        if (notice != nullptr) *notice = "bytes after the end of the gzip data are not read";
        return "";
      }
      inflateReset(&s);
    } else if (code == Z_MEM_ERROR) {
      return "cannot read: out of memory";
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      return "the gzip data is corrupt";
    } else if (out == 0 && s.avail_in == 0 && !more) {
      return "not a complete gzip file";
    }
  }
}

std::string read_gzip(int fd, char* buffer, size_t chunk_size, const chunk_taker& take,
                      std::string* notice) {
  const std::unique_ptr<char[]> in(new char[chunk_size]);
  z_stream s{};
  std::string problem;
  if (!refill(fd, in.get(), chunk_size, s, problem)) return problem;
  if (!starts_member(s)) {
    // Not gzip data at all: its bytes as they are.
    if (!take(std::string_view(in.get(), s.avail_in))) return "";
    return read_plain(fd, buffer, chunk_size, take);
  }
  if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) return "cannot read: out of memory";
  problem = inflate_members(fd, in.get(), buffer, chunk_size, s, take, notice);
  inflateEnd(&s);
  return problem;
}

}  // namespace

bool is_gzip_name(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view end = name.substr(name.size() - 3);
  return end[0] == '.' && (end[1] | 0x20) == 'g' && (end[2] | 0x20) == 'z';
}

std::string read_chunks(const std::string& path, const chunk_taker& take, size_t chunk,
                        std::string* notice) {
  // Without blocking: a FIFO put in place of a file after the run looked at
  // it must not stop the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return reason("cannot open");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  const std::unique_ptr<char[]> buffer(new char[chunk]);
  std::string problem = is_gzip_name(path) ? read_gzip(fd, buffer.get(), chunk, take, notice)
                                           : read_plain(fd, buffer.get(), chunk, take);
  ::close(fd);
  return problem;
}

}  // namespace tovira
