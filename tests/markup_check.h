// Well-formedness of written pages, checked by xmllint (Debian's
// libxml2-utils, which scripts/setup installs). A test that needs a tool
// skips, saying so, only when the tool is not installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace tovira_test {

inline bool have_tool(const std::string& name) {
  std::string command = "command -v " + shell_quoted(name) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

#define SKIP_WITHOUT_TOOL(tool)      \
  if (!tovira_test::have_tool(tool)) \
  GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)"

// What xmllint says about `file` (empty when it is well-formed XML).
inline std::string xmllint_problems(const fs::path& file) {
  scratch_dir dir;
  std::string command = "xmllint --noout " + shell_quoted(file.string()) + " >" +
                        shell_quoted((dir / "out").string()) + " 2>&1";
  int status = std::system(command.c_str());
  std::string said = read_file(dir / "out");
  if (status != 0 && said.empty()) said = "xmllint failed";
  return said;
}

inline void expect_well_formed(const std::string& document, const std::string& label) {
  if (!have_tool("xmllint")) GTEST_SKIP() << "xmllint is not installed (scripts/setup installs it)";
  scratch_dir dir;
  write_file(dir / "page.html", document);
  EXPECT_EQ(xmllint_problems(dir / "page.html"), "") << label;
}

}  // namespace tovira_test
