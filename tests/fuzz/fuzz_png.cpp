// The PNG reader on any bytes: refused or read, never out of bounds, within the limits of a
// picture; matched, and fitted to a palette as a rewritten one, never out of bounds either.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "imgx.h"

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
  }
  return 0;
}
