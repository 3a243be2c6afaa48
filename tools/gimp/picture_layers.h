// The game's files as GIMP layers, without GIMP: which pictures a file gives and where each layer
// lies on the canvas, the header words a layer carries as text, and the file written back from a
// stack of layers. The plug-in's GIMP side only moves pixels and texts between these and GIMP, so
// everything that decides what a file holds is here, on the program's own readers and writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qorputil.h"

namespace picture_layers {

enum class KIND { IMG, CIF, TEXTURE, OTHER };
// By the base name, as the editor knows the files: the last three characters IMG or CIF (any
// case), or a texture archive name TEXTURE.nnn.
KIND kind_of(const std::string& path);

// The header words of one picture, kept with its layer. A layer is at least 1 x 1, a picture may
// be empty, so the picture's own size is kept as well; layer_x, layer_y is where the layer was
// put, so that export can tell whether the user moved it.
struct HEADER {
  int x_offset = 0;
  int y_offset = 0;
  unsigned null_bytes = 0;
  bool compressed = false;
  unsigned width = 0;
  unsigned height = 0;
  int layer_x = 0;
  int layer_y = 0;
};
// One line of "key=value" words, readable in GIMP's parasite views and from Script-Fu.
std::string header_text(const HEADER& h);
// FALSE for a damaged text (a key missing, a value out of range): the layer counts as a new one.
bool parse_header(const std::string& text, HEADER* h);

// The point of the canvas that offsets count from: the pictures' common origin.
struct POINT {
  int x = 0;
  int y = 0;
};
std::string origin_text(const POINT& p);
bool parse_origin(const std::string& text, POINT* p);

// Each picture at its offsets from one origin; the canvas is the union of the pictures (an empty
// picture counts as 1 x 1, the size of its layer).
struct LAYOUT {
  int width = 1;
  int height = 1;
  POINT origin;
  std::vector<POINT> at;  // top-left corner of each picture's layer on the canvas
};
LAYOUT lay_out(const QORPIC_ARRAY& set);

// One layer as the plug-in makes and reads them: the picture's number as its name, its place on
// the canvas, its size (1 x 1 for an empty picture, whose header keeps its own size) and pixels,
// and its header words.
struct LAYER {
  std::string name;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  bool has_header = false;
  HEADER header;
  std::vector<uint8_t> pixels;  // width * height colour numbers
};
// The layers of a set at its layout, picture 0 first.
std::vector<LAYER> layers_of(const QORPIC_ARRAY& set, const LAYOUT& layout);

// A file read for GIMP: its pictures, the palette they are shown with, and what the user should
// know before exporting it again (bytes the readers leave alone, a size word export will write
// differently).
struct OPENED {
  KIND kind = KIND::OTHER;
  QORPIC_ARRAY set;
  unsigned char palette[768] = {};  // 6-bit values, as the game's palette files hold them
  std::string palette_from;  // the palette file used, "the file itself", or empty: a grey ramp
  std::vector<std::string> notes;
};
// Reads an IMG, CIF or texture archive. The palette is qorpicg.pal beside the file, else in the
// first of data_dirs that has one, else a grey ramp; a 64,768-byte IMG file brings its own.
bool open_file(const std::string& path, const std::vector<std::string>& data_dirs, OPENED* out,
               std::string* error);

// The pictures the layers (bottom of the stack first) stand for, in order: each with its layer's
// size and the offsets of its header moved by as much as the layer was moved (a layer without a
// header: its position from origin). FALSE with the reason for the user when a layer cannot be a
// picture of the file.
bool pictures_from_layers(KIND kind, const std::vector<LAYER>& layers, const POINT& origin,
                          QORPIC_ARRAY* set, std::string* error);
// Writes an IMG or CIF file from the layers through the program's writers (the old file is
// replaced only by a complete new one). FALSE with the reason for the user.
bool export_file(const std::string& path, const std::vector<LAYER>& layers, const POINT& origin,
                 std::string* error);

// Writes the layers into the texture archive path by the rules of qorpic put: each layer's
// pixels where its picture's rows were read, every other byte kept. The bytes come from source
// (the archive the image was opened from) when it is one, else from path itself. One layer per
// picture, in order, each keeping its picture's size and place. FALSE with the reason for the
// user; nothing is written then.
bool export_texture(const std::string& path, const std::string& source,
                    const std::vector<LAYER>& layers, std::string* error);

// qorpicg.pal beside path, else in the first of data_dirs that has one (found: its path); FALSE,
// with pal untouched, when there is none.
bool find_game_palette(const std::string& path, const std::vector<std::string>& data_dirs,
                       unsigned char* pal, std::string* found);

// 6-bit palette values as 8-bit colours: above 63 counts as 63, then (v << 2) | (v >> 4).
void palette_to_rgb(const unsigned char* palette, unsigned char* rgb);

}  // namespace picture_layers
