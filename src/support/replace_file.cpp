#include "support/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include "support/system_calls.h"

namespace tovira {

namespace {

std::string failure(const std::string& what, int error) {
  return "cannot " + what + ": " + std::strerror(error);
}

// The folder part of `path`, "." when it has none.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = sys().write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Where the symbolic link `path` leads, as a path from the working folder;
// nothing when `path` is no link, "" when the link cannot be read.
std::optional<std::string> link_step(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  char to[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
  if (n < 0 || static_cast<size_t>(n) == sizeof to) return std::string();
  std::string next(to, static_cast<size_t>(n));
  return next.starts_with('/') ? next : folder_of(path) + "/" + next;
}

// The path at the end of the symbolic links from `path`; `path` itself when
// it is no link. A link that leads nowhere gives the name it leads to, which
// the new file then takes.
std::optional<std::string> link_end(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::optional<std::string> next = link_step(path);
    if (!next) return path;
    if (next->empty()) return std::nullopt;
    path = std::move(*next);
  }
  errno = ELOOP;
  return std::nullopt;
}

// True when `folder` is, after its links, a folder of open descriptors
// (/proc/PID/fd or /proc/PID/task/TID/fd, which /dev/fd and /proc/self/fd
// lead to). Its entries name the files a process has open, whatever their
// names: replacing what one leads to would replace a file the user never
// named (the log behind standard output), or make one named "x (deleted)".
bool descriptor_folder(const std::string& folder) {
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real) == nullptr) return false;
  std::string_view rest(real);
  if (!rest.starts_with("/proc/") || !rest.ends_with("/fd")) return false;
  rest = rest.substr(6, rest.size() - 6 - 3);
  const size_t task = rest.find("/task/");
  if (task != std::string_view::npos) rest.remove_suffix(rest.size() - task);
  return !rest.empty() && rest.find('/') == std::string_view::npos;
}

// True when `path` lies in a descriptor folder, at any depth.
bool inside_descriptor_folder(const std::string& path) {
  for (std::string folder = folder_of(path);; folder = folder_of(folder)) {
    if (descriptor_folder(folder)) return true;
    if (folder == "/" || folder == ".") return false;
  }
}

// True when `path`, or a link on its way, lies in a descriptor folder.
bool leads_into_descriptors(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    if (inside_descriptor_folder(path)) return true;
    std::optional<std::string> next = link_step(path);
    if (!next || next->empty()) return false;
    path = std::move(*next);
  }
  return false;
}

// Where the new file goes, and what an earlier file there was: its status,
// or nothing when there is none. A non-empty `refusal` ends the replacement
// before it begins.
struct target_file {
  std::string path;
  std::optional<struct stat> earlier;
  std::string refusal;
};

target_file find_target(const std::string& path, replace_target target) {
  target_file t{path, std::nullopt, ""};
  struct stat info;
  if (target == replace_target::entry) {
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) t.earlier = info;
    return t;
  }
  if (leads_into_descriptors(path)) {
    t.refusal =
        "cannot write: it leads into /proc/self/fd or /dev/fd, which name open files, not "
        "files by their names";
    return t;
  }
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      t.refusal = std::string("cannot write: ") + kind_of(info.st_mode) + ", not a regular file";
      return t;
    }
    t.earlier = info;
  } else if (errno != ENOENT) {
    t.refusal = failure("write", errno);
    return t;
  }
  std::optional<std::string> end = link_end(path);
  if (!end) t.refusal = failure("follow the link", errno);
  if (end) t.path = *end;
  return t;
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Fills the temporary file `fd`: owner and mode, the bytes, the sync.
std::string fill(int fd, const target_file& t, std::string_view bytes) {
  mode_t mode = new_file_mode();
  if (t.earlier) {
    // Only root may give a file away; for anyone else the new file stays
    // theirs, as a file they write anew would.
    sys().fchown(fd, t.earlier->st_uid, t.earlier->st_gid);
    mode = t.earlier->st_mode & 0777;
  }
  if (sys().fchmod(fd, mode) != 0) return failure("set the permissions", errno);
  if (!write_all(fd, bytes)) return failure("write", errno);
  if (sys().fsync(fd) != 0) return failure("sync", errno);
  return "";
}

// Renames the written temporary file `temp` over the target, or, when
// `problem` says that something failed, removes it ("" when it has no name).
std::string put_in_place(const std::string& temp, const target_file& t, const std::string& folder,
                         std::string problem) {
  if (problem.empty() && sys().rename(temp.c_str(), t.path.c_str()) != 0) {
    problem = failure("replace the file", errno);
  }
  if (!problem.empty()) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return problem;
  }
  // The new name reaches the disk with its folder; a folder that cannot be
  // synced does not undo the replacement.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    sys().fsync(dir);
    sys().close(dir);
  }
  return "";
}

// A name in `folder` that no file of it is likely to have: ".tovira-" and
// six random letters, as mkstemp makes them.
std::string hidden_name(const std::string& folder) {
  static constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
  std::string name = folder + "/.tovira-";
  for (int k = 0; k < 6; ++k) name += letters[random() % letters.size()];
  return name;
}

// Gives the unnamed file `fd` a hidden name in `folder`: a new name, as a
// link cannot replace one. False when neither way of naming it works here
// (AT_EMPTY_PATH needs a privilege, /proc/self/fd a mounted /proc).
bool name_unnamed(int fd, const std::string& folder, std::string& name) {
  const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = hidden_name(folder);
    if (sys().linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) continue;
    if (sys().linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

// The replacement through an unnamed temporary file (O_TMPFILE): it takes a
// name only once written and synced, and gives it up at once to the rename,
// so that a run killed on the way leaves nothing behind (but in that short
// moment). Nothing when the folder's file system has no unnamed files or
// the file cannot be named: then nothing was left and the named way is
// taken.
std::optional<std::string> replace_by_unnamed(const target_file& t, const std::string& folder,
                                              std::string_view bytes) {
  const int fd = sys().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  std::string problem = fill(fd, t, bytes);
  std::string name;
  if (problem.empty() && !name_unnamed(fd, folder, name)) {
    sys().close(fd);
    return std::nullopt;
  }
  if (sys().close(fd) != 0 && problem.empty()) problem = failure("close", errno);
  return put_in_place(name, t, folder, problem);
}

// Writes `bytes` into a new named temporary file in `folder`, synced, whose
// name goes to `temp` (left empty when none could be made).
std::string write_named(const target_file& t, const std::string& folder, std::string_view bytes,
                        std::string& temp) {
  temp = folder + "/.tovira-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    temp.clear();
    return failure("create a temporary file in " + folder, errno);
  }
  std::string problem = fill(fd, t, bytes);
  if (sys().close(fd) != 0 && problem.empty()) problem = failure("close", errno);
  return problem;
}

// The replacement through a named temporary file, where there are no unnamed
// ones: a run killed while writing leaves it behind.
std::string replace_by_named(const target_file& t, const std::string& folder,
                             std::string_view bytes) {
  std::string temp;
  std::string problem = write_named(t, folder, bytes, temp);
  if (temp.empty()) return problem;
  return put_in_place(temp, t, folder, problem);
}

}  // namespace

std::string replace_file(const std::string& path, std::string_view bytes, replace_target target) {
  const target_file t = find_target(path, target);
  if (!t.refusal.empty()) return t.refusal;
  const std::string folder = folder_of(t.path);
  if (std::optional<std::string> done = replace_by_unnamed(t, folder, bytes)) return *done;
  return replace_by_named(t, folder, bytes);
}

namespace {

size_t unnamed_held(const std::vector<prepared_file>& files) {
  return static_cast<size_t>(
      std::count_if(files.begin(), files.end(), [](const prepared_file& f) { return f.fd >= 0; }));
}

}  // namespace

std::string prepare_file(const std::string& path, std::string_view bytes,
                         std::vector<prepared_file>& files, replace_target target) {
  const target_file t = find_target(path, target);
  if (!t.refusal.empty()) return t.refusal;
  struct stat info;
  if (::lstat(t.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return failure("replace the file", EISDIR);
  }
  const std::string folder = folder_of(t.path);
  // Unnamed where the file system allows it, as replace_file's, so that a
  // run killed before the renames leaves nothing behind; each is held open
  // until it is named, so only the first few hundred are, and a set of
  // thousands names the rest from the start.
  if (unnamed_held(files) < most_unnamed_prepared && ::access("/proc/self/fd", X_OK) == 0) {
    const int fd = sys().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string problem = fill(fd, t, bytes);
      if (!problem.empty()) {
        sys().close(fd);
        return problem;
      }
      files.push_back({t.path, "", fd});
      return "";
    }
  }
  std::string temp;
  const std::string problem = write_named(t, folder, bytes, temp);
  if (!problem.empty()) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return problem;
  }
  files.push_back({t.path, temp});
  return "";
}

commit_result commit_files(std::vector<prepared_file>& files) {
  commit_result r;
  std::vector<std::string> folders;
  for (; r.done < files.size(); ++r.done) {
    prepared_file& f = files[r.done];
    if (f.fd >= 0) {
      // Named just before its rename: only a kill in between leaves it.
      const bool named = name_unnamed(f.fd, folder_of(f.path), f.temp);
      sys().close(f.fd);
      f.fd = -1;
      if (!named) {
        r.problem = failure("name the temporary file", errno);
        r.path = f.path;
        break;
      }
    }
    if (sys().rename(f.temp.c_str(), f.path.c_str()) != 0) {
      r.problem = failure("replace the file", errno);
      r.path = f.path;
      break;
    }
    const std::string folder = folder_of(f.path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(r.done));
  discard_files(files);
  // As in replace_file: a folder that cannot be synced does not undo the
  // renames.
  for (const std::string& folder : folders) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      sys().fsync(dir);
      sys().close(dir);
    }
  }
  return r;
}

void discard_files(std::vector<prepared_file>& files) {
  for (const prepared_file& f : files) {
    if (f.fd >= 0) sys().close(f.fd);  // an unnamed file is gone with its descriptor
    if (!f.temp.empty()) ::unlink(f.temp.c_str());
  }
  files.clear();
}

}  // namespace tovira
