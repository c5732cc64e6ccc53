// The tool's exit turned into an exception, so that a test or a fuzz target
// sees what a fatal path wrote instead of ending with it. Needs nothing but
// the standard library and the tool's fatal module, so the fuzz build can use
// it too.
#pragma once

#include "support/fatal.h"

namespace tovira_test {

// Thrown by the hook: the tool would have ended with `status`.
struct quit_called {
  int status;
};

[[noreturn]] inline void throw_quit(int status) {
  throw quit_called{status};
}

// Installs the hook for its lifetime and removes it again.
class scoped_quit_hook {
 public:
  scoped_quit_hook() { tovira::set_quit_hook(throw_quit); }
  ~scoped_quit_hook() { tovira::set_quit_hook(nullptr); }
  scoped_quit_hook(const scoped_quit_hook&) = delete;
  scoped_quit_hook& operator=(const scoped_quit_hook&) = delete;
};

}  // namespace tovira_test
