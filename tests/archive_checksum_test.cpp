// The reports of a generated archive of eight full observatory-years, byte for
// byte. tests/data/archive.sha256 holds the reports of the stream baseline
// (bench/baseline.cpp), whose number readers extract from std::istringstream
// and whose figures go through std::setprecision, so its reports are right by
// construction; the fast readers and writers must give the same bytes for
// every field of every record. (The list was first made by the build of commit
// 71c6f27, which read and wrote the same way; the baseline gives it again.)
//
// The list holds the checksums of the generated inputs too: when gen_archive
// changes, the inputs differ and the list has to be made again, by
// `bash scripts/archive-checksums`, which uses the arguments below.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <sstream>

#include "test_support.h"

namespace {

using namespace tovira_test;

constexpr int archive_files = 8;
constexpr const char* archive_seed = "1";

// Name -> checksum, from lines as sha256sum writes them.
std::map<std::string, std::string> parse_sums(const std::string& text) {
  std::map<std::string, std::string> sums;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 66 && line.compare(64, 2, "  ") == 0)
      sums[line.substr(66)] = line.substr(0, 64);
  }
  return sums;
}

bool is_input(const std::string& name) {
  return name.rfind("out/", 0) != 0;
}

TEST(ArchiveChecksum, ReportsEqualTheReferenceBuild) {
  scratch_dir root;
  const std::string wdc = (root / "wdc").string(), out = (root / "out").string(),
                    qdd = (root / "qdd.txt").string();
  ASSERT_EQ(
      shell_status(shell_quoted(GEN_ARCHIVE_BIN) + " " + shell_quoted(wdc) + " " +
                   shell_quoted(qdd) + " " + std::to_string(archive_files) + " " + archive_seed),
      0);
  fs::create_directories(out);
  run_result r = run_tovira({wdc, out, qdd});
  ASSERT_EQ(r.status, 0) << r.err;
  // Every figure of the archive can be computed: no incomplete-data warning,
  // only the filled Q-days and D-days of the generator's gaps.
  ASSERT_EQ(r.err.rfind(banner, 0), 0u);
  const std::string filled = "Warning: filled hours on Q-days or D-days in ";
  std::vector<std::string> warnings = tovira_test::split(r.err.substr(banner.size()));
  EXPECT_FALSE(warnings.empty());
  for (const std::string& w : warnings) EXPECT_EQ(w.rfind(filled, 0), 0u) << w;

  ASSERT_EQ(shell_status("cd " + shell_quoted(root.str()) +
                         " && sha256sum qdd.txt wdc/*.wdc out/*.txt > sums"),
            0);
  std::map<std::string, std::string> got = parse_sums(read_file(root / "sums"));
  std::map<std::string, std::string> want =
      parse_sums(read_file(fs::path(TOVIRA_SOURCE_DIR) / "tests" / "data" / "archive.sha256"));
  // The files, their qdd file and two reports per file.
  ASSERT_EQ(want.size(), static_cast<size_t>(3 * archive_files + 1));

  auto got_sum = [&got](const std::string& name) {
    auto it = got.find(name);
    return it == got.end() ? std::string("(absent)") : it->second;
  };
  for (const auto& [name, sum] : want) {
    if (is_input(name) && got_sum(name) != sum) {
      FAIL() << name << ": gen_archive writes other inputs; make the list again";
    }
  }
  for (const auto& [name, sum] : want) {
    if (!is_input(name)) {
      EXPECT_EQ(got_sum(name), sum) << name;
    }
  }
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace
