// The PNG reader on any bytes: refused or read, never out of bounds, within the limits of a
// picture; matched, and fitted to a palette as a rewritten one, never out of bounds either, and
// (for some inputs, by their size) keeping to the allowed entries, 0 aside. Header words that a
// picture takes come back from the picture's own PNG as they were.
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
    imgx::ENTRIES allowed = imgx::all_entries();
    if (size % 4 >= 2)
      for (size_t k = size % 3; k < 256; k += 3) allowed.reset(k);
    const auto keeps_to_allowed = [&](const std::vector<uint8_t>& pixels) {
      for (const uint8_t v : pixels)
        if (v != 0 && !allowed[v]) __builtin_trap();
    };
    // Any bytes as a palette: values above 63 count as 63.
    imgx::MATCHER m(image.palette, allowed);
    std::vector<uint8_t> out = imgx::match_image(m, image, size % 2 == 1);
    keeps_to_allowed(out);
    // Its own pixels as the picture it replaces, whatever they hold (and, shifted, some that are
    // not allowed).
    std::vector<uint8_t> former(out);
    if (size % 8 >= 4)
      for (uint8_t& v : former) v = static_cast<uint8_t>(v + 1);
    imgx::prefer_former(image, image.palette, former.data(), &out, allowed);
    keeps_to_allowed(out);
    int missing = 0;
    if (imgx::fit_palette(image, image.palette, former.data(), &out, &missing, allowed) ==
        imgx::PALETTE_FIT::EXACT)
      keeps_to_allowed(out);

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
