// A file read in chunks, plain or through zlib when its name ends in ".gz"
// (in any case): never more than one chunk in memory.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tovira {

// True for a name that ends in ".gz", in any case.
bool is_gzip_name(std::string_view name);

// Hands every chunk of `path` to `take`, in order, while it returns true.
// Returns "" when the file was read as far as `take` wanted, otherwise what
// failed ("cannot open: REASON", "not a regular file", "cannot read: REASON",
// "not a complete gzip file").
std::string read_chunks(const std::string& path, const std::function<bool(std::string_view)>& take);

}  // namespace tovira
