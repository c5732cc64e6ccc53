/*
 * Splits, compares and quotes text byte by byte, cuts paths and measures streams; letter case and
 * white space follow fixed ASCII rules, not the locale.
 */
#include "support/text.h"

#include <cstring>
#include <fstream>

namespace tovira {

namespace {
// A fixed set, as std::isspace depends on the locale and is undefined for negative char values.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  out += bytes;
  out += '"';
  return out;
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_word(std::string_view a, std::string_view b) {
  // Must come before the loop, which indexes b by the length of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::vector<std::string> spliter(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // White space at the end of the text leaves i equal to start, and no empty word is added: " a
    // b " gives "a" and "b".
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::string slash(const char* path) {
  std::string result(path);
  // An empty path becomes "/", the root, not the working folder.
  if (result.empty() || result.back() != '/') result.push_back('/');
  return result;
}

std::string fname(const char* path) {
  const char* last = std::strrchr(path, '/');
  // A path that ends in "/" gives an empty name.
  return last == nullptr ? std::string(path) : std::string(last + 1);
}

int32_t fsize(std::ifstream& in) {
  if (!in) return 0;
  in.seekg(0, std::ios::beg);
  std::streamoff begin = in.tellg();
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  // Files of 2 GiB and more do not fit; they are reported as the largest size.
  std::streamoff size = end - begin;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

}  // namespace tovira
