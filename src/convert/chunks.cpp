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

std::string read_plain(int fd, char* buffer, size_t chunk_size,
                       const std::function<bool(std::string_view)>& take) {
  while (true) {
    const ssize_t n = ::read(fd, buffer, chunk_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reason("cannot read");
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return "";
  }
}

std::string read_gzip(int fd, char* buffer, size_t chunk_size,
                      const std::function<bool(std::string_view)>& take) {
  gzFile z = gzdopen(fd, "rb");
  if (z == nullptr) {
    ::close(fd);
    return "cannot read: out of memory";
  }
  gzbuffer(z, static_cast<unsigned>(chunk_size));
  std::string problem;
  while (true) {
    const int n = gzread(z, buffer, static_cast<unsigned>(chunk_size));
    if (n < 0) {
      int code = 0;
      const char* text = gzerror(z, &code);
      problem = code == Z_ERRNO ? reason("cannot read") : "not a gzip file: " + std::string(text);
      break;
    }
    if (n == 0) {
      int code = 0;
      gzerror(z, &code);
      // A stream cut short reads as its end, with Z_BUF_ERROR.
      if (code != Z_OK) problem = "not a complete gzip file";
      break;
    }
    if (!take(std::string_view(buffer, static_cast<size_t>(n)))) break;
  }
  gzclose_r(z);  // closes fd too
  return problem;
}

}  // namespace

bool is_gzip_name(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view end = name.substr(name.size() - 3);
  return end[0] == '.' && (end[1] | 0x20) == 'g' && (end[2] | 0x20) == 'z';
}

std::string read_chunks(const std::string& path, const std::function<bool(std::string_view)>& take,
                        size_t chunk) {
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
  if (is_gzip_name(path)) return read_gzip(fd, buffer.get(), chunk, take);
  std::string problem = read_plain(fd, buffer.get(), chunk, take);
  ::close(fd);
  return problem;
}

}  // namespace tovira
