#include "support/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tovira {

namespace {
quit_hook installed_hook = nullptr;
}

void set_quit_hook(quit_hook hook) {
  installed_hook = hook;
}

void quit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (installed_hook != nullptr) installed_hook(status);
  std::exit(status);
}

void Err(const char* msg) {
  // Progress lines first: with both streams in one log the message then
  // follows the "Reading: " line of the file it is about.
  std::fflush(stdout);
  std::fputs(msg, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  quit(exit_failure);
}

}  // namespace tovira
