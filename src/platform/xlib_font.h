// The built-in font of the graphics kit, for the platform's own files.
#pragma once

#include <cstdint>

constexpr int kBuiltinFontWidth = 8;
constexpr int kBuiltinFontHeight = 14;

// The 14 row bytes of a character (bit 0 leftmost); codes without a design are blank.
const uint8_t* builtin_glyph(uint8_t c);
