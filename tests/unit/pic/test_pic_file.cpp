// Tile picture files: reading, refusing, reloading and writing them.
#include <cstring>

#include "dos.h"
#include "pic_fixture.h"

namespace {

using PicFile = PicTest;

// The first header byte counts groups of four pixels, so 4 becomes a width of 16, while data[0]
// keeps the raw 4. The pixel values run from 1 to 160 without repeating, so a pixel taken from the
// wrong plane or row shows up.
TEST_F(PicFile, ReadsThePlanarBitmapWithItsHeader) {
  write("a.pic", planar(4, 10, [](int c, int r) { return 1 + c + 16 * r; }));
  PIC_TYPE p;
  ASSERT_EQ(p.load_pic("a.pic"), TRUE);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 10);
  ASSERT_NE(p.data, nullptr);
  EXPECT_EQ(p.data[0], 4);
  EXPECT_EQ(p.data[1], 10);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 16; ++c) ASSERT_EQ(planar_pixel(p.data, c, r), (1 + c + 16 * r) & 0xFF);
  EXPECT_EQ(p.data[2 + 160], 0) << "the spare byte";
  EXPECT_TRUE(log().empty()) << "a good file logs nothing";
}

// What a file's length and header do to the result; sizes at the 64 KiB block limit included.
TEST_F(PicFile, ShortAndOversizedFiles) {
  // A null log means that the log must stay empty. At the limit, 2 header bytes, 65532 pixels and
  // the spare byte make 65535 bytes, just inside 64 KiB. Missing pixels still give a loaded
  // picture; a cut header or too large a size does not.
  const struct {
    const char* what;
    Bytes bytes;
    boolean result;
    int width, height;
    const char* log;
  } cases[] = {
      {"empty", {}, FALSE, 0, 0, "shorter than its 2 header bytes"},
      {"one byte", {4}, FALSE, 0, 0, "shorter than its 2 header bytes"},
      {"header only", {1, 2}, TRUE, 4, 2, "Unexpected EOF: Expected 8 bytes, received 0"},
      {"pixels short",
       {2, 2, 7, 7, 7},
       TRUE,
       8,
       2,
       "Unexpected EOF: Expected 16 bytes, received 3"},
      {"zero width", {0, 9}, TRUE, 0, 9, nullptr},
      {"65532 pixels", Bytes(2 + 65532, 5), TRUE, 516, 127, nullptr},
      {"65280 pixels", Bytes(2 + 65280, 5), TRUE, 1020, 64, nullptr},
      {"66048 pixels", Bytes(2 + 66048, 5), FALSE, 0, 0, "516 x 128 pixels exceeds 65532"},
      {"255 x 255 columns", {255, 255, 1, 2, 3}, FALSE, 0, 0, "1020 x 255 pixels exceeds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = c.bytes;
    // The big cases are filled with 5 throughout, header included, so the file's length picks the
    // real header here: 129 * 4 = 516 wide by 127 high is 65532 pixels.
    if (b.size() == 2 + 65532) b[0] = 129, b[1] = 127;
    if (b.size() == 2 + 65280) b[0] = 255, b[1] = 64;
    if (b.size() == 2 + 66048) b[0] = 129, b[1] = 128;
    write("t.pic", b);
    std::remove("test.log");
    open_log_file("test.log");
    PIC_TYPE p;
    EXPECT_EQ(p.load_pic("t.pic"), c.result);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.data == nullptr, c.result == FALSE);
    if (c.result == TRUE) {
      const size_t size = size_t(c.width) * c.height;
      const size_t got = b.size() > 2 ? b.size() - 2 : 0;
      // Pixels the file lacks must read as 0: with 16 expected and 3 given, the first three are 7
      // and the other 13 are 0.
      for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(p.data[2 + i], i < got ? b[2 + i] : 0) << "pixel byte " << i;
    }
    if (c.log)
      EXPECT_TRUE(logged(c.log)) << c.log;
    else
      EXPECT_TRUE(log().empty());
  }
}

TEST_F(PicFile, MissingOrRefusedFileLeavesTheRecordAsItWas) {
  write("good.pic", planar(1, 2, [](int, int) { return 9; }));
  // The header asks for 800 x 200 = 160000 pixels, which is over the limit, so it is refused on
  // its header alone.
  write("huge.pic", {200, 200});
  PIC_TYPE p;
  ASSERT_EQ(p.load_pic("good.pic"), TRUE);
  p.x_offset = 3;
  // The address is kept to check that a failed load leaves the old block in place, so the new file
  // has to be judged before the old picture is given up.
  const uint8_t* data = p.data;
  for (const char* name : {"missing.pic", "huge.pic"}) {
    EXPECT_EQ(p.load_pic(name), FALSE) << name;
    EXPECT_EQ(p.data, data);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.x_offset, 3);
  }
  EXPECT_FALSE(logged("missing.pic")) << "a file that cannot be opened is not logged";
}

TEST_F(PicFile, ReloadResetsLinkAndOffsetsButKeepsTheShadow) {
  write("one.pic", planar(1, 4, [](int, int) { return 1; }));
  write("two.pic", planar(2, 2, [](int, int) { return 2; }));
  PIC_TYPE other, p;
  ASSERT_EQ(p.load_pic("one.pic"), TRUE);
  p.create_shadow();
  ASSERT_NE(p.shadow, nullptr);
  // The shadow must keep its address through the reload, so afterwards it is still the one made
  // from the 4 x 4 picture, not from the 8 x 2 one.
  const uint8_t* shadow = p.shadow;
  p.next = &other;
  p.x_offset = 5;
  p.y_offset = -5;
  p.animation_delay = 7;
  ASSERT_EQ(p.load_pic("two.pic"), TRUE);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.next, nullptr);
  EXPECT_EQ(p.x_offset, 0);
  EXPECT_EQ(p.y_offset, 0);
  EXPECT_EQ(p.animation_delay, 7);
  EXPECT_EQ(p.shadow, shadow);
}

TEST_F(PicFile, DeleteEmptiesAllButTheShadowOffsets) {
  write("a.pic", planar(1, 4, [](int, int) { return 1; }));
  PIC_TYPE p;
  ASSERT_EQ(p.load_pic("a.pic"), TRUE);
  p.create_shadow();
  p.x_offset = p.y_offset = p.animation_delay = p.animation_counter = 4;
  p.shadow_x_offset = 6;
  p.shadow_y_offset = -6;
  PIC_TYPE other;
  p.next = &other;
  const long before = farcoreleft();
  p.delete_pic();
  EXPECT_GT(farcoreleft(), before) << "the blocks are freed";
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.shadow, nullptr);
  EXPECT_EQ(p.next, nullptr);
  // All six were 4 before: the picture is 4 x 4 and the other four were set above. One field left
  // alone would make the sum 4.
  EXPECT_EQ(p.width + p.height + p.x_offset + p.y_offset + p.animation_delay + p.animation_counter,
            0);
  EXPECT_EQ(p.shadow_x_offset, 6);
  EXPECT_EQ(p.shadow_y_offset, -6);
}

TEST_F(PicFile, SaveWritesTheFileItWasReadFrom) {
  const Bytes file = planar(3, 5, [](int c, int r) { return 3 * r + c; });
  write("in.pic", file);
  PIC_TYPE p;
  ASSERT_EQ(p.load_pic("in.pic"), TRUE);
  write("out.pic", {1, 2, 3});
  ASSERT_EQ(p.save_pic("out.pic"), TRUE);
  EXPECT_EQ(read("out.pic"), file);

  // A record without pixels is refused, and the last check confirms that no file was created for
  // it.
  PIC_TYPE empty;
  EXPECT_EQ(empty.save_pic("none.pic"), FALSE);
  EXPECT_EQ(p.save_pic("no/such/dir/x.pic"), FALSE);
  EXPECT_FALSE(std::ifstream("none.pic").good());
}

}  // namespace
