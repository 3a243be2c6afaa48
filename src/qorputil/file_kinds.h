// The kinds of file the programs know, told by the name alone: one table for the editor's
// commands and start, the converter, the GIMP plug-in and the shell completion (written from it at
// build time); a test holds it against the desktop's MIME types. A new kind is one row here and its
// reader and writer where its FILE_IO points.
#pragma once

#include <cstddef>

enum class FILE_KIND : unsigned char {
  UNKNOWN,
  IMG,
  CIF,
  TEXTURE,
  PCX,
  PNG,
  GAME_PALETTE,  // .pal, .col: the game's 6-bit palettes
  RAW_PALETTE,   // .raw, .act: 768 bytes of 8-bit values
  GIMP_PALETTE,  // .gpl
  MANIFEST       // .json: an export's manifest
};

// How a name is told, always without regard to case.
enum class NAME_RULE : unsigned char {
  TAIL,  // the last three characters are the ending (no dot needed), as the set picks its reader
  EXTENSION,  // the name ends in "." and the ending
  TEXTURE     // exactly 11 characters: "TEXTURE", any one character, three digits; so never with
              // a folder in front
};

// The code that reads and writes a kind; the editor's loads and the converter switch on it.
enum class FILE_IO : unsigned char {
  NONE,
  PICTURES,      // the set's load_pic and save_pic (Load Picture, Save All)
  IMAGE,         // an image of another program (Load PCX, Save PCX; the converter's images)
  GAME_PALETTE,  // load_qorpal and save_qorpal (Load Palette, Save Palette)
  PALETTE,       // another program's palette (the converter's palette command)
  MANIFEST       // the converter's export manifests
};

struct FILE_KIND_ROW {
  FILE_KIND kind;
  const char* name;  // as manifests, reports and the completion name it: "img", "texture" ...
  NAME_RULE rule;
  const char* ending;  // what the rule looks for ("" for TEXTURE)
  const char* mask;    // the file dialog's mask for it
  const char* mime;    // its MIME type: dist's MIME XML for the x-qorpicg ones; null for none
  FILE_IO io;
  bool saves;  // written whole by the programs (a texture archive is read only)
};

// The rows, one per name rule; several rows may share a kind (.pal and .col).
extern const FILE_KIND_ROW FILE_KINDS[];
extern const size_t FILE_KIND_COUNT;

// The row whose rule the name (as given, folder part included) satisfies, or null.
const FILE_KIND_ROW* file_kind_row(const char* name);
// Its kind, UNKNOWN for none.
FILE_KIND file_kind_of(const char* name);
// The first row of a kind (its name, its code), or null for UNKNOWN.
const FILE_KIND_ROW* file_kind_first(FILE_KIND kind);
// The dialog masks of the rows of a code (only those written whole, if written), in the table's
// order (those of the kind first, if any) and joined by separator: "*.img;*.cif;texture.*" for
// PICTURES.
// A fixed buffer: the editor's heap is accounted, and masks are made for each dialog.
struct FILE_MASKS {
  char text[160];
  const char* c_str() const { return text; }
};
FILE_MASKS file_kind_masks(FILE_IO io, bool written = false, char separator = ';',
                           FILE_KIND first = FILE_KIND::UNKNOWN);
// Whether an IMG file of one of the two headerless lengths (64000, 64768) is read as headerless:
// ".img" anywhere in the name, in any case (a file listed as "full.img" may be FULL.IMG on the
// disk, and a typed name may be in either case). No file with a header has one of the two lengths
// within the size limits, so the name only confirms what the length says.
bool headerless_img_name(const char* name);
// Whether the name is a game picture file: read (and for IMG and CIF written) by the set.
bool is_picture_name(const char* name);
