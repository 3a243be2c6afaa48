// The colour rule between the game's 6-bit palette values and the 8-bit ones of other programs.
#include <cstring>

#include "file_kinds.h"
#include "imgx.h"

namespace imgx {

// Converts whole palettes three bytes per colour, recognises PNG file names and keeps a picture's
// texts as a list with one value per key set.
void palette_to8(const uint8_t* pal6, uint8_t* rgb8, int count) {
  for (int k = 0; k < 3 * count; ++k) rgb8[k] = to8(pal6[k]);
}

void palette_to6(const uint8_t* rgb8, uint8_t* pal6, int count) {
  for (int k = 0; k < 3 * count; ++k) pal6[k] = to6(rgb8[k]);
}

bool is_png_name(const std::string& name) { return file_kind_of(name.c_str()) == FILE_KIND::PNG; }

PNG_IMAGE::PNG_IMAGE() { std::memset(alpha, 255, sizeof alpha); }

// The pointer aims into texts, so a later set_text that adds a key can invalidate it.
const std::string* PNG_IMAGE::text(const std::string& key) const {
  for (const PNG_TEXT& t : texts)
    if (t.key == key) return &t.value;
  return nullptr;
}

void PNG_IMAGE::set_text(const std::string& key, const std::string& value) {
  for (PNG_TEXT& t : texts)
    if (t.key == key) {
      t.value = value;
      return;
    }
  texts.push_back({key, value});
}

}  // namespace imgx
