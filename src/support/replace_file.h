// Writing a file whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace tovira {

// Makes `path` a file holding `bytes`: they are written to a new temporary
// file beside it (same folder, so the rename cannot cross file systems),
// synced, and renamed over `path`. An earlier file of that name keeps its
// permissions; a new one gets 0666 less the umask. On any failure the
// temporary file is removed and an earlier file is left as it was.
// Returns "" on success, otherwise what failed, as "cannot write: REASON"
// (the reason as strerror gives it).
std::string replace_file(const std::string& path, std::string_view bytes);

// As replace_file, for a program that owns the folder: the entry `path` of
// its folder is replaced itself, whatever it is. A symbolic link is replaced
// by the new file (never followed, so nothing outside the folder is touched),
// and so is a FIFO or other special file (never opened). Only an earlier
// regular file gives its permissions to the new one.
std::string replace_entry(const std::string& path, std::string_view bytes);

}  // namespace tovira
