// The table of file kinds and the rules that tell a name's kind.
#include "file_kinds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Tells what a file is from its name alone, without opening it, by trying each table row's rule in
// turn. Lookups return pointers into this constant table, so callers never free them, and the
// yes/no and kind queries build on the same lookup. The endings exclude one another, so row order
// does not change which row a name gets; it does set the order of dialog masks and which row
// stands for a kind with two.
const FILE_KIND_ROW FILE_KINDS[] = {
    {FILE_KIND::IMG, "img", NAME_RULE::TAIL, "img", "*.img", "image/x-qorpicg-img",
     FILE_IO::PICTURES, true},
    {FILE_KIND::CIF, "cif", NAME_RULE::TAIL, "cif", "*.cif", "image/x-qorpicg-cif",
     FILE_IO::PICTURES, true},
    {FILE_KIND::TEXTURE, "texture", NAME_RULE::TEXTURE, "", "texture.*", "image/x-qorpicg-texture",
     FILE_IO::PICTURES, false},
    {FILE_KIND::PCX, "pcx", NAME_RULE::EXTENSION, "pcx", "*.pcx", "image/vnd.zbrush.pcx",
     FILE_IO::IMAGE, true},
    {FILE_KIND::PNG, "png", NAME_RULE::EXTENSION, "png", "*.png", "image/png", FILE_IO::IMAGE,
     true},
    // .pal keeps the types other programs give it.
    {FILE_KIND::GAME_PALETTE, "palette", NAME_RULE::EXTENSION, "pal", "*.pal", nullptr,
     FILE_IO::GAME_PALETTE, true},
    {FILE_KIND::GAME_PALETTE, "palette", NAME_RULE::EXTENSION, "col", "*.col",
     "application/x-qorpicg-palette", FILE_IO::GAME_PALETTE, true},
    {FILE_KIND::RAW_PALETTE, "raw", NAME_RULE::EXTENSION, "raw", "*.raw", nullptr, FILE_IO::PALETTE,
     true},
    {FILE_KIND::RAW_PALETTE, "raw", NAME_RULE::EXTENSION, "act", "*.act", nullptr, FILE_IO::PALETTE,
     true},
    {FILE_KIND::GIMP_PALETTE, "gpl", NAME_RULE::EXTENSION, "gpl", "*.gpl", nullptr,
     FILE_IO::PALETTE, true},
    {FILE_KIND::MANIFEST, "manifest", NAME_RULE::EXTENSION, "json", "*.json", "application/json",
     FILE_IO::MANIFEST, true},
};
// Counted here because the header declares the array without a size, so sizeof cannot work on it
// elsewhere.
const size_t FILE_KIND_COUNT = sizeof FILE_KINDS / sizeof FILE_KINDS[0];

namespace {

// Does not look for the terminator: callers first make sure that both strings hold n characters.
bool same_letters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool texture_name(const char* name) {
  // The length test comes first, so the fixed positions read below exist. Position 7 is left
  // unchecked: "texture.001" and "TEXTURE_001" both pass.
  if (std::strlen(name) != 11 || !same_letters(name, "TEXTURE", 7)) return false;
  for (int i = 8; i < 11; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool follows(const FILE_KIND_ROW& row, const char* name) {
  const size_t n = std::strlen(name), e = std::strlen(row.ending);
  switch (row.rule) {
    case NAME_RULE::TAIL: return n >= e && same_letters(name + n - e, row.ending, e);
    case NAME_RULE::EXTENSION:
      // n > e, not >=, keeps the index of the dot from falling below 0: "png" alone fails, ".png"
      // passes.
      return n > e && name[n - e - 1] == '.' && same_letters(name + n - e, row.ending, e);
    case NAME_RULE::TEXTURE: return texture_name(name);
  }
  return false;
}

}  // namespace

const FILE_KIND_ROW* file_kind_row(const char* name) {
  for (const FILE_KIND_ROW& row : FILE_KINDS)
    if (follows(row, name)) return &row;
  return nullptr;
}

FILE_KIND file_kind_of(const char* name) {
  const FILE_KIND_ROW* row = file_kind_row(name);
  return row != nullptr ? row->kind : FILE_KIND::UNKNOWN;
}

// For GAME_PALETTE this gives the .pal row, also when the file at hand is a .col.
const FILE_KIND_ROW* file_kind_first(FILE_KIND kind) {
  for (const FILE_KIND_ROW& row : FILE_KINDS)
    if (row.kind == kind) return &row;
  return nullptr;
}

FILE_MASKS file_kind_masks(FILE_IO io, bool written, char separator, FILE_KIND first) {
  FILE_MASKS masks;
  const char between[2] = {separator, '\0'};
  size_t n = 0;
  masks.text[0] = '\0';
  // Pass 0 takes the rows of first, pass 1 the rest: PICTURES with CIF first gives
  // "*.cif;*.img;texture.*". No row is UNKNOWN, so pass 1 alone then takes them all.
  for (int pass = first == FILE_KIND::UNKNOWN ? 1 : 0; pass < 2; ++pass) {
    for (const FILE_KIND_ROW& row : FILE_KINDS) {
      if (row.io != io || (written && !row.saves) || (row.kind == first) != (pass == 0)) continue;
      const int put = std::snprintf(masks.text + n, sizeof masks.text - n, "%s%s",
                                    n > 0 ? between : "", row.mask);
      // snprintf returns the length it wanted, not what it wrote; the cap at 159 keeps the next
      // write inside the buffer, so masks too long are cut off.
      n = std::min(sizeof masks.text - 1, n + static_cast<size_t>(put > 0 ? put : 0));
    }
  }
  return masks;
}

// Differs from the IMG row both ways: "full.img.bak" passes here, "fullimg" does not.
bool headerless_img_name(const char* name) {
  for (const char* p = name; p[0] != '\0' && p[1] != '\0' && p[2] != '\0' && p[3] != '\0'; ++p)
    if (p[0] == '.' && same_letters(p + 1, "img", 3)) return true;
  return false;
}

bool is_picture_name(const char* name) {
  const FILE_KIND_ROW* row = file_kind_row(name);
  return row != nullptr && row->io == FILE_IO::PICTURES;
}
