// qorpic put: edited pictures written back into a texture archive, each row at the very place the
// reader took it from; the directory, the headers and every byte the reader does not interpret stay
// as they were.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "qorpic.h"

namespace qorpic {

namespace {

bool read_whole(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = dos_fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// The archive's pictures and where each of their rows lies in the file.
bool load_archive(const std::string& path, TEXTURE_TYPE* texture, std::vector<TEXTURE_ROW>* rows) {
  long count = 0;
  TEXTURE_TYPE probe;
  if (!load_texture_rows(probe, path.c_str(), nullptr, 0, &count)) return false;
  rows->resize(static_cast<size_t>(count));
  return load_texture_rows(*texture, path.c_str(), rows->data(), count, &count) == TRUE;
}

// Checks every picture of the manifest against the archive and reads its image.
bool read_edits(const std::string& archive, const std::string& manifest_path, const MANIFEST& m,
                const TEXTURE_TYPE& texture, std::vector<IMAGE>* images) {
  const int loaded = texture.num_images < MAX_QOR_PICS ? texture.num_images : MAX_QOR_PICS;
  for (const MANIFEST_PIC& p : m.pictures) {
    if (p.index >= loaded) {
      complain(manifest_path + ": picture " + std::to_string(p.index) + " is not in " + archive +
               " (it has " + std::to_string(loaded) + ")");
      return false;
    }
    const TEXTURE_PIC& t = *texture.pics[p.index];
    IMAGE image;
    if (!read_manifest_image(manifest_path, p, &image, &t)) return false;
    if (image.width != t.width || image.height != t.height) {
      complain(p.image + ": picture " + std::to_string(p.index) + " is " + std::to_string(t.width) +
               " x " + std::to_string(t.height) + " in " + archive + ", the image " +
               std::to_string(image.width) + " x " + std::to_string(image.height) +
               ": a picture keeps its size in an archive");
      return false;
    }
    images->push_back(std::move(image));
  }
  return true;
}

// Puts each picture's rows into the archive's bytes; reports pictures whose changes have no place.
void patch(const MANIFEST& m, const std::vector<IMAGE>& images, const TEXTURE_TYPE& texture,
           const std::vector<TEXTURE_ROW>& rows, std::vector<uint8_t>* bytes) {
  std::vector<int> slot(MAX_QOR_PICS, -1);
  for (size_t k = 0; k < m.pictures.size(); ++k) slot[m.pictures[k].index] = static_cast<int>(k);
  std::vector<std::vector<bool>> placed(images.size());
  for (size_t k = 0; k < images.size(); ++k) placed[k].assign(images[k].pixels.size(), false);
  for (const TEXTURE_ROW& r : rows) {
    const int k = r.pic >= 0 && r.pic < MAX_QOR_PICS ? slot[r.pic] : -1;
    if (k < 0 || r.width == 0) continue;
    const std::vector<uint8_t>& px = images[k].pixels;
    for (unsigned c = 0; c < r.width && r.first + c < px.size(); ++c) {
      const size_t at = static_cast<size_t>(r.pos) + c;
      if (at >= bytes->size()) break;
      (*bytes)[at] = px[r.first + c];
      placed[k][r.first + c] = true;
    }
  }
  for (size_t k = 0; k < images.size(); ++k) {
    const unsigned char* old = texture.pics[m.pictures[k].index]->data;
    for (size_t i = 0; i < images[k].pixels.size(); ++i) {
      if (!placed[k][i] && images[k].pixels[i] != old[i]) {
        complain("picture " + std::to_string(m.pictures[k].index) +
                 ": some changed pixels have no place in the archive (the reader never fills them) "
                 "and were left out");
        break;
      }
    }
  }
}

}  // namespace

int cmd_put(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  MATCHING matching;
  if (!take_match_options(&args, &matching, "put")) return 1;
  std::vector<std::string> names;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      complain("put: unknown option or missing value '" + args[i] + "'; see qorpic --help");
      return 1;
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() != 2 || extension(names[1]) != "json") {
    complain(
        "put: give the texture archive and the manifest (NAME.json) of its export; see qorpic "
        "--help");
    return 1;
  }
  const std::string& archive = names[0];
  if (out.empty()) out = archive;
  MANIFEST m;
  std::string error;
  if (!read_manifest(names[1], &m, &error)) {
    complain(names[1] + ": " + error);
    return 1;
  }
  TEXTURE_TYPE texture;
  std::vector<TEXTURE_ROW> rows;
  std::vector<uint8_t> bytes;
  if (!load_archive(archive, &texture, &rows) || !read_whole(archive, &bytes)) {
    complain(load_failure(archive));
    return 1;
  }
  std::vector<IMAGE> images;
  if (!start_intake(matching, "put", nullptr) ||
      !read_edits(archive, names[1], m, texture, &images))
    return 1;
  patch(m, images, texture, rows, &bytes);
  errno = 0;
  std::FILE* f = open_replace(out.c_str(), "wb");
  if (f == nullptr) {
    complain(with_reason(out + ": cannot create the file", out, true, errno));
    return 1;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    const int err = errno;
    abort_replace(f);
    complain(with_reason(out + ": could not be written completely", out, true, err));
    return 1;
  }
  if (!close_replace(f)) {
    complain(with_reason(out + ": could not be written completely", out, true, errno));
    return 1;
  }
  return 0;
}

}  // namespace qorpic
