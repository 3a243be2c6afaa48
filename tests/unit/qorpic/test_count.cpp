// The picture count of a game file from its headers: for every case it must say what the
// loader takes from the file (0 for a file the loader refuses).
#include <sys/stat.h>

#include "fixture.h"
#include "qorpic_count.h"
#include "qorputil.h"

namespace {

Bytes plain_entry(unsigned w, unsigned h) {
  Bytes b = qor_header(0, 0, w, h, 0, w * h);
  append(b, ramp(w * h));
  return b;
}

Bytes entries(int n, unsigned w = 2, unsigned h = 3) {
  Bytes b;
  for (int k = 0; k < n; ++k) append(b, plain_entry(w, h));
  return b;
}

Bytes with(Bytes b, const Bytes& more) {
  append(b, more);
  return b;
}

Bytes cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

// An archive of n pictures of 2 x 2, each header right after the rows of the one before (32
// bytes apart, so every picture is a group of its own); size_word is each one's image_size.
Bytes archive(unsigned count, int n, unsigned size_word = 28 + 4) {
  Bytes b;
  put16(b, count);
  b.resize(26, 't');
  const unsigned first = 26 + 20 * static_cast<unsigned>(n);
  for (int i = 0; i < n; ++i) {
    put16(b, 1);
    put32(b, first + 32 * static_cast<unsigned>(i));
    put16(b, 2);
    b.resize(b.size() + 12, 0);
  }
  for (int i = 0; i < n; ++i) {
    append(b, qor_header(0, 0, 2, 2, 0, size_word));
    b.resize(b.size() + 16, 0);
    append(b, ramp(4));
  }
  return b;
}

// Patches the 32-bit offset of record i.
Bytes moved(Bytes b, int i, unsigned long offset) {
  Bytes o;
  put32(o, offset);
  std::copy(o.begin(), o.end(), b.begin() + 26 + 20 * i + 2);
  return b;
}

class CountTest : public TempDirTest {};

TEST_F(CountTest, AgreesWithTheLoader) {
  const Bytes compressed = with(qor_header(0, 0, 4, 4, 0, 5), Bytes(64 + 3, 170));
  struct Case {
    const char* name;
    Bytes bytes;
    int pictures;
  } cases[] = {
      {"a.img", plain_entry(3, 2), 1},
      {"empty.img", qor_header(0, 0, 0, 0, 0, 0), 1},
      {"short.img", cut(plain_entry(3, 2), 1), 0},
      {"wide.img", plain_entry(341, 1), 0},
      {"tiny.img", Bytes(11, 0), 0},
      {"RAW.IMG", Bytes(64000, 7), 1},
      {"PAL.IMG", Bytes(64768, 7), 1},
      {"raw.img", Bytes(64000, 7), 1},  // in any case
      // Under a name without ".img" the same bytes are a header asking for more than there is.
      {"rawimg", Bytes(64000, 7), 0},
      {"three.cif", entries(3), 3},
      {"junk.cif", with(entries(2), Bytes(10, 0)), 2},
      {"cuthead.cif", with(entries(2), Bytes(11, 0)), 0},
      {"cutpix.cif", cut(entries(3), 1), 0},
      {"big.cif", with(entries(1), qor_header(0, 0, 300, 220, 0, 300 * 220)), 0},
      {"rle.cif", with(with(entries(1), compressed), entries(2)), 2},
      {"full.cif", entries(101, 1, 1), MAX_QOR_PICS},
      {"none.cif", Bytes(), 0},
      {"TEXTURE.001", archive(3, 3), 3},
      {"TEXTURE.002", archive(0, 1), 0},
      {"TEXTURE.003", cut(archive(3, 3), 3 * 32 + 40), 0},
      // A picture header cut short at the end of the file.
      {"TEXTURE.004",
       moved(with(archive(2, 2), with(qor_header(0, 0, 2, 2, 0, 32), Bytes(10, 0))), 1,
             26 + 40 + 64),
       0},
      {"TEXTURE.005", archive(2, 2, 27), 0},
      {"TEXTURE.006", archive(120, MAX_QOR_PICS), MAX_QOR_PICS},
      {"readme.txt", entries(1), 0},
  };
  for (const Case& c : cases) {
    write_bytes(path(c.name), c.bytes);
    QORPIC_ARRAY set;
    unsigned char pal[768];
    const int loaded = set.load_pic(c.name, pal, 0) ? set.num_pics : 0;
    EXPECT_EQ(loaded, c.pictures) << c.name << " (the loader)";
    EXPECT_EQ(qorpic::count_pictures(c.name), c.pictures) << c.name;
  }
  EXPECT_EQ(qorpic::count_pictures("missing.img"), 0);
}

// Files in folders, found as the loader finds names, and a texture archive known by its base.
TEST_F(CountTest, FilesInFolders) {
  ASSERT_EQ(mkdir(path("Sub").c_str(), 0777), 0);
  write_bytes(path("Sub/texture.007"), archive(2, 2));
  write_bytes(path("Sub/b.CIF"), entries(4));
  EXPECT_EQ(qorpic::count_pictures(path("Sub/texture.007")), 2);
  EXPECT_EQ(qorpic::count_pictures("sub/B.cif"), 4);
  EXPECT_EQ(qorpic::count_pictures("Sub"), 0);
  // The headerless form goes by the file's own name, not by its folder's.
  ASSERT_EQ(mkdir(path("Old.IMG").c_str(), 0777), 0);
  write_bytes(path("Old.IMG/rawimg"), Bytes(64000, 7));
  EXPECT_EQ(qorpic::count_pictures("Old.IMG/rawimg"), 0);
}

}  // namespace
