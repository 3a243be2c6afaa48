// qorpic put's core: edited pictures written back into a texture archive, each row at the very
// place the reader took it from; the directory, the headers and every byte the reader does not
// interpret stay as they were.
#include "qorpic_put_core.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "dos.h"
#include "fileutil.h"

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

PUT_FAILURE failure_of(const std::string& text, const std::string& file = "", bool writing = false,
                       int err = 0) {
  PUT_FAILURE f;
  f.text = text;
  f.file = file;
  f.writing = writing;
  f.err = err;
  return f;
}

// The archive's failed load: the format's error and, where a file operation failed, the file.
PUT_FAILURE load_failure_of(const std::string& path) {
  const bool file_error = qor_error_code == QOR_ERR_OPEN || qor_error_code == QOR_ERR_SHORT;
  return failure_of(path + ": " + qor_error_msgs[qor_error_code], file_error ? path : "");
}

// Checks every picture against the archive: one that is there, given once, of its size.
bool check_pictures(const PUT_ARCHIVE& a, const std::vector<PUT_PICTURE>& pictures,
                    std::vector<PUT_FAILURE>* failures) {
  std::vector<bool> seen(MAX_QOR_PICS, false);
  for (const PUT_PICTURE& p : pictures) {
    const std::string name = "picture " + std::to_string(p.index);
    if (p.index < 0 || p.index >= a.pictures) {
      failures->push_back(failure_of(name + " is not in " + a.path + " (it has " +
                                     std::to_string(a.pictures) + ")"));
      continue;
    }
    if (seen[p.index]) {
      failures->push_back(failure_of(name + " is given twice"));
      continue;
    }
    seen[p.index] = true;
    const TEXTURE_PIC& t = *a.texture.pics[p.index];
    if (p.width != t.width || p.height != t.height ||
        p.pixels.size() != static_cast<size_t>(t.width) * t.height)
      failures->push_back(failure_of(
          name + " is " + std::to_string(t.width) + " x " + std::to_string(t.height) + " in " +
          a.path + ", the image " + std::to_string(p.width) + " x " + std::to_string(p.height) +
          ": a picture keeps its size in an archive"));
  }
  return failures->empty();
}

// Puts each picture's rows into the archive's bytes; reports pictures whose changes have no place.
void patch(const PUT_ARCHIVE& a, const std::vector<PUT_PICTURE>& pictures,
           std::vector<uint8_t>* bytes, std::vector<PUT_FAILURE>* notes) {
  std::vector<int> slot(MAX_QOR_PICS, -1);
  for (size_t k = 0; k < pictures.size(); ++k) slot[pictures[k].index] = static_cast<int>(k);
  std::vector<std::vector<bool>> placed(pictures.size());
  for (size_t k = 0; k < pictures.size(); ++k) placed[k].assign(pictures[k].pixels.size(), false);
  for (const TEXTURE_ROW& r : a.rows) {
    const int k = r.pic >= 0 && r.pic < MAX_QOR_PICS ? slot[r.pic] : -1;
    if (k < 0 || r.width == 0) continue;
    const std::vector<uint8_t>& px = pictures[k].pixels;
    for (unsigned c = 0; c < r.width && r.first + c < px.size(); ++c) {
      const size_t at = static_cast<size_t>(r.pos) + c;
      if (at >= bytes->size()) break;
      (*bytes)[at] = px[r.first + c];
      placed[k][r.first + c] = true;
    }
  }
  for (size_t k = 0; k < pictures.size(); ++k) {
    const unsigned char* old = a.texture.pics[pictures[k].index]->data;
    for (size_t i = 0; i < pictures[k].pixels.size(); ++i) {
      if (!placed[k][i] && pictures[k].pixels[i] != old[i]) {
        notes->push_back(failure_of(
            "picture " + std::to_string(pictures[k].index) +
            ": some changed pixels have no place in the archive (the reader never fills them) "
            "and were left out"));
        break;
      }
    }
  }
}

}  // namespace

bool load_put_archive(const std::string& path, PUT_ARCHIVE* a, PUT_FAILURE* failure) {
  a->path = path;
  long count = 0;
  TEXTURE_TYPE probe;
  if (!load_texture_rows(probe, path.c_str(), nullptr, 0, &count)) {
    *failure = load_failure_of(path);
    return false;
  }
  a->rows.resize(static_cast<size_t>(count));
  if (!load_texture_rows(a->texture, path.c_str(), a->rows.data(), count, &count)) {
    *failure = load_failure_of(path);
    return false;
  }
  a->pictures = a->texture.num_images < MAX_QOR_PICS ? a->texture.num_images : MAX_QOR_PICS;
  return true;
}

bool put_pictures(const PUT_ARCHIVE& a, const std::vector<PUT_PICTURE>& pictures,
                  const std::string& out, std::vector<PUT_FAILURE>* failures) {
  if (!check_pictures(a, pictures, failures)) return false;
  std::vector<uint8_t> bytes;
  if (!read_whole(a.path, &bytes)) {
    failures->push_back(failure_of(a.path + ": " + qor_error_msgs[QOR_ERR_OPEN], a.path));
    return false;
  }
  // Notes on pictures whose changes were left out; the rest is written all the same.
  patch(a, pictures, &bytes, failures);
  errno = 0;
  std::FILE* f = open_replace(out.c_str(), "wb");
  if (f == nullptr) {
    failures->push_back(failure_of(out + ": cannot create the file", out, true, errno));
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    const int err = errno;
    abort_replace(f);
    failures->push_back(failure_of(out + ": could not be written completely", out, true, err));
    return false;
  }
  if (!close_replace(f)) {
    failures->push_back(failure_of(out + ": could not be written completely", out, true, errno));
    return false;
  }
  return true;
}

bool put_pictures(const std::string& archive, const std::vector<PUT_PICTURE>& pictures,
                  const std::string& out, std::vector<PUT_FAILURE>* failures) {
  PUT_ARCHIVE a;
  PUT_FAILURE failure;
  if (!load_put_archive(archive, &a, &failure)) {
    failures->push_back(failure);
    return false;
  }
  return put_pictures(a, pictures, out, failures);
}

}  // namespace qorpic
