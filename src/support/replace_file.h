// Writing a file whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// replace_file in two halves, for a run that writes many files or none: each
// file is first written whole to its temporary file and synced
// (prepare_file); only when all are, they are renamed into place
// (commit_files). A failure before the renames leaves every earlier file as
// it was (discard_files removes the temporary ones).
struct prepared_file {
  std::string path;  // where it goes
  std::string temp;  // the synced temporary file beside it, when it has a name
  int fd = -1;       // else the synced unnamed file, held open until it is named
};

// At most so many prepared files are held open unnamed; the later ones are
// named from the start, as descriptors are a limited resource.
inline constexpr size_t most_unnamed_prepared = 256;

// The first half of replace_file: `bytes` in a synced temporary file beside
// `path`, owner and permissions as replace_file gives them. A folder at
// `path`, which no rename could replace, is refused here ("cannot replace the
// file: Is a directory"). Returns "" and adds the file to `files`, or what
// failed, with nothing left behind.
std::string prepare_file(const std::string& path, std::string_view bytes,
                         std::vector<prepared_file>& files,
                         replace_target target = replace_target::entry);

// What commit_files did: how many files are in place, in order, and for the
// next one its target and what failed (both "" when all are in place).
struct commit_result {
  size_t done = 0;
  std::string path;
  std::string problem;
};

// The second half: renames each prepared file over its target, in order,
// then syncs each folder once. A rename is atomic, the whole set is not: when
// one fails (its target changed since it was prepared, or the disk failed),
// the files before it stay replaced and the rest are discarded. `files` is
// empty afterwards.
commit_result commit_files(std::vector<prepared_file>& files);

// Removes the temporary files of `files`, which is empty afterwards.
void discard_files(std::vector<prepared_file>& files);

}  // namespace tovira
