// The undo history: steps of records (changed rows, a picture's former state, a set arrangement,
// the palette), each applied backwards by undo and forwards by redo.
#include "history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dos.h"
#include "genutil.h"
#include "qorpicg.h"
#include "qorputil.h"

namespace {

// ---- Pictures and the set -----------------------------------------------------------------

size_t picture_bytes(const QOR_PICTURE* p) {
  if (p == nullptr) return 0;
  return sizeof(QOR_PICTURE) +
         (p->data != nullptr ? static_cast<size_t>(p->width) * p->height + 1 : 0);
}

bool in_set(const QOR_PICTURE* p) {
  for (const QOR_PICTURE* q : pictures.pics)
    if (q == p) return true;
  return false;
}

// A picture the history owns; never one the set still holds (that would be freed twice).
void free_owned(QOR_PICTURE* p) {
  if (p != nullptr && !in_set(p)) delete p;
}

// A copy of a picture's header and pixels, for a picture record.
QOR_PICTURE* copy_picture(const QOR_PICTURE* p) {
  QOR_PICTURE* c = new QOR_PICTURE;
  c->x_offset = p->x_offset;
  c->y_offset = p->y_offset;
  c->width = p->width;
  c->height = p->height;
  c->image_size = p->image_size;
  c->null_bytes = p->null_bytes;
  c->rle = p->rle;
  if (p->data != nullptr) {
    const size_t n = static_cast<size_t>(p->width) * p->height + 1;
    c->data = create_ptr(n + 2, static_cast<unsigned char*>(nullptr));
    std::memcpy(c->data, p->data, n);
  }
  return c;
}

bool same_picture(const QOR_PICTURE* a, const QOR_PICTURE* b) {
  if (a->x_offset != b->x_offset || a->y_offset != b->y_offset || a->width != b->width ||
      a->height != b->height || a->image_size != b->image_size || a->null_bytes != b->null_bytes ||
      a->rle != b->rle || (a->data == nullptr) != (b->data == nullptr))
    return false;
  return a->data == nullptr ||
         std::memcmp(a->data, b->data, static_cast<size_t>(a->width) * a->height) == 0;
}

struct Arrangement {
  int16_t num = 0;
  QOR_PICTURE* pics[MAX_QOR_PICS] = {};

  static Arrangement now() {
    Arrangement a;
    a.num = pictures.num_pics;
    std::copy(std::begin(pictures.pics), std::end(pictures.pics), a.pics);
    return a;
  }
  bool holds(const QOR_PICTURE* p) const {
    return p != nullptr && std::find(pics, pics + MAX_QOR_PICS, p) != pics + MAX_QOR_PICS;
  }
  bool operator==(const Arrangement& o) const {
    return num == o.num && std::equal(pics, pics + MAX_QOR_PICS, o.pics);
  }
};

// Slots beyond the set's count hold nothing the set owns: a picture a command took out of the set
// belongs to the history (it is in the step's former arrangement), any other one is left over by
// a failed load and is freed.
void clear_beyond_count(const Arrangement& before) {
  const int n = std::max<int>(0, std::min<int>(pictures.num_pics, MAX_QOR_PICS));
  for (int i = n; i < MAX_QOR_PICS; ++i) {
    QOR_PICTURE*& slot = pictures.pics[i];
    if (slot == nullptr) continue;
    QOR_PICTURE* p = slot;
    slot = nullptr;
    if (!before.holds(p)) free_owned(p);
  }
}

// ---- Records ------------------------------------------------------------------------------

enum class Kind { rows, pixels, picture, set, palette, offsets, remap };

// One changed run of a picture's pixels: its offset from the first noted row, with its old and
// its new bytes one after the other in the record's byte store.
struct Run {
  uint32_t offset;
  uint32_t length;
  size_t at;
};

struct Record {
  Kind kind;
  QOR_PICTURE* obj = nullptr;  // rows and picture: the picture object (stable while the set moves)
  // rows: the picture's size when noted, the first byte of the rows, the changed runs
  uint16_t width = 0, height = 0;
  uint32_t base = 0;
  std::vector<Run> runs;
  std::vector<uint8_t> bytes;
  // pixels: their offsets in the block, with old and new byte pairs in bytes
  std::vector<uint32_t> px;
  // picture: the state not in the set (the former one while done, the later one while undone)
  QOR_PICTURE* other = nullptr;
  // set: the arrangements before and after
  std::unique_ptr<Arrangement> before, after;
  // palette: before and after
  std::vector<uint8_t> old_pal, new_pal;
  // offsets: the two words before and after (an offset change keeps no copy of the pixels)
  int16_t old_x = 0, old_y = 0, new_x = 0, new_y = 0;
  // remap: the pictures whose pixels went through map (a permutation), and its inverse
  std::vector<QOR_PICTURE*> objs;
  uint8_t map[256] = {}, inverse[256] = {};

  explicit Record(Kind k) : kind(k) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  size_t size() const {
    size_t n = sizeof(Record) + bytes.capacity() + runs.capacity() * sizeof(Run) +
               px.capacity() * sizeof(uint32_t) + old_pal.capacity() + new_pal.capacity() +
               objs.capacity() * sizeof(QOR_PICTURE*) + picture_bytes(other);
    if (before) n += 2 * sizeof(Arrangement);
    if (before && after) {
      for (const QOR_PICTURE* p : before->pics)
        if (p != nullptr && !after->holds(p)) n += picture_bytes(p);
      for (const QOR_PICTURE* p : after->pics)
        if (p != nullptr && !before->holds(p)) n += picture_bytes(p);
    }
    return n;
  }

  // Frees what the record owns: with the step done, the pictures it removed; undone, those it
  // added.
  void release(bool done) {
    if (other != nullptr) free_owned(other);
    other = nullptr;
    if (!before || !after) return;
    const Arrangement& gone = done ? *before : *after;
    const Arrangement& kept = done ? *after : *before;
    for (QOR_PICTURE* p : gone.pics)
      if (p != nullptr && !kept.holds(p)) free_owned(p);
  }
};

void remap_block(QOR_PICTURE* p, const uint8_t* map) {
  if (p != nullptr && p->data != nullptr)
    remap_pixels(p->data, static_cast<size_t>(p->width) * p->height, map);
}

bool identity(const uint8_t* map) {
  for (int i = 0; i < 256; ++i)
    if (map[i] != i) return false;
  return true;
}

QOR_PICTURE* slot_picture(int pic) {
  return pic >= 0 && pic < MAX_QOR_PICS ? pictures.pics[pic] : nullptr;
}

// A picture a record names is in the set or kept by a step of the history; undo and redo run in
// order, so it is in the state the record expects.
// Applies a record backwards (undo) or forwards; false when the set is not as the record left it
// (something changed it outside the history), and then nothing is touched.
bool apply(Record& r, bool undo) {
  switch (r.kind) {
    case Kind::rows: {
      QOR_PICTURE* p = r.obj;
      if (p == nullptr || p->data == nullptr || p->width != r.width || p->height != r.height)
        return false;
      uint8_t* data = p->data + r.base;
      for (const Run& run : r.runs)
        std::memcpy(data + run.offset, r.bytes.data() + run.at + (undo ? 0 : run.length),
                    run.length);
      return true;
    }
    case Kind::pixels: {
      QOR_PICTURE* p = r.obj;
      if (p == nullptr || p->data == nullptr || p->width != r.width || p->height != r.height)
        return false;
      const uint8_t* b = r.bytes.data() + (undo ? 0 : 1);
      for (size_t i = 0; i < r.px.size(); ++i) p->data[r.px[i]] = b[2 * i];
      return true;
    }
    case Kind::picture: swap_pictures(r.obj, r.other); return true;
    case Kind::set: {
      const Arrangement& want = undo ? *r.after : *r.before;
      if (!(Arrangement::now() == want)) return false;
      const Arrangement& to = undo ? *r.before : *r.after;
      std::copy(to.pics, to.pics + MAX_QOR_PICS, pictures.pics);
      pictures.num_pics = to.num;
      return true;
    }
    case Kind::palette:
      if (pal == nullptr) return false;
      std::memcpy(pal, (undo ? r.old_pal : r.new_pal).data(), 768);
      return true;
    case Kind::offsets: {
      QOR_PICTURE* p = r.obj;
      if (p == nullptr || p->x_offset != (undo ? r.new_x : r.old_x) ||
          p->y_offset != (undo ? r.new_y : r.old_y))
        return false;
      p->x_offset = undo ? r.old_x : r.new_x;
      p->y_offset = undo ? r.old_y : r.new_y;
      return true;
    }
    case Kind::remap:
      for (QOR_PICTURE* p : r.objs) remap_block(p, undo ? r.inverse : r.map);
      return true;
  }
  return false;
}

// ---- The debug check: nothing changed beside the notes --------------------------------------

// Debug builds only: a checksum of the set (each picture's slot, header words and pixels) and of
// the palette when a step opens; when it closes, its records are applied backwards on the set,
// which must then give the same checksum, and forwards again. So a change that a command made
// without its note, or noted after making it, is reported where it happened.
#ifndef NDEBUG

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDULL;
}

uint64_t bytes_sum(uint64_t h, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = mix(h, w);
  }
  for (; i < n; ++i) h = mix(h, p[i]);
  return h;
}

uint64_t set_sum() {
  uint64_t h = mix(0, static_cast<uint64_t>(pictures.num_pics));
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i) {
    const QOR_PICTURE* p = pictures.pics[i];
    h = mix(h, reinterpret_cast<uintptr_t>(p));
    if (p == nullptr) continue;
    for (int v : {int(p->x_offset), int(p->y_offset), int(p->width), int(p->height),
                  int(p->image_size), int(p->null_bytes), int(p->rle)})
      h = mix(h, static_cast<uint64_t>(v));
    if (p->data != nullptr) h = bytes_sum(h, p->data, static_cast<size_t>(p->width) * p->height);
  }
  return pal != nullptr ? bytes_sum(h, pal, 768) : h;
}

void report_unnoted(const char* what) {
  std::fprintf(stderr, "QorPicG: %s\n", what);
  std::abort();
}

HISTORY_CHECK_HANDLER check_handler = report_unnoted;
uint64_t sum_at_open = 0;
bool sum_taken = false;

void take_open_sum() {
  sum_taken = history_recording == TRUE;
  if (sum_taken) sum_at_open = set_sum();
}

// The step's records, backwards, must lead back to the set as it was when the step opened.
void check_step(std::vector<std::unique_ptr<Record>>& recs) {
  if (!sum_taken || !history_recording) return;
  sum_taken = false;
  const size_t n = recs.size();
  size_t undone = 0;
  while (undone < n && apply(*recs[n - 1 - undone], true)) ++undone;
  const bool whole = undone == n;
  const bool same = whole && set_sum() == sum_at_open;
  for (size_t k = n - undone; k < n; ++k) apply(*recs[k], false);
  if (!same)
    check_handler(whole ? "a step changed the pictures or the palette beside its undo notes"
                        : "a step's undo notes no longer fit the pictures");
}

#else

void take_open_sum() {}
void check_step(std::vector<std::unique_ptr<Record>>&) {}

#endif

// ---- Noted rows of an open step -------------------------------------------------------------

// The rows of one picture noted in the open step, with their bytes as they were.
// Single pixels (a stroke) are kept one by one, whole rows (a fill, a tool) as rows; a pixel in a
// row noted whole belongs to the row.
struct Pending {
  QOR_PICTURE* p = nullptr;
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> noted;      // per row
  std::unique_ptr<uint8_t[]> old;  // the picture's size, once a row is noted; noted rows filled
  std::vector<uint64_t> seen;      // per pixel, once one is noted
  std::vector<uint32_t> px;        // noted pixels, with their old values
  std::vector<uint8_t> px_old;
};

// Unchanged bytes up to this many between two changes are kept inside one run.
constexpr uint32_t kJoinGap = 16;

// The changed runs of rows ya..yb of a pending picture, added to a record.
void diff_rows(const Pending& pd, int ya, int yb, Record& r, uint32_t base) {
  const uint8_t* cur = pd.p->data;
  const size_t w = pd.width;
  const size_t end = (static_cast<size_t>(yb) + 1) * w;
  size_t i = static_cast<size_t>(ya) * w;
  while (i < end) {
    while (i < end && cur[i] == pd.old[i]) ++i;
    if (i == end) break;
    size_t j = i + 1, last = i;
    while (j < end && j - last <= kJoinGap) {
      if (cur[j] != pd.old[j]) last = j;
      ++j;
    }
    const size_t len = last - i + 1;
    const size_t at = r.bytes.size();
    r.bytes.insert(r.bytes.end(), pd.old.get() + i, pd.old.get() + i + len);
    r.bytes.insert(r.bytes.end(), cur + i, cur + i + len);
    r.runs.push_back(Run{static_cast<uint32_t>(i - base), static_cast<uint32_t>(len), at});
    i = last + 1;
  }
}

std::unique_ptr<Record> finish_rows(const Pending& pd) {
  int first = 0;
  while (first < pd.height && !pd.noted[first]) ++first;
  if (first == pd.height) return nullptr;
  auto r = std::make_unique<Record>(Kind::rows);
  r->obj = pd.p;
  r->width = pd.width;
  r->height = pd.height;
  r->base = static_cast<uint32_t>(first) * pd.width;
  for (int y = first; y < pd.height;) {
    if (!pd.noted[y]) {
      ++y;
      continue;
    }
    int yb = y;
    while (yb + 1 < pd.height && pd.noted[yb + 1]) ++yb;
    diff_rows(pd, y, yb, *r, r->base);
    y = yb + 1;
  }
  if (r->runs.empty()) return nullptr;
  r->bytes.shrink_to_fit();
  r->runs.shrink_to_fit();
  return r;
}

std::unique_ptr<Record> finish_pixels(const Pending& pd) {
  auto r = std::make_unique<Record>(Kind::pixels);
  r->obj = pd.p;
  r->width = pd.width;
  r->height = pd.height;
  r->px.reserve(pd.px.size());
  r->bytes.reserve(2 * pd.px.size());
  const uint8_t* data = pd.p->data;
  for (size_t i = 0; i < pd.px.size(); ++i) {
    const uint32_t off = pd.px[i];
    if (pd.noted[off / pd.width] || data[off] == pd.px_old[i]) continue;
    r->px.push_back(off);
    r->bytes.push_back(pd.px_old[i]);
    r->bytes.push_back(data[off]);
  }
  if (r->px.empty()) return nullptr;
  if (r->px.size() < pd.px.size()) {
    r->px.shrink_to_fit();
    r->bytes.shrink_to_fit();
  }
  return r;
}

// The changes of one picture's noted rows and pixels, as records.
void finish_pending(const Pending& pd, std::vector<std::unique_ptr<Record>>& out) {
  const QOR_PICTURE* p = pd.p;
  if (p->data == nullptr || p->width != pd.width || p->height != pd.height) return;
  if (auto r = finish_rows(pd)) out.push_back(std::move(r));
  if (!pd.px.empty())
    if (auto r = finish_pixels(pd)) out.push_back(std::move(r));
}

// ---- Steps --------------------------------------------------------------------------------

struct Step {
  uint64_t id = 0;
  // The states of the pictures and of the palette before the step; a step that leaves one of
  // them alone keeps its state.
  uint64_t pics_before = 0, pal_before = 0;
  bool pics = false, palette = false;
  int pic_before = 0, pic_after = 0;
  // The set's names before and after: a step that changed them (Clear All) gives them back.
  SET_NAMES names_before, names_after;
  std::vector<std::unique_ptr<Record>> records;
  size_t bytes = 0;
  bool done = true;

  Step() = default;
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  ~Step() {
    for (auto& r : records) r->release(done);
  }
};

struct History {
  std::vector<std::unique_ptr<Step>> undo, redo;  // oldest first; redo: the next to redo last
  std::unique_ptr<Step> open;
  std::vector<Pending> pending;
  int depth = 0;
  bool loose = false;  // a step opened by a record outside begin/end
  uint64_t next_id = 1;
  uint64_t pics_state = 0, pal_state = 0, pics_clean = 0, pal_clean = 0;
  bool clean_pics_at_close = false, clean_pal_at_close = false;  // marked inside an open step
  size_t bytes = 0;
  size_t budget = HISTORY_BUDGET;
  long reserve = HISTORY_HEAP_RESERVE;
};

History history;

History& h() { return history; }

void drop_oldest() {
  History& s = h();
  s.bytes -= s.undo.front()->bytes;
  s.undo.erase(s.undo.begin());
}

void drop_redo() {
  History& s = h();
  while (!s.redo.empty()) {
    s.bytes -= s.redo.back()->bytes;
    s.redo.pop_back();
  }
}

// Keeps the history within its budget and the far heap's reserve, dropping the oldest steps first
// and, if that is not enough, the steps that could be redone; the newest done step always stays.
void trim() {
  History& s = h();
  auto heap_short = [&] { return farcoreleft() < s.reserve; };
  while (!s.undo.empty() && (s.bytes > s.budget || heap_short()) &&
         s.undo.size() + s.redo.size() > 1) {
    if (s.undo.size() > 1 || s.redo.empty()) {
      drop_oldest();
    } else {
      s.bytes -= s.redo.front()->bytes;
      s.redo.erase(s.redo.begin());
    }
  }
}

// The noted rows of one picture (all of them, or all pictures' with null) become records.
void flush_pending(const QOR_PICTURE* only) {
  History& s = h();
  for (size_t i = 0; i < s.pending.size();) {
    if (only != nullptr && s.pending[i].p != only) {
      ++i;
      continue;
    }
    finish_pending(s.pending[i], s.open->records);
    s.pending.erase(s.pending.begin() + static_cast<long>(i));
  }
}

// Whether a record still describes a change, once the step's changes are made; a set, picture
// or palette record takes its later state here.
bool finish_record(Record& r) {
  switch (r.kind) {
    case Kind::rows:
    case Kind::pixels: return true;
    case Kind::picture: return !same_picture(r.obj, r.other);
    case Kind::set:
      clear_beyond_count(*r.before);
      r.after = std::make_unique<Arrangement>(Arrangement::now());
      return !(*r.after == *r.before);
    case Kind::palette:
      if (pal == nullptr) return false;
      r.new_pal.assign(pal, pal + 768);
      return r.old_pal != r.new_pal;
    case Kind::offsets: return r.old_x != r.new_x || r.old_y != r.new_y;
    case Kind::remap: return !identity(r.map);
  }
  return false;
}

void close_records();

void open_step() {
  History& s = h();
  trim();
  take_open_sum();
  s.open = std::make_unique<Step>();
  s.open->pic_before = current_pic;
  s.open->names_before = current_set_names();
}

// A clean mark made inside a step names the state the step leaves.
void apply_clean_marks() {
  History& s = h();
  if (s.clean_pics_at_close) s.pics_clean = s.pics_state;
  if (s.clean_pal_at_close) s.pal_clean = s.pal_state;
  s.clean_pics_at_close = s.clean_pal_at_close = false;
}

void close_step() {
  History& s = h();
  if (!s.open) return;
  close_records();
  apply_clean_marks();
  trim();
}

void close_records() {
  History& s = h();
  flush_pending(nullptr);
  std::unique_ptr<Step> step = std::move(s.open);
  s.loose = false;
  auto& recs = step->records;
  for (size_t i = 0; i < recs.size();) {
    if (finish_record(*recs[i])) {
      ++i;
    } else {
      recs[i]->release(true);  // a picture copy that turned out the same
      recs.erase(recs.begin() + static_cast<long>(i));
    }
  }
  check_step(recs);
  if (recs.empty()) return;
  drop_redo();
  step->id = s.next_id++;
  step->pic_after = current_pic;
  step->names_after = current_set_names();
  for (const auto& r : recs) {
    step->bytes += r->size();
    (r->kind == Kind::palette ? step->palette : step->pics) = true;
  }
  step->pics_before = s.pics_state;
  step->pal_before = s.pal_state;
  if (step->pics) s.pics_state = step->id;
  if (step->palette) s.pal_state = step->id;
  s.bytes += step->bytes;
  s.undo.push_back(std::move(step));
}

// A record outside begin/end opens a step of its own, closed by the next use of the history.
void ensure_open() {
  History& s = h();
  if (s.open) return;
  open_step();
  s.loose = true;
}

void close_loose() {
  if (h().loose && h().depth == 0) close_step();
}

// The step's record of this kind (and picture), if any.
Record* open_record(Kind k, const QOR_PICTURE* obj) {
  for (auto& r : h().open->records)
    if (r->kind == k && r->obj == obj) return r.get();
  return nullptr;
}

Record& add_record(Kind k) {
  History& s = h();
  s.open->records.push_back(std::make_unique<Record>(k));
  return *s.open->records.back();
}

Pending* pending_for(QOR_PICTURE* p) {
  History& s = h();
  for (Pending& pd : s.pending)
    if (pd.p == p) return &pd;
  if (p == nullptr || p->data == nullptr || p->width == 0 || p->height == 0) return nullptr;
  s.pending.emplace_back();
  Pending& pd = s.pending.back();
  pd.p = p;
  pd.width = p->width;
  pd.height = p->height;
  pd.noted.assign(p->height, 0);
  return &pd;
}

// Moves one step between the lists; the set must be as the step left it.
bool move_step(bool undo) {
  History& s = h();
  auto& from = undo ? s.undo : s.redo;
  auto& to = undo ? s.redo : s.undo;
  Step& step = *from.back();
  auto& recs = step.records;
  const size_t n = recs.size();
  for (size_t k = 0; k < n; ++k) {
    Record& r = *recs[undo ? n - 1 - k : k];
    if (!apply(r, undo)) {
      // Changed outside the history: what was applied is undone again, and the history, which no
      // longer describes the set, is given up.
      for (size_t j = k; j-- > 0;) apply(*recs[undo ? n - 1 - j : j], !undo);
      history_free();
      return false;
    }
  }
  step.done = !undo;
  if (step.pics) s.pics_state = undo ? step.pics_before : step.id;
  if (step.palette) s.pal_state = undo ? step.pal_before : step.id;
  current_pic = undo ? step.pic_before : step.pic_after;
  if (step.names_before != step.names_after) {
    if (undo)
      restore_set_names(step.names_after, step.names_before);
    else
      restore_set_names(step.names_before, step.names_after);
  }
  to.push_back(std::move(from.back()));
  from.pop_back();
  return true;
}

}  // namespace

boolean history_recording = TRUE;

void swap_pictures(QOR_PICTURE* a, QOR_PICTURE* b) {
  std::swap(a->x_offset, b->x_offset);
  std::swap(a->y_offset, b->y_offset);
  std::swap(a->width, b->width);
  std::swap(a->height, b->height);
  std::swap(a->image_size, b->image_size);
  std::swap(a->null_bytes, b->null_bytes);
  std::swap(a->rle, b->rle);
  std::swap(a->data, b->data);
}

void remap_pixels(uint8_t* pixels, size_t count, const uint8_t* map) {
  // Eight lookups a word: loads and stores of whole words instead of bytes.
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t w;
    std::memcpy(&w, pixels + i, 8);
    uint64_t out = 0;
    for (int k = 0; k < 8; ++k) out |= static_cast<uint64_t>(map[(w >> (8 * k)) & 0xFF]) << (8 * k);
    std::memcpy(pixels + i, &out, 8);
  }
  for (; i < count; ++i) pixels[i] = map[pixels[i]];
}

int picture_slot(const void* pic) {
  if (pic == nullptr) return -1;
  if (current_pic >= 0 && current_pic < MAX_QOR_PICS && pictures.pics[current_pic] == pic)
    return current_pic;
  for (int i = 0; i < MAX_QOR_PICS; ++i)
    if (pictures.pics[i] == pic) return i;
  return -1;
}

void history_begin() {
  History& s = h();
  close_loose();
  if (s.depth++ == 0) open_step();
}

void history_end() {
  History& s = h();
  if (s.depth == 0) {
    close_loose();
    return;
  }
  if (--s.depth == 0) close_step();
}

void history_rows(int pic, int y0, int y1) {
  History& s = h();
  QOR_PICTURE* p = slot_picture(pic);
  if (p == nullptr || !history_recording) return;
  ensure_open();
  Pending* pd = !s.pending.empty() && s.pending.back().p == p ? &s.pending.back() : pending_for(p);
  if (pd == nullptr) return;
  if (y0 < 0) y0 = 0;
  if (y1 >= pd->height) y1 = pd->height - 1;
  const size_t w = pd->width;
  if (!pd->old && y0 <= y1) pd->old.reset(new uint8_t[w * pd->height]);
  for (int y = y0; y <= y1; ++y) {
    if (pd->noted[y]) continue;
    pd->noted[y] = 1;
    std::memcpy(pd->old.get() + y * w, p->data + y * w, w);
  }
  // Pixels noted before their row keep the older values.
  for (size_t i = 0; i < pd->px.size(); ++i) {
    const size_t y = pd->px[i] / w;
    if (static_cast<int>(y) >= y0 && static_cast<int>(y) <= y1) pd->old[pd->px[i]] = pd->px_old[i];
  }
}

// Called for every pixel of a stroke: the common case (the same picture, a pixel not yet noted)
// takes a few instructions.
void history_pixel(int pic, int x, int y) {
  History& s = history;
  if (pic < 0 || pic >= MAX_QOR_PICS || !history_recording) return;
  QOR_PICTURE* p = pictures.pics[pic];
  if (p == nullptr) return;
  if (!s.open) ensure_open();
  Pending* pd = !s.pending.empty() && s.pending.back().p == p ? &s.pending.back() : pending_for(p);
  if (pd == nullptr || x < 0 || y < 0 || x >= pd->width || y >= pd->height || pd->noted[y]) return;
  const uint32_t off = static_cast<uint32_t>(y) * pd->width + static_cast<uint32_t>(x);
  if (pd->seen.empty()) {
    pd->seen.assign((static_cast<size_t>(pd->width) * pd->height + 63) / 64, 0);
    pd->px.reserve(1024);
    pd->px_old.reserve(1024);
  }
  uint64_t& word = pd->seen[off >> 6];
  const uint64_t bit = 1ULL << (off & 63);
  if (word & bit) return;
  word |= bit;
  pd->px.push_back(off);
  pd->px_old.push_back(p->data[off]);
}

void history_picture(int pic) {
  History& s = h();
  QOR_PICTURE* p = slot_picture(pic);
  if (p == nullptr || !history_recording) return;
  ensure_open();
  // Rows already noted come before the new state; a picture record is reused only while nothing
  // later in the step names the picture.
  flush_pending(p);
  auto& recs = s.open->records;
  for (size_t i = recs.size(); i-- > 0;) {
    if (recs[i]->obj != p) continue;
    if (recs[i]->kind == Kind::picture) return;
    break;
  }
  Record& r = add_record(Kind::picture);
  r.obj = p;
  r.other = copy_picture(p);
}

void history_offsets(int pic, int16_t x, int16_t y) {
  History& s = h();
  QOR_PICTURE* p = slot_picture(pic);
  if (p == nullptr || !history_recording) return;
  ensure_open();
  // The newest record of the picture, when it is one of its offsets, takes the later words: a
  // command that moves a picture twice keeps one record.
  auto& recs = s.open->records;
  for (size_t i = recs.size(); i-- > 0;) {
    if (recs[i]->obj != p) continue;
    if (recs[i]->kind == Kind::offsets) {
      recs[i]->new_x = x;
      recs[i]->new_y = y;
      return;
    }
    break;
  }
  Record& r = add_record(Kind::offsets);
  r.obj = p;
  r.old_x = p->x_offset;
  r.old_y = p->y_offset;
  r.new_x = x;
  r.new_y = y;
}

void history_set() {
  if (!history_recording) return;
  ensure_open();
  if (open_record(Kind::set, nullptr) != nullptr) return;
  // Pictures left beyond the set by a failed load are not part of it and would muddle the record.
  clear_beyond_count(Arrangement());
  add_record(Kind::set).before = std::make_unique<Arrangement>(Arrangement::now());
}

void history_palette() {
  if (!history_recording) return;
  ensure_open();
  if (pal == nullptr || open_record(Kind::palette, nullptr) != nullptr) return;
  add_record(Kind::palette).old_pal.assign(pal, pal + 768);
}

void history_remap(const uint8_t* map) {
  History& s = h();
  if (!history_recording) return;
  ensure_open();
  // Rows noted before come before the remap, as their own records.
  flush_pending(nullptr);
  std::vector<QOR_PICTURE*> objs;
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i)
    if (pictures.pics[i] != nullptr && pictures.pics[i]->data != nullptr)
      objs.push_back(pictures.pics[i]);
  auto& recs = s.open->records;
  Record* r = !recs.empty() && recs.back()->kind == Kind::remap && recs.back()->objs == objs
                  ? recs.back().get()
                  : nullptr;
  if (r == nullptr) {
    r = &add_record(Kind::remap);
    r->objs = std::move(objs);
    for (int i = 0; i < 256; ++i) r->map[i] = static_cast<uint8_t>(i);
  }
  // Remaps in a row are one: the map after the earlier ones.
  for (int i = 0; i < 256; ++i) r->map[i] = map[r->map[i]];
  for (int i = 0; i < 256; ++i) r->inverse[r->map[i]] = static_cast<uint8_t>(i);
}

boolean history_undo() {
  History& s = h();
  close_loose();
  if (s.depth > 0 || s.undo.empty()) return FALSE;
  return to_boolean(move_step(true));
}

boolean history_redo() {
  History& s = h();
  close_loose();
  if (s.depth > 0 || s.redo.empty()) return FALSE;
  return to_boolean(move_step(false));
}

boolean pictures_dirty() {
  close_loose();
  return to_boolean(h().pics_state != h().pics_clean || h().pal_state != h().pal_clean);
}

boolean history_pictures_dirty() {
  close_loose();
  return to_boolean(h().pics_state != h().pics_clean);
}

boolean history_palette_dirty() {
  close_loose();
  return to_boolean(h().pal_state != h().pal_clean);
}

boolean history_changing() {
  const History& s = h();
  return to_boolean(s.open && (!s.open->records.empty() || !s.pending.empty()));
}

void history_mark_clean() {
  history_mark_clean_pictures();
  history_mark_clean_palette();
}

void history_mark_clean_pictures() {
  close_loose();
  if (h().open)
    h().clean_pics_at_close = true;
  else
    h().pics_clean = h().pics_state;
}

void history_mark_clean_palette() {
  close_loose();
  if (h().open)
    h().clean_pal_at_close = true;
  else
    h().pal_clean = h().pal_state;
}

void history_free() {
  History& s = h();
  close_step();  // an open step takes over what it removed, and is then freed with the rest
  s.depth = 0;
  s.undo.clear();
  while (!s.redo.empty()) s.redo.pop_back();  // newest first, so each frees what it added
  // Their blocks too, so that the memory report balances.
  std::vector<std::unique_ptr<Step>>().swap(s.undo);
  std::vector<std::unique_ptr<Step>>().swap(s.redo);
  std::vector<Pending>().swap(s.pending);
  s.bytes = 0;
  s.loose = false;
  // The state can no longer be reached by undo; a clean mark on it stays true.
}

void history_set_check_handler(HISTORY_CHECK_HANDLER handler) {
#ifndef NDEBUG
  check_handler = handler != nullptr ? handler : report_unnoted;
#else
  (void)handler;
#endif
}

void history_set_limits(size_t budget, long heap_reserve) {
  h().budget = budget;
  h().reserve = heap_reserve;
  trim();
}

int history_undo_count() { return static_cast<int>(h().undo.size()); }
int history_redo_count() { return static_cast<int>(h().redo.size()); }
size_t history_bytes() { return h().bytes; }
