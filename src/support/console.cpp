#include "support/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "support/diagnostic.h"

namespace tovira {

namespace {
bool stdout_closed = false;
// What the first failed write to standard output gave; 0 while none failed.
int lost_output_error = 0;
std::string lost_output_program;  // "" for tovira itself

void note_lost_output() {
  if (lost_output_error == 0) lost_output_error = errno != 0 ? errno : EIO;
}

bool flush_stdout() {
  errno = 0;
  // The error flag stays set once a write has failed, whatever came after.
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written) note_lost_output();
  return written;
}
}  // namespace

void start_console() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    // open gives the lowest free number, which is fd itself here.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool stdout_was_closed() {
  return stdout_closed;
}

void print_out(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_lost_output();
}

void print_err(std::string_view text) {
  flush_stdout();
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool flush_out() {
  return flush_stdout();
}

std::string lost_output_message() {
  if (lost_output_program.empty()) return "\n  Can't write standard output\n";
  const int error = lost_output_error != 0 ? lost_output_error : EIO;
  return diagnostic_line(lost_output_program, 0, severity::error,
                         std::string("cannot write to standard output: ") + std::strerror(error));
}

void name_lost_output(std::string_view program) {
  lost_output_program = program;
}

bool err_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool finish_console() {
  const bool written = flush_stdout();
  std::fflush(stderr);
  return written;
}

}  // namespace tovira
