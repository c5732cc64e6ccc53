// Text and path helpers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tovira {

// The words of `text`: maximal runs of characters that are not white space.
std::vector<std::string> spliter(std::string_view text);

// `path` with one "/" appended unless it already ends in "/".
std::string slash(const char* path);

// The part of `path` after its last "/" (the whole path when it has none).
std::string fname(const char* path);

// Size in bytes of an open input file; leaves the stream at its end.
// A stream in a failed state gives 0.
int32_t fsize(std::ifstream& in);

}  // namespace tovira
