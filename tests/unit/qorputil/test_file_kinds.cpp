// The table of file kinds: each kind's names (in either case, and the near misses) give that kind,
// its dialog mask takes its names, and dist's MIME types and menu entry agree with it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "dos.h"
#include "file_kinds.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(FileKinds, NamesGiveTheirKind) {
  struct Case {
    const char* name;
    FILE_KIND kind;
  } cases[] = {
      {"wall.img", FILE_KIND::IMG},
      {"WALL.IMG", FILE_KIND::IMG},
      {"Wall.Img", FILE_KIND::IMG},
      {"wallimg", FILE_KIND::IMG},  // no dot needed
      {"pics/wall.img", FILE_KIND::IMG},
      {"img", FILE_KIND::IMG},
      {"mg", FILE_KIND::UNKNOWN},
      {"x.img.json", FILE_KIND::MANIFEST},
      {"set.cif", FILE_KIND::CIF},
      {"SET.CIF", FILE_KIND::CIF},
      {"TEXTURE.000", FILE_KIND::TEXTURE},
      {"texture.123", FILE_KIND::TEXTURE},
      {"TeXtUrE_999", FILE_KIND::TEXTURE},
      {"texture.1000", FILE_KIND::UNKNOWN},
      {"texture.00a", FILE_KIND::UNKNOWN},
      {"texture.12", FILE_KIND::UNKNOWN},
      {"mytexture.000", FILE_KIND::UNKNOWN},
      {"d/TEXTURE.001", FILE_KIND::UNKNOWN},
      {"sky.pcx", FILE_KIND::PCX},
      {"SKY.PCX", FILE_KIND::PCX},
      {"skypcx", FILE_KIND::UNKNOWN},
      {"sea.png", FILE_KIND::PNG},
      {"Sea.PNG", FILE_KIND::PNG},
      {".png", FILE_KIND::PNG},
      {"png", FILE_KIND::UNKNOWN},
      {"a.png.txt", FILE_KIND::UNKNOWN},
      {"game.pal", FILE_KIND::GAME_PALETTE},
      {"GAME.COL", FILE_KIND::GAME_PALETTE},
      {"a.raw", FILE_KIND::RAW_PALETTE},
      {"a.ACT", FILE_KIND::RAW_PALETTE},
      {"a.gpl", FILE_KIND::GIMP_PALETTE},
      {"m.json", FILE_KIND::MANIFEST},
      {"M.JSON", FILE_KIND::MANIFEST},
      {"notes.txt", FILE_KIND::UNKNOWN},
      {"", FILE_KIND::UNKNOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(file_kind_of(c.name), c.kind) << c.name;
}

// The headerless IMG forms are confirmed by ".img" anywhere in the name, in any case.
TEST(FileKinds, HeaderlessImgNames) {
  struct Case {
    const char* name;
    bool yes;
  } cases[] = {
      {"FULL.IMG", true},  {"full.img", true}, {"Sky.Img", true},  {"pics.img/x", true},
      {"a.img.bak", true}, {"fullimg", false}, {"full.im", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(headerless_img_name(c.name), c.yes) << c.name;
}

// The file dialog lists a kind's files by its mask: every plain name of the kind in either case.
TEST(FileKinds, MasksTakeTheirNames) {
  for (size_t i = 0; i < FILE_KIND_COUNT; ++i) {
    const FILE_KIND_ROW& row = FILE_KINDS[i];
    const std::string name =
        row.rule == NAME_RULE::TEXTURE ? "texture.007" : std::string("sample.") + row.ending;
    for (const std::string& n : {name, upper(name)}) {
      EXPECT_EQ(file_kind_row(n.c_str()), &row) << n;
      EXPECT_TRUE(dos_match_mask(row.mask, n.c_str())) << row.mask << " " << n;
    }
  }
}

// The file commands' dialogs list the kinds of their code.
TEST(FileKinds, MasksOfACode) {
  struct Case {
    FILE_IO io;
    bool written;
    const char* masks;
  } cases[] = {
      {FILE_IO::PICTURES, false, "*.img;*.cif;texture.*"},
      {FILE_IO::PICTURES, true, "*.img;*.cif"},
      {FILE_IO::IMAGE, false, "*.pcx;*.png"},
      {FILE_IO::GAME_PALETTE, false, "*.pal;*.col"},
  };
  for (const Case& c : cases) EXPECT_STREQ(file_kind_masks(c.io, c.written).c_str(), c.masks);
  EXPECT_STREQ(file_kind_masks(FILE_IO::PICTURES, false, '|').c_str(), "*.img|*.cif|texture.*");
  EXPECT_STREQ(file_kind_masks(FILE_IO::PICTURES, true, ';', FILE_KIND::CIF).c_str(),
               "*.cif;*.img");
  EXPECT_STREQ(file_kind_masks(FILE_IO::PICTURES, true, ';', FILE_KIND::IMG).c_str(),
               "*.img;*.cif");
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A name that a MIME glob matches: '*' and each class stand for one character of theirs.
std::string sample_of(const std::string& glob) {
  return std::regex_replace(std::regex_replace(glob, std::regex("\\*"), "x"),
                            std::regex("\\[0-9\\]"), "0");
}

bool ours(const char* mime) { return mime != nullptr && std::strstr(mime, "x-qorpicg") != nullptr; }

// Every glob of the MIME XML names a file of the table's kind with that type (in either case, as
// the database matches), and every type of our own in the table is declared there.
TEST(FileKinds, MimeXmlAgrees) {
  std::string xml = read_text(QORPICG_DIST_DIR "/qorpicg-mime.xml");
  ASSERT_FALSE(xml.empty());
  xml = std::regex_replace(xml, std::regex("<!--[\\s\\S]*?-->"), "");
  const std::regex type_re("<mime-type type=\"([^\"]+)\"([\\s\\S]*?)</mime-type>");
  const std::regex glob_re("<glob pattern=\"([^\"]+)\"");
  std::set<std::string> declared;
  for (std::sregex_iterator t(xml.begin(), xml.end(), type_re), end; t != end; ++t) {
    const std::string type = (*t)[1], body = (*t)[2];
    declared.insert(type);
    int globs = 0;
    for (std::sregex_iterator g(body.begin(), body.end(), glob_re); g != end; ++g, ++globs) {
      const std::string name = sample_of((*g)[1]);
      for (const std::string& n : {name, upper(name)}) {
        const FILE_KIND_ROW* row = file_kind_row(n.c_str());
        ASSERT_NE(row, nullptr) << type << ": " << n;
        EXPECT_STREQ(row->mime, type.c_str()) << n;
      }
    }
    EXPECT_GT(globs, 0) << type;
  }
  for (size_t i = 0; i < FILE_KIND_COUNT; ++i)
    if (ours(FILE_KINDS[i].mime)) {
      EXPECT_EQ(declared.count(FILE_KINDS[i].mime), 1u) << FILE_KINDS[i].mime;
    }
}

// The menu entry offers the editor for exactly the types of the kinds it opens.
TEST(FileKinds, MenuEntryOpensTheEditorsKinds) {
  const std::string entry = read_text(QORPICG_DIST_DIR "/org.qorpicg.QorPicG.desktop.in");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nMimeType=([^\n]*)")));
  std::set<std::string> listed, opened;
  std::istringstream types(m[1].str());
  for (std::string t; std::getline(types, t, ';');)
    if (!t.empty()) listed.insert(t);
  for (size_t i = 0; i < FILE_KIND_COUNT; ++i) {
    const FILE_KIND_ROW& row = FILE_KINDS[i];
    const bool editor =
        row.io == FILE_IO::PICTURES || row.io == FILE_IO::IMAGE || row.io == FILE_IO::GAME_PALETTE;
    if (editor && row.mime != nullptr) opened.insert(row.mime);
  }
  EXPECT_EQ(listed, opened);
}

}  // namespace
