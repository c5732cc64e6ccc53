// The fatal-error exit of the whole tool.
#pragma once

namespace tovira {

// Exit statuses of a run.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// Ends the process with `status`; standard output and standard error are
// flushed first. When anything written to standard output was lost, the run
// says so on standard error and ends with exit_failure instead. When a hook
// is installed (tests, fuzz targets), the hook is called instead of the exit
// and must not return.
[[noreturn]] void quit(int status);

using quit_hook = void (*)(int status);
// Installs `hook` for `quit`; nullptr restores the real exit.
void set_quit_hook(quit_hook hook);

// Writes `msg` and a line end to standard error and ends the run with
// `exit_failure`.
[[noreturn]] void Err(const char* msg);

}  // namespace tovira
