// The table of keys: a typed key's name is its binding and no two rows bind one key; and the key
// lists of README.md, the help text and qorpicg(1) give the table's rows in its order with its
// help lines (line breaks and runs of blanks aside). A text that differs is shown the lines it
// should hold.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "keys.h"

namespace {

struct Entry {
  std::string name, help;
  bool operator==(const Entry& o) const { return name == o.name && help == o.help; }
};

std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<Entry> table() {
  std::vector<Entry> rows;
  for (size_t i = 0; i < key_row_count; ++i) rows.push_back({key_rows[i].name, key_rows[i].help});
  return rows;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// README.md: the Markdown table after the marker line, "| name | help |" a row below its head.
constexpr const char* kReadmeMark = "<!-- The key list:";
std::vector<Entry> readme_list(const std::vector<std::string>& lines) {
  std::vector<Entry> out;
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind(kReadmeMark, 0) != 0) ++i;
  while (i < lines.size() && lines[i] != "| Key | Action |") ++i;
  for (i += 2; i < lines.size() && lines[i].rfind("| ", 0) == 0; ++i) {
    const std::string& l = lines[i];
    const size_t bar = l.find(" | ", 2);
    if (bar == std::string::npos || l.size() < bar + 5) break;
    out.push_back({squeeze(l.substr(2, bar - 2)), squeeze(l.substr(bar + 3, l.size() - bar - 5))});
  }
  return out;
}
std::string readme_lines() {
  std::string s = "| Key | Action |\n|---|---|\n";
  for (const Entry& e : table()) s += "| " + e.name + " | " + e.help + " |\n";
  return s;
}

// The help text: the first block after the heading "KEYS", up to a blank line; an entry begins at
// the line's start, its name ends at two blanks, and indented lines go on with its help.
constexpr size_t kHelpIndent = 14, kHelpWidth = 64;
std::vector<Entry> help_list(const std::vector<std::string>& lines) {
  std::vector<Entry> out;
  size_t i = 0;
  while (i + 1 < lines.size() && !(lines[i] == "KEYS" && lines[i + 1].rfind("---", 0) == 0)) ++i;
  for (i += 3; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& l = lines[i];
    if (l[0] != ' ') {
      const size_t gap = l.find("  ");
      out.push_back({l.substr(0, gap), gap == std::string::npos ? "" : l.substr(gap)});
    } else if (!out.empty()) {
      out.back().help += " " + l;
    }
  }
  for (Entry& e : out) e.help = squeeze(e.help);
  return out;
}
std::string help_lines() {
  std::string s;
  for (const Entry& e : table()) {
    std::string line = e.name + std::string(kHelpIndent - e.name.size(), ' ');
    std::istringstream words(e.help);
    bool first = true;
    for (std::string w; words >> w; first = false) {
      if (!first && line.size() + 1 + w.size() > kHelpWidth) {
        s += line + "\n";
        line = std::string(kHelpIndent, ' ') + w;
      } else {
        line += (first ? "" : " ") + w;
      }
    }
    s += line + "\n";
  }
  return s;
}

// qorpicg(1): the section ".SH KEYS", ".TP", ".B name" and the help's lines a row; "\-" is a
// minus sign.
std::string unescape(std::string s) {
  for (size_t at; (at = s.find("\\-")) != std::string::npos;) s.replace(at, 2, "-");
  return s;
}
std::vector<Entry> man_list(const std::vector<std::string>& lines) {
  std::vector<Entry> out;
  size_t i = 0;
  while (i < lines.size() && lines[i] != ".SH KEYS") ++i;
  for (++i; i < lines.size() && lines[i].rfind(".SH", 0) != 0; ++i) {
    const std::string& l = lines[i];
    if (l.rfind(".B ", 0) == 0 && i > 0 && lines[i - 1] == ".TP")
      out.push_back({l.substr(3), ""});
    else if (l[0] != '.' && !out.empty())
      out.back().help += " " + unescape(l);
  }
  for (Entry& e : out) e.help = squeeze(e.help);
  return out;
}
std::string man_lines() {
  std::string s = ".SH KEYS\n";
  for (const Entry& e : table()) {
    std::string help = e.help;
    for (size_t at = 0; (at = help.find('-', at)) != std::string::npos; at += 2)
      if (at + 1 < help.size() && help[at + 1] >= '0' && help[at + 1] <= '9') help.insert(at, "\\");
    s += ".TP\n.B " + e.name + "\n" + help + "\n";
  }
  return s;
}

std::string text_of(const std::vector<Entry>& list) {
  std::string s;
  for (const Entry& e : list) s += e.name + ": " + e.help + "\n";
  return s;
}

TEST(Keys, EachTextListsTheTableInItsOrder) {
  const std::string root = QORPICG_SOURCE_DIR;
  struct Text {
    const char* path;
    std::vector<Entry> (*list)(const std::vector<std::string>&);
    std::string (*lines)();
  };
  for (const Text& t : {Text{"/README.md", readme_list, readme_lines},
                        Text{"/tools/mkdata/qorpicg.txt", help_list, help_lines},
                        Text{"/dist/man/qorpicg.1", man_list, man_lines}}) {
    const std::vector<Entry> listed = t.list(lines_of(root + t.path));
    EXPECT_EQ(text_of(listed), text_of(table())) << t.path << " should list the keys as:\n"
                                                 << t.lines();
  }
}

TEST(Keys, ATypedKeysNameIsItsBinding) {
  struct Case {
    const char* name;
    bool binds;
    int index, mods;
  };
  for (const Case& c :
       {Case{"L", true, 0x26, 0}, Case{"Shift+R", true, 0x13, KEY_SHIFT},
        Case{"Ctrl+Shift+Z", true, 0x2C, KEY_CTRL | KEY_SHIFT},
        Case{"Shift+Ctrl+V", true, 0x2F, KEY_CTRL | KEY_SHIFT}, Case{"Alt+1", true, 0x02, KEY_ALT},
        Case{"Ctrl+0", true, 0x0B, KEY_CTRL}, Case{"Q", true, 0x10, 0}, Case{"M", true, 0x32, 0},
        Case{"Tab", true, 0x0F, 0}, Case{"Shift+Tab", true, 0x0F, KEY_SHIFT},
        Case{"Tabs", false, 0, 0}, Case{"[", true, 0x1A, 0}, Case{"]", true, 0x1B, 0},
        Case{"Ctrl+S", true, 0x1F, KEY_CTRL}, Case{"Down arrow", false, 0, 0},
        Case{"Ctrl+", false, 0, 0}, Case{"Ctrl+-", false, 0, 0}, Case{"Ctrl+Ctrl+Z", false, 0, 0},
        Case{"l", false, 0, 0}}) {
    int index = -1, mods = -1;
    EXPECT_EQ(key_binding(c.name, &index, &mods) == TRUE, c.binds) << c.name;
    if (c.binds) {
      EXPECT_EQ(index, c.index) << c.name;
      EXPECT_EQ(mods, c.mods) << c.name;
    }
  }
}

// + and - are the main keys' and the keypad's; + also the = key without Shift; "arrows" are the
// four arrow keys (the grey ones read as the keypad's) with Shift and without.
TEST(Keys, PlusAndMinusAreAlsoTheKeypads) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bindings;
  };
  for (const Case& c :
       {Case{"+", {{0x0D, KEY_SHIFT}, {0x0D, 0}, {0x4E, 0}}}, Case{"-", {{0x0C, 0}, {0x4A, 0}}},
        Case{"B", {{0x30, 0}}},
        Case{"Alt+arrows",
             {{0x48, KEY_ALT},
              {0x50, KEY_ALT},
              {0x4B, KEY_ALT},
              {0x4D, KEY_ALT},
              {0x48, KEY_ALT | KEY_SHIFT},
              {0x50, KEY_ALT | KEY_SHIFT},
              {0x4B, KEY_ALT | KEY_SHIFT},
              {0x4D, KEY_ALT | KEY_SHIFT}}},
        Case{"Shift+arrows",
             {{0x48, KEY_SHIFT}, {0x50, KEY_SHIFT}, {0x4B, KEY_SHIFT}, {0x4D, KEY_SHIFT}}}}) {
    KEY_BINDING b[8];
    const int n = key_bindings(c.name, b, 8);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < n; ++i) got.emplace_back(b[i].index, b[i].mods);
    EXPECT_EQ(got, c.bindings) << c.name;
  }
}

TEST(Keys, EveryRowRunsOrIsTheMachinesAndNoKeyIsBoundTwice) {
  std::set<std::pair<int, int>> bound;
  std::set<std::string> names;
  for (size_t i = 0; i < key_row_count; ++i) {
    const KEY_ROW& k = key_rows[i];
    EXPECT_TRUE(names.insert(k.name).second) << k.name << " is listed twice";
    EXPECT_FALSE(squeeze(k.help).empty()) << k.name;
    if (k.down != nullptr) {
      EXPECT_NE(k.run, nullptr) << k.name;
      continue;
    }
    if (k.run == nullptr) continue;  // F11, Alt+Enter: host.cpp takes them
    KEY_BINDING b[8];
    const int n = key_bindings(k.name, b, 8);
    ASSERT_GT(n, 0) << k.name << " names no key";
    for (int j = 0; j < n; ++j)
      EXPECT_TRUE(bound.insert({b[j].index, b[j].mods}).second) << k.name << " is bound twice";
  }
}

}  // namespace
