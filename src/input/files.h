// The scan of the WDC folder and the loading of text files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovira {

// True for a name of more than 4 characters that ends in "wdc" or "WDC".
bool is_wdc_name(const char* name);

// The entries of `dir` whose names `keep` accepts, in directory order;
// nothing when the folder cannot be opened.
std::optional<std::vector<std::string>> list_names(const std::string& dir,
                                                   bool (*keep)(const char* name));

// The entries of `dir` that is_wdc_name accepts.
std::optional<std::vector<std::string>> list_wdc_names(const std::string& dir);

// The names list_wdc_names gives. Ends the run with "Error opening WDC
// folder" when the folder cannot be opened.
std::vector<std::string> read_dir(const std::string& dir);

// True when `path` names a folder (after following links).
bool is_folder(const std::string& path);

// Why `path` cannot be read as a regular file, for a message: the system's
// reason when it cannot be looked at, else what it is instead ("a folder,
// not a file", "a FIFO, not a regular file", "not a regular file"), or
// "cannot be read".
std::string unreadable_reason(const std::string& path);

// Why a file was not loaded.
enum class load_problem {
  none,
  unreadable,  // missing, not to be opened or read (a folder, for instance)
  too_large,   // more bytes than the limit (a device such as /dev/zero never ends)
};

// A file loaded whole, or why not.
struct loaded_file {
  std::string bytes;  // empty unless loaded
  load_problem problem = load_problem::none;
  explicit operator bool() const { return problem == load_problem::none; }
};

// The whole of `path`: a regular file, a pipe or a device, read to its end,
// or the reason it could not be: unreadable, or more than `limit` bytes.
loaded_file load_file_or_reason(const char* path, size_t limit);

// "larger than 64 MiB": the message of a file over `limit` bytes, in whole
// MiB when the limit is one.
std::string too_large_text(size_t limit);

// load_file_or_reason's bytes; nothing for either problem.
std::optional<std::string> load_file(const char* path, size_t limit);

// The whole of `path` when it is a regular file; nothing when it is not (a
// FIFO, a device) or cannot be opened or read.
std::optional<std::string> load_regular_file(const char* path);

// Cuts `bytes` at every "\n" (kept "\r" stay part of their line). The text
// after the last "\n" is one more line, empty when the text ends with "\n".
std::vector<std::string> split_lines(const std::string& bytes);

// The same cut as split_lines, as views into `bytes`.
std::vector<std::string_view> split_views(std::string_view bytes);

// A file held whole, and its lines as views into it (the bytes stay where
// they are when the whole is moved).
struct text_lines {
  std::unique_ptr<const std::string> bytes;
  std::vector<std::string_view> lines;
};

// The lines of a WDC file, as split_views gives them. Ends the run with
// "Error opening WDC hourly mean file for one year" when it cannot be opened
// or read as a regular file.
text_lines read(const char* path);

}  // namespace tovira
