// Writing a file whole or not at all.
#include "support/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "support/system_calls.h"
#include "test_support.h"

namespace {

using tovira::replace_target;
using tovira_test::names_in;
using tovira_test::read_file;
using tovira_test::scratch_dir;
using tovira_test::write_file;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ReplaceFile, WritesANewFileWithTheUmasksPermissions) {
  scratch_dir dir;
  mode_t old_mask = ::umask(027);
  std::string problem = tovira::replace_file((dir / "new.txt").string(), "bytes\n");
  ::umask(old_mask);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(dir / "new.txt"), "bytes\n");
  EXPECT_EQ(mode_of(dir / "new.txt"), 0640u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.txt"});
}

TEST(ReplaceFile, ReplacesAnEarlierFileAndKeepsItsPermissions) {
  scratch_dir dir;
  write_file(dir / "qdd.txt", "an earlier, longer text\n");
  ASSERT_EQ(::chmod((dir / "qdd.txt").c_str(), 0604), 0);
  EXPECT_EQ(tovira::replace_file((dir / "qdd.txt").string(), "new\n"), "");
  EXPECT_EQ(read_file(dir / "qdd.txt"), "new\n");
  EXPECT_EQ(mode_of(dir / "qdd.txt"), 0604u);
  EXPECT_EQ(tovira::replace_file((dir / "qdd.txt").string(), ""), "");
  EXPECT_EQ(read_file(dir / "qdd.txt"), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"});
}

TEST(ReplaceFile, AFileInTheWorkingFolder) {
  scratch_dir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  std::string problem = tovira::replace_file("plain.txt", "x");
  fs::current_path(before);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(dir / "plain.txt"), "x");
}

TEST(ReplaceFile, AFailureLeavesNoTemporaryFileAndTheEarlierFileWhole) {
  scratch_dir dir;
  fs::create_directories(dir / "taken" / "inner");
  write_file(dir / "taken" / "inner" / "file", "inside\n");
  struct {
    const char* label;
    std::string path, problem;
  } cases[] = {
      {"folder missing", (dir / "none" / "qdd.txt").string(),
       "cannot create a temporary file in " + (dir / "none").string() +
           ": No such file or directory"},
      {"name taken by a folder", (dir / "taken").string(),
       "cannot replace the file: Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tovira::replace_file(c.path, "new\n"), c.problem) << c.label;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken"})) << c.label;
    EXPECT_EQ(read_file(dir / "taken" / "inner" / "file"), "inside\n") << c.label;
  }
}

// The system's calls put back when a test has swapped one.
struct swapped_calls {
  swapped_calls() = default;
  swapped_calls(const swapped_calls&) = delete;
  swapped_calls& operator=(const swapped_calls&) = delete;
  ~swapped_calls() { tovira::sys() = tovira::real_system_calls(); }
};

// A file system without unnamed files (O_TMPFILE), as NFS or an older
// kernel: the replacement takes a named temporary file.
void without_unnamed_files(tovira::system_calls& c) {
  c.open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return errno = EOPNOTSUPP, -1;
    return ::open(path, flags, mode);
  };
}

// Pins: the failure branches after the temporary file was made could not be
// reached, so nobody knew that they leave the earlier file whole and no
// temporary file behind.
TEST(ReplaceFile, EachFailingCallLeavesTheEarlierFileWholeAndNoTemporaryFile) {
  struct {
    const char* label;
    void (*fail)(tovira::system_calls&);
    std::string problem;
  } cases[] = {
      {"fchmod",
       [](tovira::system_calls& c) { c.fchmod = [](int, mode_t) { return errno = EPERM, -1; }; },
       "cannot set the permissions: Operation not permitted"},
      {"write",
       [](tovira::system_calls& c) {
         c.write = [](int, const void*, size_t) -> ssize_t { return errno = ENOSPC, -1; };
       },
       "cannot write: No space left on device"},
      {"write that puts nothing",
       [](tovira::system_calls& c) {
         c.write = [](int, const void*, size_t) -> ssize_t { return 0; };
       },
       "cannot write: Input/output error"},
      {"fsync", [](tovira::system_calls& c) { c.fsync = [](int) { return errno = EIO, -1; }; },
       "cannot sync: Input/output error"},
      {"close",
       [](tovira::system_calls& c) {
         c.close = [](int fd) { return ::close(fd), errno = EIO, -1; };
       },
       "cannot close: Input/output error"},
      {"rename",
       [](tovira::system_calls& c) {
         c.rename = [](const char*, const char*) { return errno = EXDEV, -1; };
       },
       "cannot replace the file: Invalid cross-device link"},
  };
  for (replace_target target : {replace_target::entry, replace_target::regular_file}) {
    for (const auto& c : cases) {
      for (bool unnamed : {true, false}) {
        scratch_dir dir;
        write_file(dir / "qdd.txt", "earlier\n");
        std::string problem;
        {
          swapped_calls swap;
          if (!unnamed) without_unnamed_files(tovira::sys());
          c.fail(tovira::sys());
          problem = tovira::replace_file((dir / "qdd.txt").string(), "new text\n", target);
        }
        EXPECT_EQ(problem, c.problem) << c.label << unnamed;
        EXPECT_EQ(read_file(dir / "qdd.txt"), "earlier\n") << c.label << unnamed;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"}) << c.label << unnamed;
      }
    }
  }
}

// Whether `folder` can hold unnamed files and name them, as the
// replacement does; a file system that cannot takes the named way.
bool unnamed_files_work(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const fs::path probe = folder / ".probe";
  const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
  const bool named =
      ::linkat(fd, "", AT_FDCWD, probe.c_str(), AT_EMPTY_PATH) == 0 ||
      ::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, probe.c_str(), AT_SYMLINK_FOLLOW) == 0;
  ::close(fd);
  ::unlink(probe.c_str());
  return named;
}

// The names in the folder of the file being written, seen from inside a
// write: what a run killed at that moment would leave.
std::vector<std::string> seen_while_writing;
fs::path folder_written;

ssize_t write_and_look(int fd, const void* bytes, size_t count) {
  seen_while_writing = names_in(folder_written);
  return ::write(fd, bytes, count);
}

// Pins: SIGKILL left .tovira-XXXXXX files in OUT_DIR in 25 of 150 kills: the
// temporary file had its name from the start. An unnamed one takes it only
// once written and synced; without unnamed files, the named one is used.
TEST(ReplaceFile, WhileTheFileIsWrittenItHasNoNameWhereTheFileSystemAllows) {
  for (bool unnamed : {true, false}) {
    scratch_dir dir;
    if (unnamed && !unnamed_files_work(dir.path())) {
      GTEST_SKIP() << "the temporary folder has no unnamed files";
    }
    write_file(dir / "qdd.txt", "earlier\n");
    folder_written = dir.path();
    seen_while_writing.clear();
    std::string problem;
    {
      swapped_calls swap;
      if (!unnamed) without_unnamed_files(tovira::sys());
      tovira::sys().write = write_and_look;
      problem = tovira::replace_file((dir / "qdd.txt").string(), "new\n");
    }
    EXPECT_EQ(problem, "");
    EXPECT_EQ(read_file(dir / "qdd.txt"), "new\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"});
    ASSERT_EQ(seen_while_writing.size(), unnamed ? 1u : 2u) << unnamed;
    if (!unnamed) {
      EXPECT_TRUE(seen_while_writing[0].starts_with(".tovira-"));
    }
  }
}

// A run killed while writing or syncing leaves the earlier file and nothing
// else, where the file system has unnamed files.
TEST(ReplaceFile, AKilledReplacementLeavesNothingBehind) {
  struct {
    const char* label;
    void (*kill_at)(tovira::system_calls&);
  } cases[] = {
      {"write",
       [](tovira::system_calls& c) {
         c.write = [](int, const void*, size_t) -> ssize_t { return ::kill(::getpid(), SIGKILL); };
       }},
      {"fsync",
       [](tovira::system_calls& c) { c.fsync = [](int) { return ::kill(::getpid(), SIGKILL); }; }},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    if (!unnamed_files_work(dir.path()))
      GTEST_SKIP() << "the temporary folder has no unnamed files";
    write_file(dir / "qdd.txt", "earlier\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      c.kill_at(tovira::sys());
      tovira::replace_file((dir / "qdd.txt").string(), "new\n");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.label;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"}) << c.label;
    EXPECT_EQ(read_file(dir / "qdd.txt"), "earlier\n") << c.label;
  }
}

// Where the unnamed file cannot be named (no privilege for AT_EMPTY_PATH and
// no /proc), the named way is taken, and the unnamed file is gone with its
// descriptor.
TEST(ReplaceFile, AnUnnamedFileThatCannotBeNamedFallsBackToANamedOne) {
  scratch_dir dir;
  write_file(dir / "qdd.txt", "earlier\n");
  std::string problem;
  {
    swapped_calls swap;
    tovira::sys().linkat = [](int, const char*, int, const char*, int) {
      return errno = ENOENT, -1;
    };
    problem = tovira::replace_file((dir / "qdd.txt").string(), "new\n");
  }
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(dir / "qdd.txt"), "new\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"});
}

// A hidden name another file already has is not taken: a link cannot
// replace a name, so the next name is tried.
TEST(ReplaceFile, AHiddenNameAlreadyTakenIsPassedOver) {
  scratch_dir dir;
  std::string problem;
  {
    swapped_calls swap;
    tovira::sys().linkat = [](int from_folder, const char* from, int to_folder, const char* to,
                              int flags) {
      static int calls = 0;
      if (++calls <= 3) return errno = EEXIST, -1;
      return ::linkat(from_folder, from, to_folder, to, flags);
    };
    problem = tovira::replace_file((dir / "qdd.txt").string(), "new\n");
  }
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(dir / "qdd.txt"), "new\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qdd.txt"});
}

// What the folder syncs saw: each sync of the folder `folder` records whether
// `target` already held `bytes`, the replacement's new name being in place.
struct folder_syncs {
  struct stat folder;
  fs::path target;
  std::string bytes;
  std::vector<bool> saw_new_name;
};
folder_syncs* watched = nullptr;

int watching_fsync(int fd) {
  struct stat info;
  if (watched != nullptr && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_dev == watched->folder.st_dev && info.st_ino == watched->folder.st_ino) {
    watched->saw_new_name.push_back(read_file(watched->target) == watched->bytes);
  }
  return tovira::real_system_calls().fsync(fd);
}

// Pins: the folder's sync could be dropped, or made before the rename, and
// every test still passed, while a crash then could bring back the earlier
// file after a run that said it had replaced it.
TEST(ReplaceFile, SyncsTheFolderOfTheNewNameAfterTheRename) {
  scratch_dir dir;
  write_file(dir / "data" / "qdd.txt", "earlier\n");
  fs::create_directories(dir / "links");
  fs::create_symlink("../data/qdd.txt", dir / "links" / "qdd.txt");
  struct {
    const char* label;
    fs::path given, folder, target;
    replace_target kind;
  } cases[] = {
      {"an entry", dir / "data" / "qdd.txt", dir / "data", dir / "data" / "qdd.txt",
       replace_target::entry},
      {"a new entry", dir / "data" / "new.txt", dir / "data", dir / "data" / "new.txt",
       replace_target::entry},
      {"a regular file", dir / "data" / "qdd.txt", dir / "data", dir / "data" / "qdd.txt",
       replace_target::regular_file},
      // The name that changes is the link's end, in the folder the link points into.
      {"through a link", dir / "links" / "qdd.txt", dir / "data", dir / "data" / "qdd.txt",
       replace_target::regular_file},
  };
  int round = 0;
  for (const auto& c : cases) {
    folder_syncs seen;
    ASSERT_EQ(::stat(c.folder.c_str(), &seen.folder), 0) << c.label;
    seen.target = c.target;
    seen.bytes = "round " + std::to_string(++round) + "\n";
    {
      swapped_calls swap;
      watched = &seen;
      tovira::sys().fsync = watching_fsync;
      EXPECT_EQ(tovira::replace_file(c.given.string(), seen.bytes, c.kind), "") << c.label;
      watched = nullptr;
    }
    EXPECT_EQ(read_file(c.target), seen.bytes) << c.label;
    ASSERT_FALSE(seen.saw_new_name.empty()) << c.label << ": the folder was never synced";
    EXPECT_TRUE(seen.saw_new_name.back()) << c.label << ": the folder was synced before the rename";
  }
}

TEST(ReplaceFile, AWriteInSmallStepsIsWrittenWhole) {
  scratch_dir dir;
  swapped_calls swap;
  tovira::sys().write = [](int fd, const void* bytes, size_t) { return ::write(fd, bytes, 1); };
  EXPECT_EQ(tovira::replace_file((dir / "q.txt").string(), "several bytes\n"), "");
  EXPECT_EQ(read_file(dir / "q.txt"), "several bytes\n");
}

// Makes a listening socket at `path`; false when the name is too long for one.
bool make_socket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof address.sun_path) return false;
  std::copy(name.begin(), name.end(), address.sun_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

// Pins: -o onto a device or FIFO made it a regular file (as root, /dev/null
// itself).
TEST(ReplaceFile, ARegularFileTargetRefusesEveryOtherKindAndTouchesNothing) {
  scratch_dir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  const bool socket_made = make_socket(dir / "sock");
  const bool device_made = tovira_test::make_null_device(dir / "null");
  struct {
    std::string path, problem;
    fs::file_type type;
  } cases[] = {
      {(dir / "fifo").string(), "cannot write: a FIFO, not a regular file", fs::file_type::fifo},
      {(dir / "folder").string(), "cannot write: a folder, not a regular file",
       fs::file_type::directory},
      {(dir / "null").string(), "cannot write: a character device, not a regular file",
       fs::file_type::character},
      {(dir / "sock").string(), "cannot write: a socket, not a regular file",
       fs::file_type::socket},
  };
  for (const auto& c : cases) {
    if (c.type == fs::file_type::socket && !socket_made) continue;
    if (c.type == fs::file_type::character && !device_made) continue;
    EXPECT_EQ(tovira::replace_file(c.path, "new\n", replace_target::regular_file), c.problem)
        << c.path;
    EXPECT_EQ(fs::status(c.path).type(), c.type) << c.path;
  }
  std::vector<std::string> left = {"fifo", "folder"};
  if (device_made) left.push_back("null");
  if (socket_made) left.push_back("sock");
  EXPECT_EQ(names_in(dir.path()), left);
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// Pins: a symbolic link given to -o was replaced by a regular file, the file
// it points to left as it was.
TEST(ReplaceFile, ARegularFileTargetFollowsLinksAndKeepsThem) {
  scratch_dir dir;
  write_file(dir / "data" / "qdd.txt", "earlier\n");
  fs::create_directories(dir / "links");
  fs::create_symlink("../data/qdd.txt", dir / "links" / "relative");
  fs::create_symlink(dir / "links" / "relative", dir / "links" / "absolute");
  fs::create_symlink("../data/new.txt", dir / "links" / "dangling");
  fs::create_hard_link(dir / "data" / "qdd.txt", dir / "hard");
  EXPECT_EQ(tovira::replace_file((dir / "links" / "absolute").string(), "through two\n",
                                 replace_target::regular_file),
            "");
  EXPECT_EQ(read_file(dir / "data" / "qdd.txt"), "through two\n");
  EXPECT_EQ(read_file(dir / "hard"), "earlier\n");  // a hard link keeps the old file
  EXPECT_EQ(tovira::replace_file((dir / "links" / "dangling").string(), "made\n",
                                 replace_target::regular_file),
            "");
  EXPECT_EQ(read_file(dir / "data" / "new.txt"), "made\n");
  EXPECT_EQ(fs::read_symlink(dir / "links" / "relative"), "../data/qdd.txt");
  EXPECT_EQ(fs::read_symlink(dir / "links" / "absolute"), dir / "links" / "relative");
  EXPECT_EQ(fs::read_symlink(dir / "links" / "dangling"), "../data/new.txt");
  EXPECT_EQ(names_in(dir / "data"), (std::vector<std::string>{"new.txt", "qdd.txt"}));
  EXPECT_EQ(names_in(dir / "links"),
            (std::vector<std::string>{"absolute", "dangling", "relative"}));

  fs::create_symlink("loop", dir / "loop");
  EXPECT_EQ(tovira::replace_file((dir / "loop").string(), "x", replace_target::regular_file),
            "cannot write: Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(dir / "loop"));
}

// Pins: -o /dev/fd/3 replaced the file behind descriptor 3 (and, for a
// deleted one, made a file named "x (deleted)").
TEST(ReplaceFile, ARegularFileTargetRefusesThePathsIntoTheDescriptorFolders) {
  scratch_dir dir;
  write_file(dir / "open.txt", "earlier\n");
  const int fd = ::open((dir / "open.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string n = std::to_string(fd);
  fs::create_symlink("/dev/fd/" + n, dir / "link");
  fs::create_symlink("/proc/self", dir / "self");
  const std::string refusal =
      "cannot write: it leads into /proc/self/fd or /dev/fd, which name open files, not files by "
      "their names";
  for (const std::string& path : {"/dev/fd/" + n, "/proc/self/fd/" + n, "/proc/self/fd/" + n + "/x",
                                  (dir / "link").string(), (dir / "self").string() + "/fd/" + n}) {
    EXPECT_EQ(tovira::replace_file(path, "new\n", replace_target::regular_file), refusal) << path;
  }
  ::close(fd);
  EXPECT_EQ(read_file(dir / "open.txt"), "earlier\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link", "open.txt", "self"}));
}

// A page's folder entry is replaced, never written through.
TEST(ReplaceFile, AnEntryTargetReplacesALinkItself) {
  scratch_dir dir;
  write_file(dir / "elsewhere" / "precious.txt", "precious\n");
  fs::create_directories(dir / "out");
  fs::create_symlink("../elsewhere/precious.txt", dir / "out" / "index.html");
  EXPECT_EQ(tovira::replace_file((dir / "out" / "index.html").string(), "<html>\n"), "");
  EXPECT_FALSE(fs::is_symlink(dir / "out" / "index.html"));
  EXPECT_EQ(read_file(dir / "out" / "index.html"), "<html>\n");
  EXPECT_EQ(read_file(dir / "elsewhere" / "precious.txt"), "precious\n");
}

// Pins: the replaced file lost its owner and group, and kept set-user-ID.
TEST(ReplaceFile, KeepsOwnerGroupAndPermissionBitsButNotTheSpecialOnes) {
  scratch_dir dir;
  write_file(dir / "qdd.txt", "earlier\n");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / "qdd.txt").c_str(), 65534, 65533), 0);
  }
  ASSERT_EQ(::chmod((dir / "qdd.txt").c_str(), 07754), 0);
  for (replace_target target : {replace_target::entry, replace_target::regular_file}) {
    EXPECT_EQ(tovira::replace_file((dir / "qdd.txt").string(), "new\n", target), "");
    struct stat info;
    ASSERT_EQ(::stat((dir / "qdd.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0754u);
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65533u);
    }
  }
  if (!root) GTEST_SKIP() << "only root may keep another owner";
}

// Pins: the temporary file's name was the target's and more, so a target
// name of 250 bytes could not be written.
TEST(ReplaceFile, AnyNameTheFolderCanHoldWorks) {
  scratch_dir dir;
  const std::string name(255, 'q');
  for (replace_target target : {replace_target::entry, replace_target::regular_file}) {
    EXPECT_EQ(tovira::replace_file((dir / name).string(), "x\n", target), "");
    EXPECT_EQ(read_file(dir / name), "x\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
  }
}

namespace two_phase {

std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : names_in(dir)) {
    if (name.starts_with(".tovira-")) out.push_back(name);
  }
  return out;
}

// Unnamed where the file system allows it, named otherwise: either way no
// target changes before the commit, and the commit gives each its bytes and
// the earlier file's mode.
TEST(PrepareFiles, NothingIsReplacedUntilAllAreCommitted) {
  for (bool unnamed : {true, false}) {
    scratch_dir dir;
    if (unnamed && !unnamed_files_work(dir.path())) continue;
    write_file(dir / "a.wdc", "earlier a\n");
    ASSERT_EQ(::chmod((dir / "a.wdc").c_str(), 0604), 0);
    std::vector<tovira::prepared_file> files;
    tovira::commit_result r;
    {
      swapped_calls swap;
      if (!unnamed) without_unnamed_files(tovira::sys());
      ASSERT_EQ(tovira::prepare_file((dir / "a.wdc").string(), "new a\n", files), "");
      ASSERT_EQ(tovira::prepare_file((dir / "b.wdc").string(), "new b\n", files), "");
      EXPECT_EQ(read_file(dir / "a.wdc"), "earlier a\n");
      EXPECT_FALSE(fs::exists(dir / "b.wdc"));
      EXPECT_EQ(temporary_files(dir.path()).size(), unnamed ? 0u : 2u) << unnamed;
      r = tovira::commit_files(files);
    }
    EXPECT_EQ(r.done, 2u);
    EXPECT_EQ(r.problem, "");
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(read_file(dir / "a.wdc"), "new a\n");
    EXPECT_EQ(mode_of(dir / "a.wdc"), 0604u);
    EXPECT_EQ(read_file(dir / "b.wdc"), "new b\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.wdc", "b.wdc"})) << unnamed;
  }
}

// Pins: a run killed after preparing its files left their hidden temporary
// files behind. Unnamed ones vanish with the process.
TEST(PrepareFiles, AKilledRunBeforeTheCommitLeavesNothingBehind) {
  scratch_dir dir;
  if (!unnamed_files_work(dir.path())) GTEST_SKIP() << "the temporary folder has no unnamed files";
  write_file(dir / "a.wdc", "earlier a\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<tovira::prepared_file> files;
    tovira::prepare_file((dir / "a.wdc").string(), "new a\n", files);
    tovira::prepare_file((dir / "b.wdc").string(), "new b\n", files);
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.wdc"});
  EXPECT_EQ(read_file(dir / "a.wdc"), "earlier a\n");
}

TEST(PrepareFiles, AFolderAtATargetIsRefusedBeforeAnyRenameAndDiscardLeavesNothing) {
  scratch_dir dir;
  write_file(dir / "a.wdc", "earlier a\n");
  fs::create_directories(dir / "b.wdc");
  std::vector<tovira::prepared_file> files;
  ASSERT_EQ(tovira::prepare_file((dir / "a.wdc").string(), "new a\n", files), "");
  EXPECT_EQ(tovira::prepare_file((dir / "b.wdc").string(), "new b\n", files),
            "cannot replace the file: Is a directory");
  EXPECT_EQ(files.size(), 1u);
  tovira::discard_files(files);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(read_file(dir / "a.wdc"), "earlier a\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.wdc", "b.wdc"}));
}

TEST(PrepareFiles, ARenameThatFailsLeavesTheFilesBeforeItAndRemovesTheRest) {
  scratch_dir dir;
  std::vector<tovira::prepared_file> files;
  for (const char* name : {"a.wdc", "b.wdc", "c.wdc"}) {
    write_file(dir / name, "earlier\n");
    ASSERT_EQ(tovira::prepare_file((dir / name).string(), "new\n", files), "");
  }
  tovira::commit_result r;
  {
    swapped_calls swap;
    static int renames = 0;
    renames = 0;
    tovira::sys().rename = [](const char* from, const char* to) {
      return ++renames == 2 ? (errno = EIO, -1) : ::rename(from, to);
    };
    r = tovira::commit_files(files);
  }
  EXPECT_EQ(r.done, 1u);
  EXPECT_EQ(r.path, (dir / "b.wdc").string());
  EXPECT_EQ(r.problem, "cannot replace the file: Input/output error");
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(read_file(dir / "a.wdc"), "new\n");
  EXPECT_EQ(read_file(dir / "b.wdc"), "earlier\n");
  EXPECT_EQ(read_file(dir / "c.wdc"), "earlier\n");
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

}  // namespace two_phase

}  // namespace
