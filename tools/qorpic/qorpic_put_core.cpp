// qorpic put's core: changed pictures written back into a texture archive, each row at the very
// place the reader took it from; the directory, the headers and every byte the reader does not
// interpret stay as they were. The archive is copied through one buffer, so any size takes the
// same memory.
#include "qorpic_put_core.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "dos.h"
#include "fileutil.h"

namespace qorpic {

namespace {

constexpr long long DIRECTORY_START = 26;  // the count and 24 bytes of text
constexpr long long RECORD_SIZE = 20;
constexpr long long PIC_HEADER_SIZE = 28;
constexpr size_t COPY_BUFFER = 1 << 20;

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

std::string picture_name(int index) { return "picture " + std::to_string(index); }

// Checks every picture against the archive: one that is there, given once, of its size.
bool check_pictures(const PUT_ARCHIVE& a, const std::vector<PUT_PICTURE>& pictures,
                    std::vector<PUT_FAILURE>* failures) {
  std::vector<bool> seen(MAX_QOR_PICS, false);
  for (const PUT_PICTURE& p : pictures) {
    const std::string name = picture_name(p.index);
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
      failures->push_back(failure_of(name + " is " + std::to_string(t.width) + " x " +
                                     std::to_string(t.height) + " in " + a.path + ", the image " +
                                     std::to_string(p.width) + " x " + std::to_string(p.height) +
                                     ": a picture keeps its size in an archive"));
  }
  return failures->empty();
}

// One stretch of the new archive's bytes taken from a changed picture: a row, without what lies
// beyond the picture's width * height pixels (which no image holds).
struct PATCH {
  long long pos;
  long long end;
  int pic;
  const uint8_t* from;
};

// The rows of the pictures whose pixels changed, in file order.
std::vector<PATCH> patches_of(const PUT_ARCHIVE& a,
                              const std::vector<const PUT_PICTURE*>& by_index) {
  std::vector<PATCH> patches;
  for (const TEXTURE_ROW& r : a.rows) {
    if (r.pic < 0 || r.pic >= MAX_QOR_PICS || by_index[r.pic] == nullptr) continue;
    const std::vector<uint8_t>& px = by_index[r.pic]->pixels;
    if (r.first >= px.size()) continue;
    const long long n = std::min<long long>(r.width, static_cast<long long>(px.size() - r.first));
    if (n > 0) patches.push_back({r.pos, r.pos + n, r.pic, px.data() + r.first});
  }
  std::sort(patches.begin(), patches.end(),
            [](const PATCH& x, const PATCH& y) { return x.pos < y.pos; });
  return patches;
}

// Changed pixels the reader never fills (beyond the rows a picture's group holds): writing the
// rest would be a partial write, so each such picture is refused with their count.
void count_unplaced(const PUT_ARCHIVE& a, const std::vector<const PUT_PICTURE*>& by_index,
                    std::vector<PUT_FAILURE>* failures) {
  std::vector<std::vector<bool>> placed(MAX_QOR_PICS);
  for (int i = 0; i < MAX_QOR_PICS; ++i)
    if (by_index[i] != nullptr) placed[i].assign(by_index[i]->pixels.size(), false);
  for (const TEXTURE_ROW& r : a.rows) {
    if (r.pic < 0 || r.pic >= MAX_QOR_PICS || by_index[r.pic] == nullptr) continue;
    std::vector<bool>& p = placed[r.pic];
    const size_t from = std::min<size_t>(r.first, p.size());
    std::fill(p.begin() + from, p.begin() + std::min(from + r.width, p.size()), true);
  }
  for (int i = 0; i < MAX_QOR_PICS; ++i) {
    if (by_index[i] == nullptr) continue;
    const std::vector<uint8_t>& px = by_index[i]->pixels;
    const unsigned char* old = a.texture.pics[i]->data;
    long missing = 0;
    for (size_t k = 0; k < px.size(); ++k) missing += !placed[i][k] && px[k] != old[k];
    if (missing > 0)
      failures->push_back(failure_of(picture_name(i) + ": " + std::to_string(missing) +
                                     " changed pixel" + (missing == 1 ? " has" : "s have") +
                                     " no place in " + a.path + " (the reader never fills them)"));
  }
}

// What a changed picture's rows must not run over: the directory, a picture header, or the rows
// of another picture. owner is -1 for the directory, else the picture; rows says which of its.
struct SPAN {
  long long pos;
  long long end;
  int owner;
  bool rows;
};

std::string span_name(const SPAN& s, int pic) {
  if (s.owner < 0) return "the directory";
  if (s.owner == pic) return s.rows ? "its own rows" : "its own header";
  return std::string(s.rows ? "the rows" : "the header") + " of " + picture_name(s.owner);
}

// The header positions of the records beyond those the reader takes (it reads 100 at most): they
// are the archive's all the same.
void headers_beyond(std::FILE* f, const PUT_ARCHIVE& a, std::vector<SPAN>* spans) {
  const long count = a.texture.num_images;
  if (count <= a.pictures) return;
  if (std::fseek(f, static_cast<long>(DIRECTORY_START + RECORD_SIZE * a.pictures), SEEK_SET) != 0)
    return;
  unsigned char r[RECORD_SIZE];
  for (long i = a.pictures; i < count && std::fread(r, 1, sizeof r, f) == sizeof r; ++i) {
    const long long at = r[2] | (r[3] << 8) | (static_cast<long long>(r[4]) << 16) |
                         (static_cast<long long>(r[5]) << 24);
    spans->push_back({at, at + PIC_HEADER_SIZE, static_cast<int>(i), false});
  }
}

// Refuses every changed picture whose rows overlap anything but themselves: in a damaged or
// hostile directory writing them would change another record's header or rows.
void check_overlaps(std::FILE* f, const PUT_ARCHIVE& a, const std::vector<PATCH>& patches,
                    std::vector<PUT_FAILURE>* failures) {
  std::vector<bool> refused(MAX_QOR_PICS, false);
  auto refuse = [&](int pic, const SPAN& s) {
    if (refused[pic]) return;
    refused[pic] = true;
    failures->push_back(failure_of(picture_name(pic) + ": its rows in " + a.path + " overlap " +
                                   span_name(s, pic) +
                                   " (a damaged directory); writing them would damage it"));
  };
  // Rows of two changed pictures that meet show as neighbours in file order. (Where they do, the
  // search below may miss more, but nothing is written then anyway.)
  for (size_t k = 1; k < patches.size(); ++k)
    if (patches[k].pos < patches[k - 1].end) {
      refuse(patches[k].pic, {patches[k - 1].pos, patches[k - 1].end, patches[k - 1].pic, true});
      refuse(patches[k - 1].pic, {patches[k].pos, patches[k].end, patches[k].pic, true});
    }
  std::vector<SPAN> spans;
  spans.push_back({0, DIRECTORY_START + RECORD_SIZE * a.texture.num_images, -1, false});
  for (int i = 0; i < a.pictures; ++i) {
    const long long at = a.texture.header[i]->offset;
    spans.push_back({at, at + PIC_HEADER_SIZE, i, false});
  }
  headers_beyond(f, a, &spans);
  // Once the changed rows are known apart, their ends rise with their starts: one search finds
  // the first that could meet a span.
  auto check = [&](const SPAN& s) {
    auto it = std::upper_bound(patches.begin(), patches.end(), s.pos,
                               [](long long pos, const PATCH& p) { return pos < p.end; });
    for (; it != patches.end() && it->pos < s.end; ++it)
      if (s.rows ? it->pic != s.owner : true) refuse(it->pic, s);
  };
  for (const SPAN& s : spans) check(s);
  std::vector<bool> changed(MAX_QOR_PICS, false);
  for (const PATCH& p : patches) changed[p.pic] = true;
  for (const TEXTURE_ROW& r : a.rows)
    if (r.width > 0 && r.pic >= 0 && r.pic < MAX_QOR_PICS && !changed[r.pic])
      check({r.pos, r.pos + r.width, r.pic, true});
}

// Copies the archive from src into dst through one buffer, with the patches laid over it.
bool copy_patched(std::FILE* src, long long size, std::FILE* dst, const std::vector<PATCH>& patches,
                  int* read_error, int* write_error) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<long long>(size, COPY_BUFFER)));
  if (std::fseek(src, 0, SEEK_SET) != 0) {
    *read_error = errno;
    return false;
  }
  size_t next = 0;
  for (long long at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<long long>(size - at, COPY_BUFFER));
    errno = 0;
    const size_t n = std::fread(buffer.data(), 1, want, src);
    if (n != want) {
      *read_error = errno;
      return false;
    }
    const long long end = at + static_cast<long long>(n);
    for (size_t k = next; k < patches.size() && patches[k].pos < end; ++k) {
      const PATCH& p = patches[k];
      const long long from = std::max(p.pos, at);
      const long long to = std::min(p.end, end);
      if (from < to) std::copy(p.from + (from - p.pos), p.from + (to - p.pos), &buffer[from - at]);
      if (p.end <= end) next = k + 1;
    }
    errno = 0;
    if (std::fwrite(buffer.data(), 1, n, dst) != n) {
      *write_error = errno;
      return false;
    }
    at = end;
  }
  return true;
}

// Replaces out by the patched copy of the archive that src reads.
bool write_patched(const PUT_ARCHIVE& a, std::FILE* src, const std::vector<PATCH>& patches,
                   const std::string& out, std::vector<PUT_FAILURE>* failures) {
  const long long size = get_filesize(src);
  if (size < 0 || (!patches.empty() && patches.back().end > size)) {
    failures->push_back(failure_of(a.path + ": changed while put was reading it"));
    return false;
  }
  errno = 0;
  std::FILE* f = open_replace(out.c_str(), "wb");
  if (f == nullptr) {
    failures->push_back(failure_of(out + ": cannot create the file", out, true, errno));
    return false;
  }
  int read_error = 0, write_error = 0;
  if (!copy_patched(src, size, f, patches, &read_error, &write_error)) {
    abort_replace(f);
    if (write_error != 0 || read_error == 0)
      failures->push_back(
          failure_of(out + ": could not be written completely", out, true, write_error));
    else
      failures->push_back(
          failure_of(a.path + ": could not be read completely", a.path, false, read_error));
    return false;
  }
  errno = 0;
  if (!close_replace(f)) {
    failures->push_back(failure_of(out + ": could not be written completely", out, true, errno));
    return false;
  }
  return true;
}

}  // namespace

bool load_put_archive(const std::string& path, PUT_ARCHIVE* a, PUT_FAILURE* failure) {
  a->path = path;
  // Reading a FIFO or a device would wait or never end; what is missing the reader reports.
  char host[4096];
  struct stat st;
  if (dos_resolve(path.c_str(), host, sizeof host) == 0 && stat(host, &st) == 0 &&
      !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    *failure = failure_of(path + ": not a regular file, so not an archive");
    return false;
  }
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
  a->rows.resize(std::min(a->rows.size(), static_cast<size_t>(count)));
  a->pictures = a->texture.num_images < MAX_QOR_PICS ? a->texture.num_images : MAX_QOR_PICS;
  return true;
}

bool put_pictures(const PUT_ARCHIVE& a, const std::vector<PUT_PICTURE>& pictures,
                  const std::string& out, std::vector<PUT_FAILURE>* failures) {
  if (!check_pictures(a, pictures, failures)) return false;
  // Only pictures whose pixels changed are written: the rest are in the archive already.
  std::vector<const PUT_PICTURE*> changed(MAX_QOR_PICS, nullptr);
  for (const PUT_PICTURE& p : pictures)
    if (!std::equal(p.pixels.begin(), p.pixels.end(), a.texture.pics[p.index]->data))
      changed[p.index] = &p;
  errno = 0;
  std::FILE* src = dos_fopen(a.path.c_str(), "rb");
  if (src == nullptr) {
    failures->push_back(failure_of(a.path + ": " + qor_error_msgs[QOR_ERR_OPEN], a.path));
    return false;
  }
  const std::vector<PATCH> patches = patches_of(a, changed);
  count_unplaced(a, changed, failures);
  check_overlaps(src, a, patches, failures);
  if (!failures->empty()) {
    std::fclose(src);
    failures->push_back(failure_of(out + ": nothing was written"));
    return false;
  }
  const bool ok = write_patched(a, src, patches, out, failures);
  std::fclose(src);
  return ok;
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
