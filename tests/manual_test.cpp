// Each companion's --help and its manual page say the same: the synopsis line
// of the one equals the first synopsis of the other, and both list the same
// options. A new option added to one and not the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The words of a roff request's arguments; "..." quotes one argument.
std::vector<std::string> roff_arguments(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string::npos) end = text.size();
      args.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      args.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return args;
}

// `text` without font changes (\fB, \fI, \fR, \fP), with \- as '-' and the
// unbreakable blank \~ as a blank.
std::string plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '~')) {
      out += text[i + 1] == '-' ? '-' : ' ';
      ++i;
    } else if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'f') {
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One line of the page as it reads: .B and .I join their words with blanks,
// the alternating requests (.BR, .IR, .RB, .BI, ...) without; a text line
// stands as it is, and any other request (.ad l, .nh) reads as nothing.
std::string rendered(const std::string& line) {
  if (line.empty() || line[0] != '.') return plain(line);
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return "";
  const std::string request = line.substr(1, blank - 1);
  if (request.empty() || request.size() > 2 ||
      request.find_first_not_of("BIR") != std::string::npos)
    return "";
  const std::vector<std::string> args = roff_arguments(line.substr(blank + 1));
  std::string out;
  for (const std::string& a : args) {
    if (request.size() == 1 && !out.empty()) out += ' ';
    out += a;
  }
  return plain(out);
}

struct manual {
  std::string synopsis;           // the first form, up to .br
  std::set<std::string> options;  // the heads of OPTIONS' tagged paragraphs
  // Each option's tagged paragraph as it reads, its lines joined by blanks.
  std::map<std::string, std::string> paragraphs;
};

// The option names in `head` ("--qdd QDD_FILE, --qdd=QDD_FILE" gives --qdd).
void add_option_names(const std::string& head, std::set<std::string>& names) {
  std::istringstream words(head);
  std::string word;
  while (words >> word) {
    if (word.back() == ',') word.pop_back();
    word = word.substr(0, word.find('='));
    if (word.size() > 1 && word[0] == '-') names.insert(word);
  }
}

manual read_manual(const std::string& program) {
  std::ifstream in(std::string(TOVIRA_SOURCE_DIR) + "/man/" + program + ".1");
  manual m;
  std::string line, section;
  bool synopsis_done = false, head_next = false;
  std::set<std::string> heads;  // the options of the paragraph being read
  while (std::getline(in, line)) {
    if (line.starts_with(".SH ")) {
      section = line.substr(4);
    } else if (section == "SYNOPSIS" && !synopsis_done) {
      if (line == ".br") {
        synopsis_done = true;
      } else if (const std::string text = rendered(line); !text.empty()) {
        if (!m.synopsis.empty()) m.synopsis += ' ';
        m.synopsis += text;
      }
    } else if (section == "OPTIONS" && line == ".TP") {
      head_next = true;
      heads.clear();
    } else if (head_next) {
      add_option_names(rendered(line), heads);
      m.options.insert(heads.begin(), heads.end());
      head_next = false;
    } else if (section == "OPTIONS") {
      for (const std::string& name : heads) m.paragraphs[name] += rendered(line) + " ";
    }
  }
  return m;
}

struct help {
  std::string synopsis;  // the usage line without "usage: "
  std::set<std::string> options;
  // The "(... default ...)" that ends an option's text, where it has one.
  std::map<std::string, std::string> ranges;
};

// The words of the --help text from `start` up to the next blank line or the
// next option's line, joined by blanks.
std::string joined_lines(const std::vector<std::string>& lines, size_t& i, bool options_end) {
  std::string text;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    if (!text.empty() && options_end && lines[i].starts_with("  -")) break;
    const size_t word = lines[i].find_first_not_of(' ');
    if (!text.empty()) text += ' ';
    text += lines[i].substr(word == std::string::npos ? lines[i].size() : word);
  }
  return text;
}

// The --help text: its first paragraph, the synopsis (a long one goes on in
// indented lines), and the options of the lines that begin with two blanks
// and a '-'.
help read_help(const std::string& text) {
  help h;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t i = 0;
  const std::string usage = joined_lines(lines, i, false);
  h.synopsis = usage.starts_with("usage: ") ? usage.substr(7) : usage;
  while (i < lines.size()) {
    if (!lines[i].starts_with("  -")) {
      ++i;
      continue;
    }
    std::set<std::string> names;
    add_option_names(lines[i].substr(0, lines[i].find("  ", 2)), names);
    const std::string words = joined_lines(lines, i, true);
    const size_t open = words.rfind(" (");
    for (const std::string& name : names) {
      if (open != std::string::npos && words.ends_with(")") &&
          words.find("; default ", open) != std::string::npos)
        h.ranges[name] = words.substr(open + 2, words.size() - open - 3);
    }
    h.options.insert(names.begin(), names.end());
  }
  return h;
}

const std::pair<std::string, std::string> companions[] = {
    {"tovira-check", TOVIRA_CHECK_BIN},
    {"tovira-qdd", TOVIRA_QDD_BIN},
    {"tovira-plot", TOVIRA_PLOT_BIN},
    {"tovira-wdc", TOVIRA_WDC_BIN},
};

TEST(Manual, EveryCompanionsHelpAndPageAgree) {
  for (const auto& [name, binary] : companions) {
    const tovira_test::run_result r = tovira_test::run_program(binary, {"--help"});
    ASSERT_EQ(r.status, 0) << name;
    const help h = read_help(r.out);
    manual m = read_manual(name);
    m.options.erase("--");  // the end of the options, which every program takes
    EXPECT_EQ(m.synopsis, h.synopsis) << name;
    EXPECT_EQ(m.options, h.options) << name;
    EXPECT_FALSE(h.options.empty()) << name;
  }
}

// Pins a default or a range changed in the code and not on the page: an
// option whose --help text ends in "(RANGE; default VALUE)" (the judge's
// thresholds, whose text comes from their table) says the same on the page.
TEST(Manual, EveryRangeAndDefaultOfTheHelpIsOnThePage) {
  size_t ranges = 0;
  for (const auto& [name, binary] : companions) {
    const help h = read_help(tovira_test::run_program(binary, {"--help"}).out);
    const manual m = read_manual(name);
    for (const auto& [option, range] : h.ranges) {
      ++ranges;
      const auto paragraph = m.paragraphs.find(option);
      ASSERT_NE(paragraph, m.paragraphs.end()) << name << " " << option;
      EXPECT_NE(paragraph->second.find("(" + range + ")"), std::string::npos)
          << name << " " << option << ": (" << range << ") not in: " << paragraph->second;
    }
  }
  EXPECT_GE(ranges, 2u * 15u);  // tovira-check's and tovira-plot's thresholds at least
}

// Every companion's --help and -h print the text the page is held to above
// on standard output, --version its name and version; options are taken in
// order, so that they end the run before an operand is read, but an unknown
// option before them is a usage error first.
TEST(Manual, HelpAndVersionGoToStandardOutput) {
  for (const auto& [name, binary] : companions) {
    const std::string help = tovira_test::run_program(binary, {"--help"}).out;
    const std::string version = name + " " + TOVIRA_VERSION + "\n";
    ASSERT_EQ(help.rfind("usage: " + name + " ", 0), 0u) << name;
    const struct {
      std::vector<std::string> args;
      int status;
      std::string out, err;
    } cases[] = {
        {{"--help"}, 0, help, ""},
        {{"-h"}, 0, help, ""},
        {{"/nowhere", "--help", "-x"}, 0, help, ""},
        {{"--version"}, 0, version, ""},
        {{"/nowhere", "--version"}, 0, version, ""},
        {{"-x", "--help"}, 2, "", name + ": error: unknown option -x\n" + help},
    };
    for (const auto& c : cases) {
      const tovira_test::run_result r = tovira_test::run_program(binary, c.args);
      EXPECT_EQ(r.status, c.status) << name << " " << c.args.front();
      EXPECT_EQ(r.out, c.out) << name << " " << c.args.front();
      EXPECT_EQ(r.err, c.err) << name << " " << c.args.front();
    }
  }
}

// Pins: --help and --version into a standard output closed at start said 0
// while their text went nowhere.
TEST(Manual, HelpAndVersionIntoAClosedStandardOutputFail) {
  for (const auto& [name, binary] : companions) {
    for (const char* flag : {"--help", "-h", "--version"}) {
      tovira_test::scratch_dir dir;
      const std::string err = (dir / "err").string();
      const std::string command = tovira_test::shell_quoted(binary) + " " + flag + " >&- 2>" +
                                  tovira_test::shell_quoted(err);
      EXPECT_EQ(tovira_test::shell_status(command), 1) << name << " " << flag;
      EXPECT_EQ(tovira_test::read_file(err), name + ": error: standard output is closed\n")
          << name << " " << flag;
    }
  }
}

}  // namespace
