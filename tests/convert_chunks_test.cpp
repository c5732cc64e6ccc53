// The converter's reading of compressed bytes: gzip files in chunks, their
// members across the chunks' edges, and inflate_bytes on bytes in memory
// with its bound, in each of its wrappers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "convert/chunks.h"
#include "test_support.h"

namespace {

using namespace tovira_test;

// `text` compressed by zlib with `window_bits` (31: gzip, 15: zlib, -15: bare).
std::string deflated(const std::string& text, int window_bits, int level = 6) {
  // The zero initialisation matters: null zalloc, zfree and opaque make zlib use its own
  // allocator, and deflateInit2 reads these fields.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the largest size the output can take for this stream, so one call of
  // deflate with Z_FINISH is enough and no loop is needed.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  // The cast takes away const because next_in is a plain pointer by default; deflate only reads
  // from it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END means that the input is used up and the trailer is written. Z_OK here would mean
  // that the buffer was too small.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case, so it is cut to the bytes written; otherwise zeros
  // would follow the stream and count as bytes after it.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text that does not compress to nothing: lines of changing numbers.
std::string lines(size_t n, unsigned seed) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    // A linear congruential step whose overflow wraps, as unsigned arithmetic does, so a seed
    // gives the same text on each run. The low 8 bits are dropped when printing, as they repeat
    // with a short period.
    seed = seed * 1103515245u + 12345u;
    text += "2001-01-01 00:00:00.000 001 " + std::to_string(seed >> 8) + "\n";
  }
  return text;
}

// Returns the bytes handed over even when the reading fails; `problem` is the result of
// read_chunks and is empty on success. `notice` is for remarks that do not make the reading fail.
std::string read_back(const fs::path& path, std::string& problem, std::string& notice) {
  std::string got;
  problem = tovira::read_chunks(
      path.string(),
      [&got](std::string_view bytes) {
        // Copies the bytes at once, so nothing here depends on how long the view stays valid.
        got.append(bytes);
        return true;
      },
      tovira::read_chunk_size, &notice);
  return got;
}

TEST(ConvertChunks, GzipMembersAcrossTheEdgesOfTheChunksAreReadWhole) {
  scratch_dir dir;
  // Members of many sizes, some larger than a chunk (256 KB), so that member
  // ends and starts fall anywhere in a chunk, one stored (level 0).
  std::string text, gz;
  // Sizes grow with the square of k: 1 line for k = 0, 12 for k = 1 and 16732 for k = 39. The
  // levels run through 1 to 9, with k = 7 stored.
  for (unsigned k = 0; k < 40; ++k) {
    const std::string part = lines(k * k * 11 + 1, k);
    text += part;
    gz += deflated(part, 31, k == 7 ? 0 : static_cast<int>(k % 9) + 1);
  }
  struct tail_case {
    const char* what;
    std::string tail;
    std::string notice;
  };
  // Bytes after the last member give a notice but no problem, and the text is still whole. The
  // 300000 zeros are more than one chunk of 262144 bytes, so the tail itself runs over an edge.
  const tail_case cases[] = {
      {"nothing after", "", ""},
      {"zeros after", std::string(300000, '\0'),
       "bytes after the end of the gzip data are not read"},
      {"one byte after", "x", "bytes after the end of the gzip data are not read"},
  };
  for (const tail_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "in.min.gz", gz + c.tail);
    std::string problem, notice;
    EXPECT_EQ(read_back(dir / "in.min.gz", problem, notice), text);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(notice, c.notice);
  }
  // A gzip member ends in 8 bytes of check sum and length. Cutting 3 leaves the compressed data
  // whole and just this trailer short, which must still count as incomplete.
  write_file(dir / "in.min.gz", gz.substr(0, gz.size() - 3));
  std::string problem, notice;
  read_back(dir / "in.min.gz", problem, notice);
  EXPECT_EQ(problem, "not a complete gzip file");
}

TEST(ConvertChunks, InflateBytesKeepsItsBoundAndNamesItsFaults) {
  const std::string text = lines(3000, 7);
  const std::string gz = deflated(text, 31), zl = deflated(text, 15), raw = deflated(text, -15);
  std::string corrupt = zl;
  // The check sum comes last in a zlib stream, so one flipped bit there leaves the data readable
  // to its end and the fault shows only on comparison.
  corrupt[corrupt.size() - 1] = static_cast<char>(corrupt[corrupt.size() - 1] ^ 1);  // Adler-32
  struct inflate_case {
    const char* what;
    std::string packed;
    tovira::deflate_wrapper wrapper;
    size_t limit;
    std::string problem;
    size_t used;  // for a stream read whole
  };
  using w = tovira::deflate_wrapper;
  // The bound is inclusive: a limit of text.size() passes and one byte less fails. "Bytes after
  // the stream" expects `used` to stop at zl.size(), leaving the 4 bytes of the tail to the
  // caller.
  const inflate_case cases[] = {
      {"gzip", gz, w::gzip, text.size(), "", gz.size()},
      {"zlib", zl, w::zlib, text.size() * 2, "", zl.size()},
      {"bare deflate", raw, w::raw, 1 << 30, "", raw.size()},
      {"bytes after the stream", zl + "tail", w::zlib, text.size(), "", zl.size()},
      {"one byte over the bound", gz, w::gzip, text.size() - 1,
       "the gzip data inflates to more than " + std::to_string(text.size() - 1) + " bytes", 0},
      {"a bound of nothing", raw, w::raw, 0, "the deflate data inflates to more than 0 bytes", 0},
      {"a wrong check sum", corrupt, w::zlib, text.size(), "the zlib data is corrupt", 0},
      {"gzip read as zlib", gz, w::zlib, text.size(), "the zlib data is corrupt", 0},
      {"cut short", gz.substr(0, gz.size() / 2), w::gzip, text.size(), "the gzip data is cut short",
       0},
      {"cut in the trailer", zl.substr(0, zl.size() - 1), w::zlib, text.size(),
       "the zlib data is cut short", 0},
      {"nothing", "", w::gzip, text.size(), "the gzip data is cut short", 0},
  };
  for (const inflate_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with old content to show that inflate_bytes replaces it on success and empties it on
    // failure, and does not append to it or leave a part of the data behind.
    std::string out = "old";
    size_t used = 0;
    EXPECT_EQ(tovira::inflate_bytes(c.packed, c.wrapper, c.limit, out, &used), c.problem);
    EXPECT_EQ(out, c.problem.empty() ? text : "");
    // On failure `used` is not compared; the 0 in those rows is a filler.
    if (c.problem.empty()) {
      EXPECT_EQ(used, c.used);
    }
  }
}

}  // namespace
