// Placeholder readers built on string streams; replaced by hand-written ones.
#include "support/numbers.h"

#include <locale>
#include <sstream>
#include <string>

namespace tovira {

namespace {
template <typename T>
T extract(std::string_view text) {
  if (is_blank(text)) return T{0};
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  T value{};
  in >> value;
  return value;
}
}  // namespace

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
  }
  return true;
}

int32_t str2int(std::string_view text) { return extract<int32_t>(text); }
float str2flo(std::string_view text) { return extract<float>(text); }
double str2double(std::string_view text) { return extract<double>(text); }

}  // namespace tovira
