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

// `bytes` in double quotes, as they are: the writers of a message escape
// whatever a terminal must not receive.
std::string quoted(std::string_view bytes);

// `c` in upper or lower case when it is an ASCII letter, else as it is: the
// formats' letters and labels are ASCII whatever the locale.
char ascii_upper(char c);
char ascii_lower(char c);

// True when `a` and `b` are the same but for the case of ASCII letters.
bool same_word(std::string_view a, std::string_view b);

// `path` with one "/" appended unless it already ends in "/".
std::string slash(const char* path);

// The part of `path` after its last "/" (the whole path when it has none).
std::string fname(const char* path);

// Size in bytes of an open input file; leaves the stream at its end.
// A stream in a failed state gives 0.
int32_t fsize(std::ifstream& in);

}  // namespace tovira
