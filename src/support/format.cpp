// Placeholder writers built on snprintf; replaced by faster ones.
#include "support/format.h"

#include <cstdio>
#include <cstring>

namespace tovira {

char* put_text(char* out, std::string_view text, int width) {
  int pad = width - static_cast<int>(text.size());
  if (pad > 0) {
    std::memset(out, ' ', pad);
    out += pad;
  }
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_int(char* out, int32_t value, int width) {
  return out + std::snprintf(out, max_field_chars, "%*d", width, value);
}

char* put_fixed(char* out, float value, int width, int decimals) {
  return out + std::snprintf(out, max_field_chars, "%*.*f", width, decimals,
                             static_cast<double>(value));
}

}  // namespace tovira
