// Game pictures to and from images: the one rule for the header words a PNG carries (taken,
// absent, or refused when a picture cannot hold them), and a picture's way into an image and back.
#include <gtest/gtest.h>

#include <cstring>

#include "genutil.h"
#include "imgx.h"
#include "qorputil.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HeaderWords, TakenAsTheyStandOrRefusedNeverChanged) {
  struct Case {
    const char* what;
    bool offsets;
    int32_t x, y;
    const char* null_bytes;  // the tEXt value, or null for none
    bool taken;
    unsigned want_null_bytes;
    const char* reason;  // part of the refusal
  } cases[] = {
      {"none at all", false, 0, 0, nullptr, true, 0, ""},
      {"the bounds of the words", true, -32768, 32767, "65535", true, 65535, ""},
      {"leading zeros", true, 5, -6, "007", true, 7, ""},
      {"x beyond a word", true, 32768, 0, nullptr, false, 0, "offsets 32768, 0:"},
      {"y beyond a word", true, 0, -32769, "1", false, 0, "offsets 0, -32769:"},
      {"far beyond", true, 70000, -70000, nullptr, false, 0, "-32768 to 32767"},
      {"null_bytes beyond a word", false, 0, 0, "65536", false, 0, "null_bytes '65536'"},
      {"null_bytes empty", false, 0, 0, "", false, 0, "null_bytes ''"},
      {"null_bytes with a sign", false, 0, 0, "+1", false, 0, "0 to 65535"},
      {"null_bytes negative", false, 0, 0, "-0", false, 0, "0 to 65535"},
      {"null_bytes with a space", false, 0, 0, " 12", false, 0, "0 to 65535"},
      {"null_bytes not a number", false, 0, 0, "ab\ncd", false, 0, "null_bytes 'ab?cd'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imgx::PNG_IMAGE png;
    png.has_offsets = c.offsets;
    png.x_offset = c.x;
    png.y_offset = c.y;
    if (c.null_bytes != nullptr) png.set_text(imgx::NULL_BYTES_KEY, c.null_bytes);
    imgx::PICTURE_IMAGE image;
    image.x_offset = 99;  // stays on a refusal
    std::string error;
    ASSERT_EQ(imgx::take_header_words(png, &image, &error), c.taken) << error;
    if (!c.taken) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_EQ(image.x_offset, 99);
      continue;
    }
    EXPECT_EQ(image.has_offsets, c.offsets);
    EXPECT_EQ(image.x_offset, c.x);
    EXPECT_EQ(image.y_offset, c.y);
    EXPECT_EQ(image.has_null_bytes, c.null_bytes != nullptr);
    EXPECT_EQ(image.null_bytes, c.want_null_bytes);
  }
}

// A picture with every header word in use, as the editor and qorpic hold one.
void fill(QOR_PICTURE* pic, const Bytes& pixels, int w, int h) {
  pic->width = static_cast<uint16_t>(w);
  pic->height = static_cast<uint16_t>(h);
  pic->image_size = static_cast<uint16_t>(pixels.size());
  pic->data = create_ptr(pixels.size() + 1, static_cast<unsigned char*>(nullptr));
  std::memcpy(pic->data, pixels.data(), pixels.size());
}

TEST(PictureImage, APictureComesBackFromItsPngWithAllItsWords) {
  QOR_PICTURE pic;
  fill(&pic, {1, 2, 0xC0, 255, 7, 9}, 3, 2);
  pic.x_offset = -32768;
  pic.y_offset = 32767;
  pic.null_bytes = 65535;
  uint8_t pal6[768];
  for (int k = 0; k < 768; ++k) pal6[k] = static_cast<uint8_t>(k % 64);
  const imgx::PNG_IMAGE png = imgx::png_of(imgx::image_from_picture(pic), pal6);
  EXPECT_TRUE(png.indexed);
  EXPECT_EQ(png.colours, 256);
  for (int k = 0; k < 768; ++k) ASSERT_EQ(png.palette[k], imgx::to8(pal6[k])) << k;
  ASSERT_NE(png.text(imgx::NULL_BYTES_KEY), nullptr);
  EXPECT_EQ(*png.text(imgx::NULL_BYTES_KEY), "65535");

  imgx::PICTURE_IMAGE image;
  std::string error;
  ASSERT_TRUE(imgx::take_header_words(png, &image, &error)) << error;
  image.width = png.width;
  image.height = png.height;
  image.pixels = png.pixels;
  QOR_PICTURE back;
  imgx::picture_from_image(image, &back);
  EXPECT_EQ(Bytes(back.data, back.data + 6), Bytes(pic.data, pic.data + 6));
  EXPECT_EQ(back.data[6], 0) << "one spare byte, as every pixel block";
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.image_size, 6);
  EXPECT_EQ(back.x_offset, -32768);
  EXPECT_EQ(back.y_offset, 32767);
  EXPECT_EQ(back.null_bytes, 65535);
}

// A picture that takes an image over its old pixels takes all of the image's words (0 for those an
// image without them has) and keeps only its compression flag: the editor keeps a replaced
// picture's null_bytes itself.
TEST(PictureImage, APictureTakesTheImagesWordsAndKeepsItsCompressionFlag) {
  QOR_PICTURE pic;
  fill(&pic, {5, 5, 5, 5}, 2, 2);
  pic.x_offset = 4;
  pic.y_offset = -4;
  pic.null_bytes = 300;
  pic.rle = TRUE;
  imgx::PNG_IMAGE png;  // no oFFs, no null_bytes text
  imgx::PICTURE_IMAGE image;
  std::string error;
  ASSERT_TRUE(imgx::take_header_words(png, &image, &error));
  image.width = 3;
  image.height = 1;
  image.pixels = {1, 2, 3};
  imgx::picture_from_image(image, &pic);
  EXPECT_EQ(Bytes(pic.data, pic.data + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(pic.image_size, 3);
  EXPECT_EQ(pic.x_offset, 0);
  EXPECT_EQ(pic.y_offset, 0);
  EXPECT_EQ(pic.null_bytes, 0);
  EXPECT_EQ(pic.rle, TRUE);
}

}  // namespace
