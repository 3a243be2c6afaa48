// The texture archive reader: directory, picture headers, groups and interleaved rows.
#include <cstring>

#include "fixture.h"
#include "qorputil.h"

namespace {

// Builds texture archives in memory with Archive, writes them to the temporary directory and
// checks what TEXTURE_TYPE and QORPIC_ARRAY read back. The reader goes from the count and text to
// the records, from a record's offset to a 28-byte picture header, and from there to the pixel
// rows. Pictures whose headers lie a small multiple of 28 bytes apart form a group, and their rows
// follow the group's last header, interleaved back and forth. The size word in a picture header
// counts the header too: 28 plus the pixels.
Bytes pixels(const QOR_PICTURE* p, size_t n) { return Bytes(p->data, p->data + n); }

class TextureTest : public TempDirTest {};

TEST(Istexture, Names) {
  struct Case {
    const char* name;
    bool yes;
  } cases[] = {
      {"TEXTURE.001", true},    {"texture.123", true},  {"TeXtUrE_999", true},
      {"TEXTURE.01", false},    {"TEXTURE.ABC", false}, {"TEXTURE.0011", false},
      {"d/TEXTURE.001", false}, {"TEXTUR1.001", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(istexture(c.name), c.yes ? TRUE : FALSE) << c.name;
}

// Three headers 28 bytes apart share rows that follow the last one: 0, 1, 2, 2, 1, 0.
TEST_F(TextureTest, GroupRowsAreInterleaved) {
  Archive a(3, 3);
  const unsigned long at[3] = {1000, 1028, 1056};
  for (unsigned i = 0; i < 3; ++i) {
    a.record(i, at[i]);
    a.picture(at[i], 16, 2, 60);
  }
  for (int row = 0; row < 6; ++row) a.at(1084 + 16 * row, Bytes(16, static_cast<uint8_t>(row + 1)));
  write_bytes(path("TEXTURE.000"), a.b);

  TEXTURE_TYPE t;
  ASSERT_TRUE(t.load_texture("TEXTURE.000"));
  EXPECT_EQ(t.num_images, 3);
  EXPECT_EQ(std::string(t.text), "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(t.header[1]->offset, 1028u);
  EXPECT_EQ(t.header[1]->type2, 0x2222);
  // The direction turns with each row: row 0 goes through pictures 0, 1, 2 and row 1 through 2, 1,
  // 0, so picture 0 gets the values 1 and 6 and picture 2 gets 3 and 4.
  const uint8_t rows[3][2] = {{1, 6}, {2, 5}, {3, 4}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Bytes expect(16, rows[i][0]);
    append(expect, Bytes(16, rows[i][1]));
    EXPECT_EQ(pixels(t.pics[i], 32), expect);
    // TEXTURE_TYPE keeps the size word as stored, 28 + 16 * 2 = 60; once pictures are in a
    // QORPIC_ARRAY, image_size is the pixel count alone.
    EXPECT_EQ(t.pics[i]->image_size, 60);
    EXPECT_EQ(t.pics[i]->x_offset, -1);
    EXPECT_EQ(t.pics[i]->null_bytes, 0x4444);
    EXPECT_EQ(t.pics[i]->extra_header[0], 0x55);
  }
}

// Where two pictures' rows are read from tells whether they form a group.
TEST_F(TextureTest, GroupingByHeaderDistance) {
  struct Case {
    const char* what;
    long delta;         // second header relative to the first (at 1000)
    size_t first_rows;  // where each picture's 4-byte row is read
    size_t second_rows;
  } cases[] = {
      {"308 apart: two groups", 308, 1028, 1336}, {"30 apart: two groups", 30, 1028, 1058},
      {"56 after: one group", 56, 1084, 1088},    {"56 before: joins the first", -56, 1028, 1032},
      {"same place: joins", 0, 1028, 1032},
  };
  // A multiple of 28 is not enough to join: 308 is 11 * 28 and still starts a second group, while
  // 30 is no multiple at all. For -56 the headers lie at 944 and 1000, so the rows start at 1000 +
  // 28 = 1028.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Archive a(2, 2);
    const unsigned long second = static_cast<unsigned long>(1000 + c.delta);
    a.fill(100, 1500);
    a.record(0, 1000);
    a.record(1, second);
    a.picture(1000, 4, 1, 32);
    if (second != 1000) a.picture(second, 4, 1, 32);
    write_bytes(path("TEXTURE.001"), a.b);
    TEXTURE_TYPE t;
    // The file on disk is TEXTURE.001, so this load depends on the name being found whatever its
    // case.
    ASSERT_TRUE(t.load_texture("texture.001"));
    EXPECT_EQ(pixels(t.pics[0], 4), a.slice(c.first_rows, 4));
    EXPECT_EQ(pixels(t.pics[1], 4), a.slice(c.second_rows, 4));
  }
}

TEST_F(TextureTest, AtMostOneHundredPicturesAndFiftyGroups) {
  Archive a(120, 120);
  for (unsigned i = 0; i < 120; ++i) {
    const unsigned long at = 3000 + 400ul * i;  // too far apart to group
    // Following one of these offsets would end in QOR_ERR_SHORT, as a header past the end does, so
    // a successful load shows that reading stops at 100.
    a.record(i, i < 100 ? at : 999999);         // records past 100 point nowhere
    if (i < 100) {
      a.picture(at, 1, 1, 29);
      a.at(at + 28, {static_cast<uint8_t>(i + 1)});
    }
  }
  write_bytes(path("TEXTURE.002"), a.b);
  TEXTURE_TYPE t;
  ASSERT_TRUE(t.load_texture("TEXTURE.002"));
  // num_images keeps the archive's own count, not the number of pictures loaded: code that walks
  // pics has to stop at 100 as well.
  EXPECT_EQ(t.num_images, 120);
  EXPECT_NE(t.pics[99], nullptr);
  EXPECT_EQ(t.pics[49]->data[0], 50);
  EXPECT_EQ(t.pics[50]->data[0], 0);  // no group left for it: its pixels stay zero
}

TEST_F(TextureTest, EleventhMemberOfAGroupGetsNoRows) {
  Archive a(11, 11);
  for (unsigned i = 0; i < 11; ++i) {
    a.record(i, 1000 + 28 * i);
    a.picture(1000 + 28 * i, 1, 1, 29);
  }
  // The group's rows follow its tenth member's header, where the eleventh's header lies.
  Bytes rows = a.slice(1280, 10);
  write_bytes(path("TEXTURE.003"), a.b);
  TEXTURE_TYPE t;
  ASSERT_TRUE(t.load_texture("TEXTURE.003"));
  // The tenth header is at 1000 + 28 * 9 = 1252, so rows start at 1280 and these ten pixels are
  // the first ten bytes of the eleventh header.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.pics[i]->data[0], rows[i]) << i;
  EXPECT_EQ(t.pics[10]->data[0], 0);
}

TEST_F(TextureTest, DamagedArchives) {
  // The last argument is the number of pixel bytes really present, which may be less than size
  // promises: 28 + 16 with 12 bytes leaves the rows 4 short.
  auto one = [](unsigned w, unsigned h, unsigned size, size_t data) {
    Archive a(1, 1);
    a.record(0, 100);
    a.picture(100, w, h, size);
    a.at(128, Bytes(data, 9));
    return a.b;
  };
  struct Case {
    const char* what;
    Bytes file;
    int code;
  } cases[] = {
      {"no records", Archive(0, 0).b, QOR_ERR_NUM_IMAGES},
      {"text cut short", {1, 0, 'a', 'b'}, QOR_ERR_SHORT},
      {"record cut short", Archive(1, 0).b, QOR_ERR_SHORT},
      {"header past the end",
       [] {
         Archive a(1, 1);
         a.record(0, 5000);
         return a.b;
       }(),
       QOR_ERR_SHORT},
      {"size word below 28", one(1, 1, 27, 4), QOR_ERR_SIZE},
      {"size word over 65000", one(1, 1, 65001, 4), QOR_ERR_SIZE},
      // 300 x 220 = 66000, whose low 16 bits are 464.
      {"product over 65000", one(300, 220, 28 + 464, 464), QOR_ERR_SIZE},
      {"rows cut short", one(8, 2, 28 + 16, 12), QOR_ERR_SHORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("TEXTURE.004"), c.file);
    TEXTURE_TYPE t;
    qor_error_code = 0;
    EXPECT_FALSE(t.load_texture("TEXTURE.004"));
    EXPECT_EQ(qor_error_code, c.code);
  }
  TEXTURE_TYPE t;
  qor_error_code = 0;
  EXPECT_FALSE(t.load_texture("TEXTURE.404"));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
}

// The editor shows width * height pixels of every picture, also of one whose record is smaller.
TEST_F(TextureTest, BlockHoldsEveryPixelShown) {
  Archive a(1, 1);
  a.record(0, 100);
  a.picture(100, 8, 8, 28 + 16);
  // The file ends after these 16 pixels and the load still succeeds: the size word, not 8 * 8 =
  // 64, says how many are read.
  a.at(128, ramp(16, 1));
  write_bytes(path("TEXTURE.005"), a.b);
  TEXTURE_TYPE t;
  ASSERT_TRUE(t.load_texture("TEXTURE.005"));
  Bytes expect = ramp(16, 1);
  expect.resize(64, 0);
  EXPECT_EQ(pixels(t.pics[0], 64), expect);
}

TEST_F(TextureTest, ArchiveReplacesThePictureSet) {
  Archive a(2, 2);
  a.record(0, 200);
  a.record(1, 228);
  a.picture(200, 2, 2, 32);
  a.picture(228, 2, 2, 32);
  a.at(256, {1, 2, 5, 6, 7, 8, 3, 4});  // rows 0:0, 1:0, 1:1, 0:1
  write_bytes(path("TEXTURE.006"), a.b);
  write_bytes(path("TEXTURE.007"), Archive(0, 0).b);

  QORPIC_ARRAY set;
  Bytes img = qor_header(0, 0, 1, 1, 0, 1);
  img.push_back(9);
  write_bytes(path("x.img"), img);
  ASSERT_TRUE(set.load_pic("x.img", nullptr, 0));
  qor_error_code = 0;
  EXPECT_FALSE(set.load_pic("TEXTURE.007", nullptr, 0));
  EXPECT_EQ(qor_error_code, QOR_ERR_NUM_IMAGES);
  ASSERT_EQ(set.num_pics, 1);  // a failed archive leaves the set as it was
  EXPECT_EQ(set.pics[0]->data[0], 9);

  ASSERT_TRUE(set.load_pic("texture.006", nullptr, 3));
  ASSERT_EQ(set.num_pics, 2);
  EXPECT_EQ(set.pics[1]->image_size, 4);
  EXPECT_EQ(set.pics[1]->y_offset, 2);
  EXPECT_EQ(set.pics[1]->null_bytes, 0x4444);
  EXPECT_EQ(set.pics[1]->rle, FALSE);
  EXPECT_EQ(pixels(set.pics[0], 4), Bytes({1, 2, 3, 4}));
  EXPECT_EQ(pixels(set.pics[1], 4), Bytes({5, 6, 7, 8}));

  // Grouping ends with the load: the CIF holds each picture as a header followed by its own rows,
  // and the size word is 4, no longer 32.
  ASSERT_TRUE(set.save_cif("t.cif"));
  Bytes expect = qor_header(-1, 2, 2, 2, 0x4444, 4);
  append(expect, {1, 2, 3, 4});
  append(expect, qor_header(-1, 2, 2, 2, 0x4444, 4));
  append(expect, {5, 6, 7, 8});
  EXPECT_EQ(read_bytes(path("t.cif")), expect);
}

}  // namespace
