/*
 * Tells the format of a file from its name or from its first bytes. The two ways are independent:
 * a name gives a kind by its ending, while a head is put through a row of tests of which the first
 * that holds decides. Magic numbers come first, then the binary header words of IAF, then the text
 * of an IAGA-2002 header line. No state is kept, so the calls may come in any order.
 */
#include "input/data_kinds.h"

#include <cstdint>

#include "support/calendar.h"
#include "support/text.h"

namespace tovira {

namespace {

// Goes through uint8_t because a plain char may be signed, and 0xcd would then compare as a
// negative number. The caller has to check the length first.
uint8_t byte_at(std::string_view s, size_t i) {
  return static_cast<uint8_t>(s[i]);
}

bool is_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A word's four bytes with blanks and NULs stripped on both sides (IAF 1.x
// pads at the end, 2.x at the start).
std::string_view text_word(std::string_view four) {
  while (!four.empty() && (four.front() == ' ' || four.front() == '\0')) four.remove_prefix(1);
  while (!four.empty() && (four.back() == ' ' || four.back() == '\0')) four.remove_suffix(1);
  return four;
}

// 2016060 splits into year 2016 and day 60. Zero and negative words are refused, and day 366
// passes only in a year that is_loopy accepts.
bool is_yyyyddd(int32_t w) {
  const int32_t year = w / 1000, doy = w % 1000;
  return w > 0 && year >= 1000 && year <= 9999 && doy >= 1 &&
         doy <= (is_loopy(static_cast<uint32_t>(year)) ? 366 : 365);
}

// An IAGA-2002 file opens with " Format  IAGA-2002 ... |".
bool looks_like_iaga(std::string_view head) {
  // Without a line end in the head, end is npos and the whole head counts as the first line.
  const size_t end = head.find('\n');
  std::string_view first = head.substr(0, end);
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  return first.size() >= 6 && same_word(first.substr(0, 6), "format") &&
         first.find("IAGA-2002") != std::string_view::npos;
}

}  // namespace

std::string_view data_kind_name(data_kind kind) {
  switch (kind) {
    case data_kind::iaga:
      return "IAGA-2002";
    case data_kind::iaf:
      return "IAF";
    case data_kind::imagcdf:
      return "ImagCDF";
    case data_kind::gzip:
      return "gzip";
    case data_kind::unknown:
      break;
  }
  return "unknown";
}

data_kind data_kind_of_name(std::string_view name) {
  // The suffix comes off first, so that x.min.gz is judged as x.min; a bare .gz keeps it and ends
  // as unknown, being too short.
  if (name.size() > 3 && same_word(name.substr(name.size() - 3), ".gz")) name.remove_suffix(3);
  if (name.size() < 4 || name[name.size() - 4] != '.') return data_kind::unknown;
  const std::string_view ext = name.substr(name.size() - 3);
  if (same_word(ext, "min") || same_word(ext, "sec") || same_word(ext, "hor")) {
    return data_kind::iaga;
  }
  if (same_word(ext, "bin")) return data_kind::iaf;
  if (same_word(ext, "cdf")) return data_kind::imagcdf;
  return data_kind::unknown;
}

bool is_cdf_magic(std::string_view b) {
  return b.size() >= 4 && byte_at(b, 0) == 0xcd && byte_at(b, 1) == 0xf3 && b[2] == 0 && b[3] == 1;
}

bool looks_like_iaf(std::string_view b) {
  if (b.size() < data_kind_head_size) return false;
  const std::string_view station = text_word(b.substr(0, 4));
  bool code = station.size() == 3;
  for (char c : station) code = code && is_code_char(c);
  const uint32_t date =
      static_cast<uint32_t>(byte_at(b, 4)) | static_cast<uint32_t>(byte_at(b, 5)) << 8 |
      static_cast<uint32_t>(byte_at(b, 6)) << 16 | static_cast<uint32_t>(byte_at(b, 7)) << 24;
  // A date word with its top bit set turns negative here and is refused. The date also keeps
  // IAGA-2002 text out: " For" strips to three letters, but the next bytes "mat " read as
  // 544498029, whose year part 544498 is over 9999.
  return code && is_yyyyddd(static_cast<int32_t>(date));
}

data_kind data_kind_of_head(std::string_view head) {
  if (head.size() >= 4) {
    // CDF's magic number: version 3, version 2 (0xcdf2...), and the first
    // word of a file compressed whole after either (0x0000ffff).
    if (is_cdf_magic(head) || (byte_at(head, 0) == 0xcd && byte_at(head, 1) == 0xf2) ||
        (head[0] == 0 && head[1] == 0 && byte_at(head, 2) == 0xff && byte_at(head, 3) == 0xff)) {
      return data_kind::imagcdf;
    }
  }
  if (head.size() >= 2 && byte_at(head, 0) == 0x1f && byte_at(head, 1) == 0x8b) {
    return data_kind::gzip;
  }
  if (looks_like_iaf(head)) return data_kind::iaf;
  if (looks_like_iaga(head)) return data_kind::iaga;
  return data_kind::unknown;
}

}  // namespace tovira
