// The editor's data files, made from tables in this tool: the palette, the font, the tile
// pictures with their resource table, and the help text (copied from its source after a check).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// 768 bytes, red, green and blue (0 to 63) per colour.
Bytes make_palette();

// Proportional font: first code 32, height 7, width 0, then per character 7 row bytes (bit 0 the
// leftmost pixel) and the advance width.
Bytes make_font();

struct TileFile {
  std::string name;   // file name, DOS 8.3
  std::string label;  // resource table label
  Bytes bytes;        // the planar bitmap as stored
};
std::vector<TileFile> make_tiles();
// The resource table naming the tiles in slot order.
std::string make_resource_table(const std::vector<TileFile>& tiles);

// Art as rows of characters: bitmap[r][c] is the colour of legend char art[r][c].
struct Legend {
  char ch;
  uint8_t color;
};
// Planar bitmap with its 2-byte header; the width must be a multiple of 4.
Bytes planar_from_art(const std::vector<std::string>& art, const std::vector<Legend>& legend);
