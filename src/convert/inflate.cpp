#include "convert/inflate.h"

#include <zlib.h>

#include <algorithm>

namespace tovira {

namespace {

// zlib counts in unsigned int: a larger input or output goes in steps.
constexpr size_t step_limit = size_t{1} << 30;

// Output grows by this much at most before the data proves it is needed, so
// that a size field claiming gigabytes costs nothing until bytes come out.
constexpr size_t growth = size_t{1} << 22;

}  // namespace

std::string gunzip(std::string_view in, size_t least, size_t most, std::string& out) {
  const size_t size = most;
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "cannot inflate: out of memory";
  const unsigned char* next_in = reinterpret_cast<const unsigned char*>(in.data());
  size_t in_left = in.size();
  size_t made = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (made == out.size()) {
      // One byte more than wanted, so that a member giving too much shows.
      out.resize(std::min(size + 1, out.size() + std::max(growth, out.size())));
    }
    const size_t in_step = std::min(in_left, step_limit);
    const size_t out_step = std::min(out.size() - made, step_limit);
    z.next_in = const_cast<unsigned char*>(next_in);
    z.avail_in = static_cast<unsigned>(in_step);
    z.next_out = reinterpret_cast<unsigned char*>(out.data() + made);
    z.avail_out = static_cast<unsigned>(out_step);
    status = inflate(&z, Z_NO_FLUSH);
    next_in += in_step - z.avail_in;
    in_left -= in_step - z.avail_in;
    made += out_step - z.avail_out;
    if (made > size) break;
    if (status == Z_BUF_ERROR && in_left > 0) status = Z_OK;  // only out of room
  }
  const std::string message = z.msg != nullptr ? z.msg : "inflate fails";
  inflateEnd(&z);
  if (made > size) {
    out.clear();
    return "the compressed data inflates to more than the " + std::to_string(size) +
           " bytes its record says";
  }
  out.resize(made);
  if (status == Z_BUF_ERROR) {
    out.clear();
    return "the compressed data is cut short (no end of its gzip member)";
  }
  if (status != Z_STREAM_END) {
    out.clear();
    return "the compressed data is not a gzip member: " + message;
  }
  if (made < least || made > most) {
    out.clear();
    return "the compressed data inflates to " + std::to_string(made) + " bytes, not the " +
           (least == most ? std::to_string(most)
                          : std::to_string(least) + " to " + std::to_string(most)) +
           " its record says";
  }
  return "";
}

}  // namespace tovira
