// The least any conforming run over a WDC archive can do: it reads the QDD
// file and every WDC file whole, and writes for each the two reports with the
// same number of lines of the same lengths as tovira's, one write to the OS
// per line (the reports are flushed after every line), in the same order and
// under the same names, with the same console lines. It computes nothing.
//
//   io_floor WDC_DIR OUT_DIR QDD_FILE
//
// Line lengths are those of reports whose fields are not widened; bench/run
// checks them against tovira's reports of the same archive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t summary_header = 78, summary_line = 78;  // with their line ends
constexpr size_t daily_header = 36, daily_line = 382;
constexpr const char* letters = "XYZFHDI";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "io_floor: %s\n", what.c_str());
  std::exit(1);
}

void read_whole(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open " + path);
  struct stat info;
  if (fstat(fd, &info) != 0) fail("cannot stat " + path);
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t used = 0;
  while (used < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got <= 0) fail("cannot read " + path);
    used += static_cast<size_t>(got);
  }
  ::close(fd);
}

void put_line(int fd, const char* line, size_t length) {
  if (::write(fd, line, length) != static_cast<ssize_t>(length)) fail("short write");
}

bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Which of the seven elements have records: a look at column 8 of every line.
std::array<bool, 7> elements_held(const std::string& bytes) {
  std::array<bool, 7> held{};
  for (size_t at = 0; at + 7 < bytes.size();) {
    const char* letter = std::strchr(letters, bytes[at + 7] & ~0x20);
    if (letter != nullptr && *letter != '\0') held[static_cast<size_t>(letter - letters)] = true;
    const void* end = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    if (end == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(end) - bytes.data()) + 1;
  }
  return held;
}

void write_reports(const std::string& out_dir, const std::string& bytes, const char* blank) {
  if (bytes.size() < 120) fail("short first record");
  std::string station = bytes.substr(0, 3);
  std::string year_text = bytes.substr(14, 2) + bytes.substr(3, 2);
  int year = std::atoi(year_text.c_str());
  std::string stem = out_dir + station + "_" + std::to_string(year);
  int summary = ::open((stem + ".txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int daily = ::open((stem + "_dh.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (summary < 0 || daily < 0) fail("cannot create the reports " + stem);
  put_line(summary, blank + daily_line - summary_header, summary_header);
  put_line(daily, blank + daily_line - daily_header, daily_header);
  static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (bool held : elements_held(bytes)) {
    if (!held) continue;
    for (int m = 0; m < 12; ++m) {
      int days = month_days[m] + (m == 1 && leap(year) ? 1 : 0);
      for (int d = 0; d < days; ++d) put_line(daily, blank, daily_line);
      put_line(summary, blank + daily_line - summary_line, summary_line);
    }
  }
  if (::close(summary) != 0 || ::close(daily) != 0) fail("cannot close the reports " + stem);
  std::printf("Output file: %s.txt\n", stem.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: io_floor WDC_DIR OUT_DIR QDD_FILE");
  std::string wdc_dir = argv[1], out_dir = argv[2];
  if (wdc_dir.back() != '/') wdc_dir += '/';
  if (out_dir.back() != '/') out_dir += '/';
  std::printf("\nReading: %s\n", argv[3]);
  std::string bytes;
  read_whole(argv[3], bytes);

  std::vector<std::string> names;
  DIR* dir = opendir(wdc_dir.c_str());
  if (dir == nullptr) fail("cannot open " + wdc_dir);
  while (const dirent* entry = readdir(dir)) {
    size_t n = std::strlen(entry->d_name);
    const char* tail = entry->d_name + (n > 3 ? n - 3 : 0);
    if (n > 4 && (std::strcmp(tail, "wdc") == 0 || std::strcmp(tail, "WDC") == 0)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);

  // Every line is blanks and a line end; what the bytes say costs nothing more.
  std::string blank(daily_line, ' ');
  blank.back() = '\n';
  for (const std::string& name : names) {
    std::printf("Reading: %s%s\n", wdc_dir.c_str(), name.c_str());
    read_whole(wdc_dir + name, bytes);
    write_reports(out_dir, bytes, blank.c_str());
  }
  return 0;
}
