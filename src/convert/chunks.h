// A file read in chunks, plain or through zlib when its name ends in ".gz"
// (in any case): never more than one chunk in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tovira {

// True for a name that ends in ".gz", in any case.
bool is_gzip_name(std::string_view name);

// The chunk of a whole reading: large enough that the system calls cost
// nothing next to the parsing, small enough to stay in the cache.
inline constexpr size_t read_chunk_size = size_t{1} << 18;

// Hands every chunk of `path` (of at most `chunk` bytes) to `take`, in order,
// while it returns true. Returns "" when the file was read as far as `take`
// wanted, otherwise what failed ("cannot open: REASON", "not a regular file",
// "cannot read: REASON", "not a complete gzip file", "the gzip data is
// corrupt"). A gzip file may hold several members, read one after the other;
// bytes after the last that do not begin another are not read, and `notice`
// (when given) then says so. A file named .gz that does not begin as gzip
// data is read as it is.
std::string read_chunks(const std::string& path, const std::function<bool(std::string_view)>& take,
                        size_t chunk = read_chunk_size, std::string* notice = nullptr);

}  // namespace tovira
