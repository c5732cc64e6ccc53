#include "support/vocabulary.h"

namespace tovira {

const std::array<std::string_view, element_count> components = {"X", "Y", "Z", "F", "H", "D", "I"};

namespace {
// Looked up once per record, so a table by byte rather than a search.
constexpr std::array<signed char, 256> element_of_byte = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  constexpr std::string_view upper = "XYZFHDI", lower = "xyzfhdi";
  for (size_t i = 0; i < upper.size(); ++i) {
    table[static_cast<unsigned char>(upper[i])] = static_cast<signed char>(i);
    table[static_cast<unsigned char>(lower[i])] = static_cast<signed char>(i);
  }
  return table;
}();
}  // namespace

int element_index(char letter) {
  return element_of_byte[static_cast<unsigned char>(letter)];
}

}  // namespace tovira
