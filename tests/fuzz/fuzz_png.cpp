// The PNG reader on any bytes: refused or read, never out of bounds, within the limits of a
// picture.
#include <cstdint>

#include "fuzz_input.h"
#include "imgx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = fuzz_input_file("fuzz.png", data, size);
  imgx::PNG_IMAGE image;
  std::string error;
  if (imgx::read_png(name, &image, &error, {340, 220, 65000})) {
    imgx::MATCHER m(image.palette);  // any bytes as a palette: values above 63 count as 63
    imgx::match_image(m, image, size % 2 == 1);
  }
  return 0;
}
