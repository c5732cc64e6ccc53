// The part of NASA's Common Data Format (version 3) that ImagCDF files use:
// the descriptors, the attributes and their entries, the variables and the
// index of their records, uncompressed, the whole file compressed (GZIP) or
// each variable's records compressed (GZIP). The bytes come from a source
// that is read by offset (a file by pread, bytes in memory, or a gzip stream
// inflated as it is read), never held whole: only the descriptors, the
// attribute values and a window of each variable's records are kept.
// Every offset and size is checked before it is used: a file that points
// outside itself, or at a record of another type, is refused in words.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovira {

// The data types this reader knows by size (CDF's codes).
inline constexpr int32_t cdf_real8 = 22, cdf_double = 45, cdf_epoch = 31, cdf_tt2000 = 33,
                         cdf_char = 51, cdf_uchar = 52;

// Bytes of one element of `type`; 0 for a type this reader does not know.
size_t cdf_type_size(int32_t type);

// The bytes of a CDF file by offset. A source is read through channels, each
// of which is cheapest read forward (a gzip stream inflates each channel on
// its own, and goes back only by inflating again from the start).
class cdf_source {
 public:
  virtual ~cdf_source() = default;
  // The bytes of the file, or (exact() false) no more than it can hold.
  virtual uint64_t size() const = 0;
  virtual bool exact() const { return true; }
  // Copies `n` bytes from `at` into `out`. Returns "" or what is wrong.
  virtual std::string read(size_t channel, uint64_t at, size_t n, char* out) = 0;
};

// Bytes in memory, which must outlive the source.
std::unique_ptr<cdf_source> cdf_memory_source(std::string_view bytes);
// The file at `path` read by offset; a file that begins as gzip data (the
// whole CDF gzipped, as .cdf.gz) inflated as it is read. nullptr and
// `problem` set when it cannot be opened.
std::unique_ptr<cdf_source> cdf_file_source(const std::string& path, std::string& problem);

// Inflating one gzip stream of a channel again from its start, when a record
// lies behind what was inflated, is allowed this many times per channel.
inline constexpr size_t cdf_gzip_passes = 8;

// One attribute entry: its type, how many elements, and their bytes in the
// file's encoding.
struct cdf_value {
  int32_t type = 0;
  int32_t count = 0;
  std::string bytes;
};

struct cdf_variable {
  struct slot {
    int64_t first = 0, last = 0;  // records, last clipped at the highest written
    int64_t offset = 0;           // of its VVR or CVVR
    bool packed = false;          // a CVVR
    int64_t allocated = 0;        // the slot's own last record
  };
  std::string name;
  bool z = true;  // a zVariable (else an rVariable)
  int32_t number = 0;
  int32_t type = 0;
  int32_t elements = 1;  // per value
  int32_t dimensions = 0;
  int64_t max_record = -1;  // the highest written; -1: none
  int32_t sparse = 0;       // 0 none, 1 pad, 2 previous
  bool compressed = false;
  std::string pad;            // the pad value's bytes, or the type's default
  std::vector<slot> slots;    // in record order, none overlapping
  std::string problem;        // why its records cannot be read, or ""
  size_t value_size() const;  // bytes of one record
};

struct cdf_attribute {
  std::string name;
  bool global = true;
  std::vector<cdf_value> entries;  // global: in the order linked
  struct variable_entry {
    bool z = true;
    int32_t variable = 0;
    cdf_value value;
  };
  std::vector<variable_entry> variable_entries;
};

class cdf_file {
 public:
  cdf_file();
  ~cdf_file();
  // Reads the descriptors of the CDF in `source`, which must outlive this
  // object. Returns "" or why the file is refused.
  std::string open(cdf_source& source);

  bool little_endian() const { return little_; }
  // The file's byte order is not the host's.
  bool swapped() const { return swap_; }
  bool whole_file_compressed() const { return inflated_ != nullptr; }
  const std::vector<cdf_variable>& variables() const { return variables_; }
  const std::vector<cdf_attribute>& attributes() const { return attributes_; }
  const cdf_attribute* attribute(std::string_view name) const;
  const cdf_variable* variable(std::string_view name) const;
  // The entry of variable attribute `a` for `v`, or nullptr.
  const cdf_value* entry(const cdf_attribute& a, const cdf_variable& v) const;

  // The values of `count` records of `v` from `first` on, back to back, in
  // the file's encoding. Returns "" or what is wrong. A compressed block of
  // records is inflated as it is read, one stream per variable.
  std::string read(const cdf_variable& v, int64_t first, int64_t count, std::string& out);
  // The same into `out`, which holds count x v.value_size() bytes.
  std::string read(const cdf_variable& v, int64_t first, int64_t count, char* out);

  // One element in the file's encoding (read for every sample: inline).
  int64_t to_int64(const char* p) const {
    uint64_t u;
    std::memcpy(&u, p, 8);
    if (swap_) u = __builtin_bswap64(u);
    return static_cast<int64_t>(u);
  }
  double to_double(const char* p) const { return std::bit_cast<double>(to_int64(p)); }

 private:
  struct packed_cursor;
  cdf_source* file_ = nullptr;            // the (inflated) file
  std::unique_ptr<cdf_source> inflated_;  // of a file compressed whole
  bool little_ = true;
  bool swap_ = false;  // the file's byte order is not the host's
  std::vector<cdf_variable> variables_;
  std::vector<cdf_attribute> attributes_;
  std::vector<std::unique_ptr<packed_cursor>> cursors_;  // per variable
  size_t entries_left_ = 0;                              // bounds the chains of entries that loop
  size_t value_bytes_ = 0;                               // of the attribute values kept
  size_t slots_left_ = 0;                                // bounds the blocks indexed

  void read_descriptors();
  void read_attributes(int64_t first, int32_t count);
  using numbered = std::pair<int32_t, cdf_value>;  // an entry and its number
  std::vector<numbered> entry_chain(int64_t first, int32_t want_type, int32_t count);
  void read_variables(int64_t first, int32_t count, bool z, int32_t r_dimensions);
  void read_variable(int64_t at, bool z, int32_t r_dimensions, cdf_variable& v);
  void read_slots(cdf_variable& v, int64_t first_vxr);
  std::string slot_bytes(const cdf_variable& v, size_t index, int64_t from, int64_t n, char* out);
};

}  // namespace tovira
