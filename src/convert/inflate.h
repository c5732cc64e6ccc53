// gzip members inflated from memory: the whole-file and per-variable
// compression of CDF files, whose containers say how many bytes must come out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovira {

// Inflates the one gzip member at the start of `in` into `out` (replacing its
// contents), which must give `least` to `most` bytes. Bytes after the member
// are left alone (a container may pad). Returns "" or what is wrong, in
// words. No more than `most` bytes are ever held, whatever the member claims.
std::string gunzip(std::string_view in, size_t least, size_t most, std::string& out);

inline std::string gunzip_exactly(std::string_view in, size_t size, std::string& out) {
  return gunzip(in, size, size, out);
}

}  // namespace tovira
