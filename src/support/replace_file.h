// Writing a file whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace tovira {

// What `path` names when it is not a plain file.
enum class replace_target {
  // The folder entry itself: a symbolic link or a FIFO of that name is
  // replaced by the new file, never written through (pages in a folder of
  // their own).
  entry,
  // The file that `path` leads to: a symbolic link is followed and the file
  // it points to is replaced in its own folder, the link staying as it is; a
  // folder, device, FIFO or socket is refused before anything is written (a
  // file the user names, such as tovira-qdd's -o), as is a path that leads
  // into /proc/self/fd or /dev/fd, whose entries name open files.
  regular_file,
};

// Makes `path` a file holding `bytes`: they are written to a new temporary
// file in the same folder (so the rename cannot cross file systems), synced,
// and renamed over the target. Where the file system has unnamed files
// (O_TMPFILE), the temporary file takes its hidden name only once written
// and synced, just before the rename, so that a process killed while it
// writes leaves nothing behind; elsewhere it has its name from the start. An earlier regular file
// keeps its permission bits (less set-user-ID, set-group-ID and sticky) and, where the process may
// set them, its owner and group; a new one gets 0666 less the umask. The temporary file's name is
// short, so any name the folder can hold works. On any failure the temporary file is removed and an
// earlier file is left as it was. Returns "" on success, otherwise what failed, as "cannot WHAT:
// REASON" (the reason as strerror gives it, or the kind of a refused target).
std::string replace_file(const std::string& path, std::string_view bytes,
                         replace_target target = replace_target::entry);

}  // namespace tovira
