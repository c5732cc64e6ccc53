// A file read in chunks, plain or through zlib when its name ends in ".gz"
// (in any case): never more than one chunk in memory.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tovira {

// True for a name that ends in ".gz", in any case.
bool is_gzip_name(std::string_view name);

// Hands every chunk of `path` to `take`, in order. Returns "" when the whole
// file was read, otherwise what failed ("cannot open: REASON", "cannot read:
// REASON", "not a complete gzip file", "the gzip data is corrupt"). A gzip
// file may hold several members, read one after the other; bytes after the
// last that do not begin another are not read, and `notice` (when given)
// then says so. A file named .gz that does not begin as gzip data is read as
// it is.
std::string read_chunks(const std::string& path, const std::function<void(std::string_view)>& take,
                        std::string* notice = nullptr);

}  // namespace tovira
