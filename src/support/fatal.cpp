/*
 * Ends a run: flushes the console, settles the status, then calls the installed hook or std::exit.
 */
#include "support/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "support/console.h"

namespace tovira {

namespace {
quit_hook installed_hook = nullptr;
}

void set_quit_hook(quit_hook hook) {
  installed_hook = hook;
}

void quit(int status) {
  if (!finish_console()) {
    print_err(lost_output_message());
    // Replaced before the hook call, so the hook sees the failure too.
    status = exit_failure;
  }
  if (installed_hook != nullptr) installed_hook(status);
  std::exit(status);
}

void Err(const char* msg) {
  print_err(msg);
  print_err("\n");
  quit(exit_failure);
}

}  // namespace tovira
