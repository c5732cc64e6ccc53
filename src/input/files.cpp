/*
 * Lists folders, loads whole files into memory and cuts them into lines. Every load goes through
 * one routine that bounds the size and gives a reason on failure; its callers pass that reason on,
 * reduce it to an empty optional, or hand a fatal text to Err. Lines come either as copies or as
 * views, and the views last only as long as the bytes they point into.
 */
#include "input/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/fatal.h"
#include "support/fatal_texts.h"

namespace tovira {

bool is_wdc_name(const char* name) {
  size_t n = std::strlen(name);
  if (n <= 4) return false;
  const char* tail = name + n - 3;
  return std::strcmp(tail, "wdc") == 0 || std::strcmp(tail, "WDC") == 0;
}

// An empty optional means the folder could not be opened, an empty list that keep took nothing.
// Names come without their folder and in readdir's order, unsorted.
std::optional<std::vector<std::string>> list_names(const std::string& dir,
                                                   bool (*keep)(const char* name)) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(handle)) {
    if (keep(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(handle);
  return names;
}

std::optional<std::vector<std::string>> list_wdc_names(const std::string& dir) {
  return list_names(dir, is_wdc_name);
}

std::vector<std::string> read_dir(const std::string& dir) {
  std::optional<std::vector<std::string>> names = list_wdc_names(dir);
  if (!names) Err(fatal_text::framed(fatal_text::folder_open).c_str());
  return std::move(*names);
}

namespace {

// Takes -1 when nothing was opened; otherwise it closes the descriptor, so that each failing
// return of load releases it.
loaded_file failed_load(int fd, load_problem problem) {
  if (fd >= 0) ::close(fd);
  return {std::string(), problem};
}

// The limit must be below SIZE_MAX, since limit + 1 is computed for the buffer and would wrap to
// 0.
loaded_file load(const char* path, bool regular_only, size_t limit) {
  struct stat info;
  // Tested before the open too: opening a FIFO waits for a writer, which a
  // stray FIFO in a folder of files never gets.
  if (regular_only && (stat(path, &info) != 0 || !S_ISREG(info.st_mode)))
    return failed_load(-1, load_problem::unreadable);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed_load(fd, load_problem::unreadable);
  // Asked again of the open descriptor, because the path may have come to name something else
  // since the first look.
  if (fstat(fd, &info) != 0 || (regular_only && !S_ISREG(info.st_mode)))
    return failed_load(fd, load_problem::unreadable);
  size_t expected = S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
  if (expected > limit) return failed_load(fd, load_problem::too_large);
  loaded_file file;
  std::string& bytes = file.bytes;
  // The spare byte leaves room for the read that finds the end: 1200 bytes go into a buffer of
  // 1201, and the next read returns 0 without the buffer growing.
  bytes.assign(expected + 1, '\0');
  size_t used = 0;
  // A folder opens but fails its first read (EISDIR); pipes and other streams
  // are read to their end like regular files, up to one byte past the limit.
  for (;;) {
    // A full buffer must grow before the read, as a read of 0 bytes returns 0 and would pass for
    // the end. A stream's buffer goes from 1 to 4098 to 12292 bytes. The cap of limit + 1 still
    // lets one byte too many arrive, which is what shows that the limit is passed.
    if (used == bytes.size()) bytes.resize(std::min(bytes.size() * 2 + 4096, limit + 1));
    ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed_load(fd, load_problem::unreadable);
    }
    used += static_cast<size_t>(got);
    if (used > limit) return failed_load(fd, load_problem::too_large);
  }
  ::close(fd);
  // Cuts off the zero bytes that the reads did not fill.
  bytes.resize(used);
  return file;
}

std::optional<std::string> bytes_of(loaded_file file) {
  if (!file) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace

loaded_file load_file_or_reason(const char* path, size_t limit) {
  return load(path, false, limit);
}

std::string too_large_text(size_t limit) {
  constexpr size_t mib = size_t{1} << 20;
  // 67108864 gives "larger than 64 MiB", while 1000 gives "larger than 1000 bytes".
  if (limit % mib == 0) return "larger than " + std::to_string(limit / mib) + " MiB";
  return "larger than " + std::to_string(limit) + " bytes";
}

std::optional<std::string> load_file(const char* path, size_t limit) {
  return bytes_of(load(path, false, limit));
}

std::optional<std::string> load_regular_file(const char* path) {
  // The largest limit for which limit + 1 does not wrap, so in effect no limit.
  return bytes_of(load(path, true, SIZE_MAX - 1));
}

std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;
    lines.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  // What follows the last line end is a line too, even when empty: "a\n" gives "a" and "", and
  // empty input gives one empty line.
  lines.emplace_back(bytes, start, std::string::npos);
  return lines;
}

namespace {
// The line ends of `bytes`, found with memchr: a byte-by-byte loop takes
// three times as long on files of 120-character lines.
template <typename Each>
void for_each_line_end(std::string_view bytes, Each&& each) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  for (const char* p = begin; p != end;) {
    const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (hit == nullptr) break;
    p = static_cast<const char*>(hit);
    each(static_cast<size_t>(p - begin));
    ++p;
  }
}
}  // namespace

// Cuts as split_lines does but copies nothing: the views point into the caller's bytes, which must
// outlive them and stay unchanged.
std::vector<std::string_view> split_views(std::string_view bytes) {
  // Counted first, so that the list takes no more room than it needs.
  size_t count = 0;
  for_each_line_end(bytes, [&count](size_t) { ++count; });
  std::vector<std::string_view> lines;
  lines.reserve(count + 1);
  size_t start = 0;
  for_each_line_end(bytes, [&](size_t at) {
    lines.push_back(bytes.substr(start, at - start));
    start = at + 1;
  });
  lines.push_back(bytes.substr(start));
  return lines;
}

text_lines read(const char* path) {
  std::optional<std::string> bytes = load_regular_file(path);
  if (!bytes) Err(fatal_text::framed(fatal_text::file_open).c_str());
  text_lines text;
  // The string sits on the heap so that moving text_lines leaves its characters in place; a short
  // string moved directly would carry them along and leave the views dangling. It must be in place
  // before the views are taken.
  text.bytes = std::make_unique<const std::string>(std::move(*bytes));
  text.lines = split_views(*text.bytes);
  return text;
}

// stat follows links, so a link to a folder counts as one; a path that cannot be looked at does
// not.
bool is_folder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Looks at the path anew rather than at the failed load, so the last text is left for a regular
// file whose opening or reading failed.
std::string unreadable_reason(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "a folder, not a file";
  if (S_ISFIFO(info.st_mode)) return "a FIFO, not a regular file";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  return "cannot be read";
}

}  // namespace tovira
