// The core of qorpic put, as a library of its own (qorpic_core) for any program that writes
// pictures back into a texture archive by the same rules: it takes pictures by index as palette
// indices, never image files, and prints nothing. It keeps no state of its own, so threads may
// put into different archives at once. Link qorpic_core (it brings qorputil, common, platform).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qorputil.h"

namespace qorpic {

// Why put wrote nothing. text names the file or the picture and says what is wrong; when a file
// operation failed, file is that file, writing tells which way, and err is the system's error
// (errno; 0 when none is known), from which a caller words the reason (qorpic with its
// with_reason; strerror(err) does where err is not 0).
struct PUT_FAILURE {
  std::string text;
  std::string file;
  bool writing = false;
  int err = 0;
};

// A texture archive as put sees it: the pictures as the reader gives them (the first 100: their
// sizes, header words and pixels) and where the reader took each of their rows from. It is made
// in place and neither copied nor moved.
struct PUT_ARCHIVE {
  std::string path;
  TEXTURE_TYPE texture;
  std::vector<TEXTURE_ROW> rows;
  int pictures = 0;  // pictures read: texture.pics[0 .. pictures-1]
};

// Reads the archive at path (any name; not a FIFO or device); false with the failure.
bool load_put_archive(const std::string& path, PUT_ARCHIVE* archive, PUT_FAILURE* failure);

// One picture to write: its index in the archive and its width * height pixels, row by row. The
// width and height must be the archive's picture's: a picture keeps its size in an archive.
struct PUT_PICTURE {
  int index = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Writes the pictures whose pixels differ from the archive's into a copy of the archive, each row
// at the place the reader took it from, and replaces out (which may be the archive's own path) by
// it: every other byte stays as it is, and out is replaced only by a complete copy (its permission
// bits kept). Nothing is written, and false returned with one failure per problem and a last one
// saying so, when a picture is not in the archive, is given twice or has another size; when a
// changed picture has changed pixels that no row of the archive holds (with their count); or when
// a changed picture's rows overlap the directory, a picture header or another picture's rows (a
// damaged or hostile directory). Memory stays the same for any size of archive.
bool put_pictures(const PUT_ARCHIVE& archive, const std::vector<PUT_PICTURE>& pictures,
                  const std::string& out, std::vector<PUT_FAILURE>* failures);
// The same for an archive not loaded yet.
bool put_pictures(const std::string& archive, const std::vector<PUT_PICTURE>& pictures,
                  const std::string& out, std::vector<PUT_FAILURE>* failures);

}  // namespace qorpic
