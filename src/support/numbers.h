// Readers of numbers in fixed-width text fields.
//
// Each gives exactly what a formatted extraction of its type from a
// classic-locale std::istringstream over the text gives (leading white space
// skipped, the longest acceptable beginning read, the rest ignored, 0 when no
// complete number is there, the nearer limit of the type on overflow), and 0
// for a text that is empty or holds only white space. They build no stream:
// they run for every field of every record.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovira {

int32_t str2int(std::string_view text);
float str2flo(std::string_view text);
double str2double(std::string_view text);

// True when `text` holds nothing but classic-locale white space (or nothing).
bool is_blank(std::string_view text);

// True when str2int reads the whole of `text` as one number: white space, an
// optional sign and digits up to its end ("  12", "-7"; not "12ab", "1 2").
bool is_whole_int(std::string_view text);

// True when str2flo reads the whole of `text` as one complete number: white
// space, an optional sign, digits with at most one point, and an optional
// exponent, up to its end ("12.5", " -.5", "1e3"; not "1.2.", "1e", "-").
bool is_whole_float(std::string_view text);

}  // namespace tovira
