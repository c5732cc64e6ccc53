#include "support/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// The permissions of an earlier regular file `path` (its link's target's
// when `follow`), else 0666 less the umask.
mode_t mode_for(const std::string& path, bool follow) {
  struct stat info;
  int got = follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (got == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes `bytes` to a temporary file beside `path` with `mode`, syncs it and
// renames it onto `path`, which replaces the entry of that name itself.
std::string replace_with_mode(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace

std::string replace_file(const std::string& path, std::string_view bytes) {
  return replace_with_mode(path, bytes, mode_for(path, true));
}

std::string replace_entry(const std::string& path, std::string_view bytes) {
  return replace_with_mode(path, bytes, mode_for(path, false));
}

namespace {

std::string replace_with_mode(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure("create a temporary file in " + folder_of(path), errno);
  std::string problem;
  if (::fchmod(fd, mode) != 0) {
    problem = failure("set the permissions", errno);
  } else if (!write_all(fd, bytes)) {
    problem = failure("write", errno);
  } else if (::fsync(fd) != 0) {
    problem = failure("sync", errno);
  }
  if (::close(fd) != 0 && problem.empty()) problem = failure("close", errno);
  if (problem.empty() && ::rename(temp.c_str(), path.c_str()) != 0) {
    problem = failure("replace the file", errno);
  }
  if (!problem.empty()) {
    ::unlink(temp.c_str());
    return problem;
  }
  // The new name reaches the disk with its folder; a folder that cannot be
  // synced does not undo the replacement.
  int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return "";
}

}  // namespace

}  // namespace tovira
