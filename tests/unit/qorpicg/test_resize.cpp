// Resizing through the size dialog keeps the picture's top-left corner; cancelling keeps all.
#include "editor_session.h"

using namespace editor_test;

namespace {

class Resize : public EditorSession {
 protected:
  // Replaces the dialog's preset text (at most three digits here) and accepts the new one.
  void answer(const char* text) {
    sb->key_down(machine::key::kBackspace).wait(600).key_up(machine::key::kBackspace).wait(100);
    sb->type(text).wait(300).key(machine::key::kEnter).wait(200);
  }
  static int pixel(const QOR_PICTURE& p, int c, int r) { return p.data[r * p.width + c]; }
};

TEST_F(Resize, ShrinkingAndEnlargingKeepTheTopLeftPixels) {
  QOR_PICTURE pic;
  pic.width = pic.height = 10;
  pic.image_size = 100;
  pic.data = create_ptr(101, static_cast<unsigned char*>(nullptr));
  for (int i = 0; i < 100; ++i) pic.data[i] = static_cast<unsigned char>(1 + i);
  answer("5");
  answer("5");
  ASSERT_TRUE(change_picture_size(&pic));
  ASSERT_EQ(pic.width, 5);
  ASSERT_EQ(pic.height, 5);
  EXPECT_EQ(pic.image_size, 25);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(pixel(pic, c, r), 1 + c + 10 * r) << c << ", " << r;
  answer("20");
  answer("999");  // the height's limit
  ASSERT_TRUE(change_picture_size(&pic));
  ASSERT_EQ(pic.width, 20);
  ASSERT_EQ(pic.height, 200);
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 20; ++c)
      ASSERT_EQ(pixel(pic, c, r), c < 5 && r < 5 ? 1 + c + 10 * r : 0) << c << ", " << r;
}

TEST_F(Resize, ACancelledOrUnchangedSizeChangesNothing) {
  QOR_PICTURE pic;
  pic.width = 8;
  pic.height = 6;
  pic.image_size = 48;
  pic.data = create_ptr(49, static_cast<unsigned char*>(nullptr));
  unsigned char* block = pic.data;
  answer("3");
  sb->key(machine::key::kEsc);  // the height dialog
  EXPECT_FALSE(change_picture_size(&pic));
  EXPECT_EQ(pic.width, 8);
  EXPECT_EQ(pic.height, 6);
  sb->wait(100).key(machine::key::kEnter).key(machine::key::kEnter);  // the presets: the same size
  EXPECT_FALSE(change_picture_size(&pic));
  EXPECT_EQ(pic.data, block) << "the pixels are not reallocated";
}

}  // namespace
