/*
 * Keeps a constant table of the system's calls and, behind sys(), one changeable copy of it shared
 * by the whole process.
 */
#include "support/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tovira {

const system_calls& real_system_calls() {
  // open is variadic, so a lambda gives it the entry's fixed signature.
  static const system_calls real{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::linkat,
      ::fchown,
      ::fchmod,
      ::write,
      ::fsync,
      ::close,
      ::rename};
  return real;
}

system_calls& sys() {
  static system_calls in_use = real_system_calls();
  return in_use;
}

}  // namespace tovira
