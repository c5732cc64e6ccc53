// Fixed-width field writers for the report lines. Each writes at `out` and
// returns the position after what it wrote; the caller's buffer must hold
// max_field_chars for every field. A value wider than its field widens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovira {

// Enough for any field: a float written with 4 decimals takes at most 45
// characters, an int 11.
inline constexpr int max_field_chars = 64;

// `text` right-aligned in `width` characters.
char* put_text(char* out, std::string_view text, int width);

// `value` in decimal, right-aligned in `width` characters.
char* put_int(char* out, int32_t value, int width);

// `value` widened to double and written as printf("%*.*f", width, decimals)
// writes it; `decimals` is 2 or 4.
char* put_fixed(char* out, float value, int width, int decimals);

// The `count` figures of `values`, each as put_fixed with 2 decimals writes it
// in `width` columns, one after the other.
char* put_fixed_run(char* out, const float* values, size_t count, int width);

}  // namespace tovira
