#include "support/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <utility>

namespace tovira {

namespace {
bool stdout_closed = false;
}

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
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void print_err(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool flush_out() {
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

namespace {
std::string& lost_output() {
  static std::string text = "\n  Can't write standard output\n";
  return text;
}
}  // namespace

const std::string& lost_output_message() {
  return lost_output();
}

void set_lost_output_message(std::string text) {
  lost_output() = std::move(text);
}

bool err_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool finish_console() {
  // The error flag stays set once a write has failed, whatever came after.
  bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::fflush(stderr);
  return written;
}

}  // namespace tovira
