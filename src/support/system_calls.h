// The system calls through which files are replaced, gathered in one table so
// that a test can make one of them fail (a full disk at fsync, a lost server
// at close) and see that nothing is lost. Every call goes to the system
// unless a test has swapped an entry.
#pragma once

#include <sys/types.h>

namespace tovira {

struct system_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The table in use; its entries start as the system's own.
system_calls& sys();

// The system's own calls, for a test that puts them back or passes a call on.
const system_calls& real_system_calls();

}  // namespace tovira
