// The PNG reader on any bytes: refused or read, never out of bounds, within the limits of a
// picture; matched, and fitted to a palette as a rewritten one, never out of bounds either. Header
// words that a picture takes come back from the picture's own PNG as they were.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "imgx.h"
#include "qorputil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = fuzz_input_file("fuzz.png", data, size);
  imgx::PNG_IMAGE image;
  std::string error;
  if (imgx::read_png(name, &image, &error, {340, 220, 65000})) {
    imgx::MATCHER m(image.palette);  // any bytes as a palette: values above 63 count as 63
    std::vector<uint8_t> out = imgx::match_image(m, image, size % 2 == 1);
    // Its own pixels as the picture it replaces, whatever they hold.
    const std::vector<uint8_t> former(out);
    imgx::prefer_former(image, image.palette, former.data(), &out);
    int missing = 0;
    imgx::fit_palette(image, image.palette, former.data(), &out, &missing);

    imgx::PICTURE_IMAGE words;
    if (!imgx::take_header_words(image, &words, &error)) return 0;
    words.width = image.width;
    words.height = image.height;
    words.pixels = out;
    words.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    QOR_PICTURE pic;
    imgx::picture_from_image(words, &pic);
    imgx::PICTURE_IMAGE back;
    const imgx::PNG_IMAGE again = imgx::png_of(imgx::image_from_picture(pic), image.palette);
    if (!imgx::take_header_words(again, &back, &error) || back.x_offset != words.x_offset ||
        back.y_offset != words.y_offset ||
        (words.has_null_bytes && back.null_bytes != words.null_bytes) ||
        again.pixels != words.pixels)
      __builtin_trap();
  }
  return 0;
}
