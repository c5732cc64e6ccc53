// A PNG reader for the render test: 8-bit RGB or RGBA, not interlaced, which
// is what Chromium's screenshots are. Enough to look at pixels, nothing more.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tovira_test {

// Turns the bytes of a PNG into one flat RGB buffer. read_png walks the chunks, gathers the
// compressed image data, inflates it in one call and then undoes the row filters from top to
// bottom, since each row may be coded against the one above. big_endian and paeth serve that walk
// and that filtering. A caller gets either a whole image or nullopt, never a partly decoded one.
struct rgb_image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row after row
  uint32_t at(int x, int y) const {
    // With a width of 4, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18. There is no range
    // check, so x and y must lie inside the image.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
  }
};

namespace png_detail {
inline uint32_t big_endian(const std::string& b, size_t at) {
  return uint32_t{static_cast<uint8_t>(b[at])} << 24 |
         uint32_t{static_cast<uint8_t>(b[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(b[at + 2])} << 8 | static_cast<uint8_t>(b[at + 3]);
}
// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For 10, 20, 10 the
// estimate is 20, so b is taken.
inline int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
}  // namespace png_detail

// The pixels of a PNG file's bytes; nothing for anything it cannot read.
inline std::optional<rgb_image> read_png(const std::string& bytes) {
  using namespace png_detail;
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  rgb_image image;
  int colour_type = -1;
  std::string packed;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    uint32_t length = big_endian(bytes, at);
    std::string type = bytes.substr(at + 4, 4);
    // The 12 bytes are length, type and checksum, four each.
    if (at + 12 + length > bytes.size()) return std::nullopt;
    if (type == "IHDR") {
      image.width = static_cast<int>(big_endian(bytes, at + 8));
      image.height = static_cast<int>(big_endian(bytes, at + 12));
      int depth = static_cast<uint8_t>(bytes[at + 16]);
      colour_type = static_cast<uint8_t>(bytes[at + 17]);
      int interlace = static_cast<uint8_t>(bytes[at + 20]);
      if (depth != 8 || (colour_type != 2 && colour_type != 6) || interlace != 0)
        return std::nullopt;
    } else if (type == "IDAT") {
      // One zlib stream may be split over several chunks, so the pieces are joined before
      // inflating.
      packed.append(bytes, at + 8, length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (colour_type < 0 || image.width <= 0 || image.height <= 0) return std::nullopt;
  const size_t channels = colour_type == 6 ? 4 : 3;
  const size_t stride = static_cast<size_t>(image.width) * channels;
  // Each row has a filter byte in front: 2 by 2 RGB pixels need (6 + 1) * 2 = 14 bytes.
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(image.height));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    return std::nullopt;
  }
  std::vector<uint8_t> previous(stride, 0), row(stride);
  image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* line = raw.data() + static_cast<size_t>(y) * (stride + 1);
    int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      int a = i >= channels ? row[i - channels] : 0;
      int b = previous[i];
      int c = i >= channels ? previous[i - channels] : 0;
      int x = line[1 + i];
      switch (filter) {
        case 0:
          break;
        case 1:
          x += a;
          break;
        case 2:
          x += b;
          break;
        case 3:
          // The sum is an int, so 200 and 100 give 150 without wrapping.
          x += (a + b) / 2;
          break;
        case 4:
          x += paeth(a, b, c);
          break;
        default:
          return std::nullopt;
      }
      // Filtering works modulo 256: 250 + 10 is stored as 4.
      row[i] = static_cast<uint8_t>(x);
    }
    for (int px = 0; px < image.width; ++px) {
      for (size_t k = 0; k < 3; ++k) {
        image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                   static_cast<size_t>(px)) *
                      3 +
                  k] = row[static_cast<size_t>(px) * channels + k];
      }
    }
    previous = row;
  }
  return image;
}

}  // namespace tovira_test
