#include "support/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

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

// The path at the end of the symbolic links from `path`; `path` itself when
// it is no link. A link that leads nowhere gives the name it leads to, which
// the new file then takes.
std::optional<std::string> link_end(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n < 0 || static_cast<size_t>(n) == sizeof to) return std::nullopt;
    std::string next(to, static_cast<size_t>(n));
    path = next.starts_with('/') ? next : folder_of(path) + "/" + next;
  }
  errno = ELOOP;
  return std::nullopt;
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

}  // namespace

std::string replace_file(const std::string& path, std::string_view bytes, replace_target target) {
  const target_file t = find_target(path, target);
  if (!t.refusal.empty()) return t.refusal;
  const std::string folder = folder_of(t.path);
  std::string temp = folder + "/.tovira-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure("create a temporary file in " + folder, errno);
  std::string problem = fill(fd, t, bytes);
  if (sys().close(fd) != 0 && problem.empty()) problem = failure("close", errno);
  if (problem.empty() && sys().rename(temp.c_str(), t.path.c_str()) != 0) {
    problem = failure("replace the file", errno);
  }
  if (!problem.empty()) {
    ::unlink(temp.c_str());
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

std::string prepare_file(const std::string& path, std::string_view bytes,
                         std::vector<prepared_file>& files, replace_target target) {
  const target_file t = find_target(path, target);
  if (!t.refusal.empty()) return t.refusal;
  struct stat info;
  if (::lstat(t.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return failure("replace the file", EISDIR);
  }
  const std::string folder = folder_of(t.path);
  std::string temp = folder + "/.tovira-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure("create a temporary file in " + folder, errno);
  std::string problem = fill(fd, t, bytes);
  if (sys().close(fd) != 0 && problem.empty()) problem = failure("close", errno);
  if (!problem.empty()) {
    ::unlink(temp.c_str());
    return problem;
  }
  files.push_back({t.path, temp});
  return "";
}

commit_result commit_files(std::vector<prepared_file>& files) {
  commit_result r;
  std::vector<std::string> folders;
  for (; r.done < files.size(); ++r.done) {
    const prepared_file& f = files[r.done];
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
  for (const prepared_file& f : files) ::unlink(f.temp.c_str());
  files.clear();
}

}  // namespace tovira
