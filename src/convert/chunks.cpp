#include "convert/chunks.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tovira {

namespace {

using chunk_taker = std::function<bool(std::string_view)>;

// The buffers of a thread's readings, kept for its next file: fresh memory
// costs a page fault for every page touched. A reading while another is on
// (none is now) takes buffers of its own.
class chunk_buffer {
 public:
  // Of the chunks handed on, or of the compressed bytes read.
  enum use { chunks, compressed };

  chunk_buffer(size_t size, use u) : kept_(kept_of_[u]) {
    if (kept_.taken) {
      own_.reset(new char[size]);
      data_ = own_.get();
      return;
    }
    if (kept_.size < size) {
      kept_.bytes.reset(new char[size]);
      kept_.size = size;
    }
    kept_.taken = true;
    data_ = kept_.bytes.get();
  }
  ~chunk_buffer() {
    if (own_ == nullptr) kept_.taken = false;
  }
  chunk_buffer(const chunk_buffer&) = delete;
  chunk_buffer& operator=(const chunk_buffer&) = delete;

  char* data() const { return data_; }

 private:
  struct kept {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    bool taken = false;
  };
  static thread_local kept kept_of_[2];
  kept& kept_;
  std::unique_ptr<char[]> own_;
  char* data_ = nullptr;
};

thread_local chunk_buffer::kept chunk_buffer::kept_of_[2];

std::string reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Reads the rest of a file from `done` bytes on. A short read that reaches
// the size the file had when it was opened is taken as its end: a file of
// one chunk is one read, not two.
std::string read_plain(int fd, char* buffer, size_t chunk_size, const chunk_taker& take,
                       size_t size, size_t done = 0) {
  while (true) {
    const ssize_t n = ::read(fd, buffer, chunk_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reason("cannot read");
    if (n == 0 || !take(std::string_view(buffer, static_cast<size_t>(n)))) return "";
    done += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < chunk_size && done >= size) return "";
  }
}

// The inflate state holds its Huffman tables and a window: some 50 kB, kept
// off the stack.
std::unique_ptr<inflate_state> new_state(uint32_t crc_flag) {
  auto s = std::make_unique<inflate_state>();
  isal_inflate_init(s.get());
  s->crc_flag = crc_flag;
  return s;
}

// The most bytes the state's bit buffer holds.
constexpr size_t held_back = sizeof(inflate_state::read_in);

// The whole bytes that the state has taken into its bit buffer beyond the
// end of its stream (a trailer ends on a byte), put back before its input:
// the input buffer keeps room for them.
void put_back(inflate_state& s) {
  const int32_t bytes = s.read_in_length / 8;
  for (int32_t i = 0; i < bytes; ++i) {
    s.next_in[i - bytes] = static_cast<uint8_t>(s.read_in >> (8 * i + s.read_in_length % 8));
  }
  s.next_in -= bytes;
  s.avail_in += static_cast<uint32_t>(bytes);
  s.read_in = 0;
  s.read_in_length = 0;
}

// Ready for the next gzip member, which begins at the state's input.
void next_member(inflate_state& s) {
  uint8_t* const at = s.next_in;
  const uint32_t left = s.avail_in;
  isal_inflate_reset(&s);
  s.crc_flag = ISAL_GZIP;
  s.next_in = at;
  s.avail_in = left;
}

// Reads the next piece of the compressed file into `s`; false at its end.
bool refill(int fd, char* in, size_t chunk_size, inflate_state& s, std::string& problem) {
  while (true) {
    const ssize_t n = ::read(fd, in, chunk_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = reason("cannot read");
    s.next_in = reinterpret_cast<uint8_t*>(in);
    s.avail_in = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n > 0;
  }
}

bool starts_member(const inflate_state& s) {
  return s.next_in[0] == 0x1f && (s.avail_in < 2 || s.next_in[1] == 0x8b);
}

// Inflates the members of `s`'s file into `buffer`, handing over what each
// gives; the first piece of input is already in `s`.
std::string inflate_members(int fd, char* in, char* buffer, size_t chunk_size, inflate_state& s,
                            const chunk_taker& take, std::string* notice) {
  std::string problem;
  bool more = true;  // input left in the file
  const size_t size = chunk_size;
  while (true) {
    if (s.avail_in == 0 && more) more = refill(fd, in, chunk_size, s, problem);
    if (!problem.empty()) return problem;
    s.next_out = reinterpret_cast<uint8_t*>(buffer);
    s.avail_out = static_cast<uint32_t>(size);
    const uint32_t had = s.avail_in;
    const int code = isal_inflate(&s);
    const size_t out = size - s.avail_out;
    if (out > 0 && !take(std::string_view(buffer, out))) return "";
    if (code != ISAL_DECOMP_OK) return "the gzip data is corrupt";
    if (s.block_state == ISAL_BLOCK_FINISH) {
      put_back(s);
      if (s.avail_in == 0 && more) more = refill(fd, in, chunk_size, s, problem);
      if (!problem.empty() || s.avail_in == 0) return problem;
      if (!starts_member(s)) {
        if (notice != nullptr) *notice = "bytes after the end of the gzip data are not read";
        return "";
      }
      next_member(s);
    } else if (out == 0 && had == 0 && !more) {
      return "not a complete gzip file";
    }
  }
}

std::string read_gzip(int fd, char* buffer, size_t chunk_size, size_t file_size,
                      const chunk_taker& take, std::string* notice) {
  // The input after room for the bytes put_back returns.
  const chunk_buffer room(chunk_size + held_back, chunk_buffer::compressed);
  char* const in = room.data() + held_back;
  const std::unique_ptr<inflate_state> s = new_state(ISAL_GZIP);
  std::string problem;
  if (!refill(fd, in, chunk_size, *s, problem)) return problem;
  if (!starts_member(*s)) {
    // Not gzip data at all: its bytes as they are.
    if (!take(std::string_view(in, s->avail_in))) return "";
    return read_plain(fd, buffer, chunk_size, take, file_size, s->avail_in);
  }
  return inflate_members(fd, in, buffer, chunk_size, *s, take, notice);
}

// ISA-L counts its buffers in 32 bits: bigger ones go in pieces.
constexpr size_t piece = size_t{1} << 30;

uint32_t crc_flag_of(deflate_wrapper w) {
  switch (w) {
    case deflate_wrapper::gzip:
      return ISAL_GZIP;
    case deflate_wrapper::zlib:
      return ISAL_ZLIB;
    case deflate_wrapper::raw:
      break;
  }
  return ISAL_DEFLATE;
}

std::string wrapper_name(deflate_wrapper w) {
  switch (w) {
    case deflate_wrapper::gzip:
      return "gzip";
    case deflate_wrapper::zlib:
      return "zlib";
    case deflate_wrapper::raw:
      break;
  }
  return "deflate";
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
  const chunk_buffer buffer(chunk, chunk_buffer::chunks);
  const auto size = static_cast<size_t>(st.st_size);
  std::string problem = is_gzip_name(path) ? read_gzip(fd, buffer.data(), chunk, size, take, notice)
                                           : read_plain(fd, buffer.data(), chunk, take, size);
  ::close(fd);
  return problem;
}

std::string inflate_bytes(std::string_view packed, deflate_wrapper wrapper, size_t limit,
                          std::string& out, size_t* used) {
  const std::unique_ptr<inflate_state> s = new_state(crc_flag_of(wrapper));
  const auto* next = reinterpret_cast<const uint8_t*>(packed.data());
  size_t in_left = packed.size(), made = 0;
  // One byte more than the limit tells a stream that goes beyond it.
  out.resize(std::min(limit + 1, std::max<size_t>(packed.size() * 4, 4096)));
  std::string problem;
  while (s->block_state != ISAL_BLOCK_FINISH && problem.empty()) {
    if (made == out.size()) out.resize(std::min(limit + 1, out.size() * 2));
    if (s->avail_in == 0 && in_left > 0) {
      s->next_in = const_cast<uint8_t*>(next);
      s->avail_in = static_cast<uint32_t>(std::min(in_left, piece));
      next += s->avail_in;
      in_left -= s->avail_in;
    }
    s->next_out = reinterpret_cast<uint8_t*>(out.data() + made);
    s->avail_out = static_cast<uint32_t>(std::min(out.size() - made, piece));
    const uint32_t room = s->avail_out;
    if (isal_inflate(s.get()) != ISAL_DECOMP_OK) problem = " data is corrupt";
    made += room - s->avail_out;
    const bool stuck = room == s->avail_out && s->avail_in == 0 && in_left == 0;
    if (made > limit) {
      problem = " data inflates to more than " + std::to_string(limit) + " bytes";
    } else if (problem.empty() && stuck && s->block_state != ISAL_BLOCK_FINISH) {
      problem = " data is cut short";
    }
  }
  if (!problem.empty()) {
    out.clear();
    return "the " + wrapper_name(wrapper) + problem;
  }
  out.resize(made);
  // What the bit buffer holds beyond the stream's end was not used.
  if (used != nullptr) *used = packed.size() - in_left - s->avail_in - s->read_in_length / 8;
  return "";
}

}  // namespace tovira
