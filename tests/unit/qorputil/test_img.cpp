// QOR_PICTURE and its IMG files.
#include <cstring>

#include "fixture.h"
#include "qorputil.h"

namespace {

// Checks QOR_PICTURE's load_img and save_img on files composed byte by byte in a temporary
// directory, which path() and the bare names given to the methods both reach. A load takes one of
// two routes: a header followed by image_size pixels, or a headerless 320 x 200 block, chosen by
// length and name. A refused size leaves the earlier picture alone, while a short pixel read has
// already replaced it. A successful call does not clear qor_error_code, so tests that compare the
// code set it to 0 first.
class ImgTest : public TempDirTest {};

TEST_F(ImgTest, HeaderFileLoadsAndSavesByteForByte) {
  Bytes file = qor_header(-3, 7, 4, 3, 0xBEEF, 12);
  append(file, ramp(12, 200));
  append(file, {9, 9});  // bytes after the pixels are ignored
  write_bytes(path("pic.img"), file);

  QOR_PICTURE pic;
  ASSERT_TRUE(pic.load_img("pic.img", nullptr));
  EXPECT_EQ(pic.x_offset, -3);
  EXPECT_EQ(pic.y_offset, 7);
  EXPECT_EQ(pic.width, 4);
  EXPECT_EQ(pic.height, 3);
  EXPECT_EQ(pic.null_bytes, 0xBEEF);
  EXPECT_EQ(pic.image_size, 12);
  EXPECT_EQ(pic.rle, FALSE);
  EXPECT_EQ(Bytes(pic.data, pic.data + 12), ramp(12, 200));

  ASSERT_TRUE(pic.save_img("out.img"));
  // Saving writes image_size pixels after the header and nothing more, so the two trailing bytes
  // are dropped from the expected file.
  file.resize(file.size() - 2);
  EXPECT_EQ(read_bytes(path("out.img")), file);

  pic.destroy();
  EXPECT_EQ(pic.data, nullptr);
  EXPECT_EQ(pic.width, 0);
  EXPECT_EQ(pic.null_bytes, 0xBEEF);
}

// The headerless forms need the exact length and an upper-case ".IMG" in the name.
TEST_F(ImgTest, HeaderlessFormsByLengthAndName) {
  struct Case {
    const char* name;
    size_t length;
    bool loads;
    bool fills_pal;
  } cases[] = {
      {"WALL.IMG", 64000, true, false},
      {"WALL.IMG", 64768, true, true},
      {"x.IMG.bak", 64000, true, false},  // anywhere in the name
      {"wall.img", 64000, true, false},   // in any case: the name a listing shows
      {"Wall.iMg", 64768, true, true},
      {"wall.pic", 64000, false, false},  // read with a header: sizes out of range
      {"WALL.IMG", 64001, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
    Bytes file(c.length, 0xFF);
    // These bytes are also what wall.pic and the 64001-byte file offer as a header: each word
    // after the first is at least 515 in either byte order, over the width limit of 340.
    for (size_t i = 0; i < 64000 && i < c.length; ++i) file[i] = static_cast<uint8_t>(i % 251);
    for (size_t i = 64000; i < c.length; ++i) file[i] = static_cast<uint8_t>(i % 63);
    write_bytes(path(c.name), file);
    unsigned char pal[768];
    // Palette bytes in the file are i % 63, at most 62, so 0x55 (85) left in pal proves that
    // nothing was copied there.
    std::memset(pal, 0x55, sizeof pal);
    QOR_PICTURE pic;
    qor_error_code = 0;
    // Starts TRUE so that a load which leaves the flag untouched is caught: it has to become FALSE
    // when no palette came, failed loads included.
    boolean pal_read = TRUE;
    EXPECT_EQ(pic.load_img(c.name, pal, &pal_read), c.loads ? TRUE : FALSE);
    EXPECT_EQ(pal_read, c.fills_pal ? TRUE : FALSE);
    if (c.loads) {
      EXPECT_EQ(pic.width, 320);
      EXPECT_EQ(pic.height, 200);
      EXPECT_EQ(pic.image_size, 64000);
      EXPECT_EQ(pic.x_offset, 0);
      EXPECT_EQ(pic.null_bytes, 0);
      EXPECT_EQ(Bytes(pic.data, pic.data + 64000), Bytes(file.begin(), file.begin() + 64000));
    } else {
      EXPECT_EQ(qor_error_code, QOR_ERR_SIZE);
    }
    if (c.fills_pal)
      EXPECT_EQ(Bytes(pal, pal + 768), Bytes(file.begin() + 64000, file.end()));
    else
      EXPECT_EQ(Bytes(pal, pal + 768), Bytes(768, 0x55));
  }
}

TEST_F(ImgTest, HeaderlessPictureSavesWithHeader) {
  Bytes raw = ramp(64000);
  write_bytes(path("RAW.IMG"), raw);
  QOR_PICTURE pic;
  ASSERT_TRUE(pic.load_img("RAW.IMG", nullptr));
  ASSERT_TRUE(pic.save_img("copy.img"));
  Bytes expect = qor_header(0, 0, 320, 200, 0, 64000);
  append(expect, raw);
  EXPECT_EQ(read_bytes(path("copy.img")), expect);
  QOR_PICTURE back;
  // The copy also has ".img" in its name, but its header makes it longer than 64000 bytes, so it
  // is read by that header.
  ASSERT_TRUE(back.load_img("copy.img", nullptr));
  EXPECT_EQ(Bytes(back.data, back.data + 64000), raw);
}

TEST_F(ImgTest, SizeLimits) {
  struct Case {
    unsigned w, h, size;
    bool ok;
  } cases[] = {
      {340, 220, 65000, true},
      {341, 1, 1, false},
      {1, 221, 1, false},
      {10, 10, 65001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.size));
    Bytes file = qor_header(0, 0, c.w, c.h, 0, c.size);
    // Refused cases carry just 10 pixel bytes. For the size of 65001 this shows the order of the
    // checks: QOR_ERR_SIZE comes before any pixels are read, which would end in QOR_ERR_SHORT.
    append(file, Bytes(c.ok ? c.size : 10, 1));
    write_bytes(path("lim.img"), file);
    QOR_PICTURE pic;
    pic.load_img("lim.img", nullptr);  // an earlier picture, to see it kept on failure
    Bytes small = qor_header(5, 5, 2, 2, 0, 4);
    append(small, {1, 2, 3, 4});
    write_bytes(path("small.img"), small);
    // This 2 x 2 picture is the one that has to survive a refused load: its width 2, x_offset 5
    // and last pixel 4 are checked below.
    ASSERT_TRUE(pic.load_img("small.img", nullptr));
    qor_error_code = 0;
    EXPECT_EQ(pic.load_img("lim.img", nullptr), c.ok ? TRUE : FALSE);
    if (c.ok) {
      EXPECT_EQ(pic.width, c.w);
      // width * height (74800) exceeds image_size: the block still holds every pixel shown.
      EXPECT_EQ(pic.data[c.w * c.h - 1], 0);
      EXPECT_EQ(pic.data[c.size - 1], 1);
    } else {
      EXPECT_EQ(qor_error_code, QOR_ERR_SIZE);
      EXPECT_EQ(pic.width, 2);
      EXPECT_EQ(pic.x_offset, 5);
      EXPECT_EQ(pic.data[3], 4);
    }
  }
}

TEST_F(ImgTest, DamagedFiles) {
  struct Case {
    const char* what;
    Bytes file;
    int code;  // 0: loads
  } cases[] = {
      {"ends inside the header", {1, 0, 2, 0, 3}, QOR_ERR_SIZE},
      {"empty", {}, QOR_ERR_SIZE},
      {"short pixels",
       [] {
         Bytes b = qor_header(0, 0, 4, 4, 0, 16);
         append(b, ramp(5, 1));
         return b;
       }(),
       QOR_ERR_SHORT},
      {"no pixels", qor_header(1, 1, 0, 0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("bad.img"), c.file);
    QOR_PICTURE pic;
    qor_error_code = 0;
    EXPECT_EQ(pic.load_img("bad.img", nullptr), c.code == 0 ? TRUE : FALSE);
    EXPECT_EQ(qor_error_code, c.code);
  }
  // After a short read the picture has the new size and a block zero-filled beyond what came.
  QOR_PICTURE pic;
  // Index 2 is the "short pixels" row, so a row added above it in the table has to move this index
  // too.
  write_bytes(path("short.img"), cases[2].file);
  EXPECT_FALSE(pic.load_img("short.img", nullptr));
  EXPECT_EQ(pic.width, 4);
  EXPECT_EQ(Bytes(pic.data, pic.data + 16),
            Bytes({1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ImgTest, MissingFileAndErrorCodeKept) {
  QOR_PICTURE pic;
  qor_error_code = 0;
  EXPECT_FALSE(pic.load_img("none.img", nullptr));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
  write_bytes(path("ok.img"), qor_header(0, 0, 0, 0, 0, 0));
  EXPECT_TRUE(pic.load_img("ok.img", nullptr));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);  // success leaves the last failure's code
  EXPECT_FALSE(pic.save_img("nodir/x.img"));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
}

TEST_F(ImgTest, SaveReplacesOnlyWithCompleteFile) {
  const Bytes old_file = {1, 2, 3};
  write_bytes(path("keep.img"), old_file);
  // A mode that new files do not usually get, so the check at the end can tell that the
  // replacement took it over from the old file.
  ASSERT_EQ(chmod(path("keep.img").c_str(), 0640), 0);

  QOR_PICTURE broken;  // claims pixels it does not have
  broken.width = broken.height = 2;
  broken.image_size = 4;
  qor_error_code = 0;
  EXPECT_FALSE(broken.save_img("keep.img"));
  EXPECT_EQ(qor_error_code, QOR_ERR_SHORT);
  EXPECT_EQ(read_bytes(path("keep.img")), old_file);
  // A count of one means that the failed save left no partial or temporary file beside keep.img.
  EXPECT_EQ(listing().size(), 1u);

  QOR_PICTURE pic;
  pic.width = pic.height = 1;
  pic.image_size = 1;
  pic.data = reinterpret_cast<unsigned char*>(far_malloc(2));
  pic.data[0] = 42;
  ASSERT_TRUE(pic.save_img("keep.img"));
  Bytes expect = qor_header(0, 0, 1, 1, 0, 1);
  expect.push_back(42);
  EXPECT_EQ(read_bytes(path("keep.img")), expect);
  struct stat st;
  ASSERT_EQ(stat(path("keep.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(listing().size(), 1u);
}

}  // namespace
