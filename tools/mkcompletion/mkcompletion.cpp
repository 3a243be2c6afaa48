// Writes the converter's bash completion: the template with its file-name patterns made from the
// table of file kinds, so that a new kind reaches the completion without an edit of it.
//
// usage: qorpicg_mkcompletion TEMPLATE OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "file_kinds.h"

namespace {

// The kinds of plain argument the completion names, each by what the converter takes there.
struct ROLE {
  const char* name;
  bool (*takes)(const FILE_KIND_ROW& row);
};

bool io(const FILE_KIND_ROW& row, FILE_IO a, FILE_IO b = FILE_IO::NONE, FILE_IO c = FILE_IO::NONE) {
  return row.io != FILE_IO::NONE && (row.io == a || row.io == b || row.io == c);
}

const ROLE ROLES[] = {
    {"picture", [](const FILE_KIND_ROW& r) { return io(r, FILE_IO::PICTURES); }},
    {"picture-out", [](const FILE_KIND_ROW& r) { return io(r, FILE_IO::PICTURES) && r.saves; }},
    {"image", [](const FILE_KIND_ROW& r) { return io(r, FILE_IO::IMAGE, FILE_IO::MANIFEST); }},
    {"manifest", [](const FILE_KIND_ROW& r) { return io(r, FILE_IO::MANIFEST); }},
    {"sheet", [](const FILE_KIND_ROW& r) { return r.kind == FILE_KIND::PNG; }},
    {"comparable",
     [](const FILE_KIND_ROW& r) {
       return io(r, FILE_IO::PICTURES, FILE_IO::IMAGE, FILE_IO::MANIFEST);
     }},
    {"verifiable",
     [](const FILE_KIND_ROW& r) {
       return io(r, FILE_IO::PICTURES, FILE_IO::GAME_PALETTE, FILE_IO::MANIFEST);
     }},
    {"game-palette", [](const FILE_KIND_ROW& r) { return io(r, FILE_IO::GAME_PALETTE); }},
    {"palette",
     [](const FILE_KIND_ROW& r) { return io(r, FILE_IO::GAME_PALETTE, FILE_IO::PALETTE); }},
};

std::string alternatives(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : "|") + w;
  return words.size() > 1 ? "(" + s + ")" : s;
}

// An extended regular expression for bash's =~ under nocasematch, by the rows' name rules.
std::string pattern(const ROLE& role) {
  std::vector<std::string> tails, extensions, parts;
  bool texture = false;
  for (size_t i = 0; i < FILE_KIND_COUNT; ++i) {
    const FILE_KIND_ROW& row = FILE_KINDS[i];
    if (!role.takes(row)) continue;
    switch (row.rule) {
      case NAME_RULE::TAIL: tails.push_back(row.ending); break;
      case NAME_RULE::EXTENSION: extensions.push_back(row.ending); break;
      case NAME_RULE::TEXTURE: texture = true; break;
    }
  }
  if (!tails.empty()) parts.push_back(alternatives(tails) + "$");
  if (!extensions.empty()) parts.push_back("\\." + alternatives(extensions) + "$");
  // The base name only: a word may have a folder in front.
  if (texture) parts.push_back("(^|/)texture[^/][0-9][0-9][0-9]$");
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "|") + p;
  return s;
}

std::string patterns_function() {
  std::ostringstream out;
  out << "# File names by kind, compared without case as the programs compare them (made from the\n"
         "# programs' table of file kinds).\n"
         "_qorpic_pattern() {\n"
         "    case $1 in\n";
  for (const ROLE& role : ROLES)
    out << "        " << role.name << ") echo '" << pattern(role) << "' ;;\n";
  out << "    esac\n"
         "}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qorpicg_mkcompletion TEMPLATE OUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "qorpicg_mkcompletion: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  std::string line;
  bool placed = false;
  while (std::getline(in, line)) {
    if (line == "@QORPIC_PATTERNS@") {
      text << patterns_function();
      placed = true;
    } else {
      text << line << "\n";
    }
  }
  if (!placed) {
    std::cerr << "qorpicg_mkcompletion: " << argv[1] << " has no @QORPIC_PATTERNS@ line\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << text.str();
  out.close();
  if (!out) {
    std::cerr << "qorpicg_mkcompletion: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
