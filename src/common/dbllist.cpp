/*
 * Builds, walks and splices chains of entries whose data is copied into far-heap blocks owned by
 * the list. Adding goes through create, which makes and counts an entry, after which the add
 * operation links it in. An entry's destructor joins its neighbours but knows nothing of the list,
 * so the list operations put head, tail and hold right themselves. Splicing between lists hands
 * over the entries rather than copying them, so body addresses stay valid.
 */
#include "dbllist.h"

#include <cstring>
#include <new>

#include "dos.h"
#include "genutil.h"

DBLENTRY::DBLENTRY() : next(nullptr), prev(nullptr), body(nullptr), size(0) {}

DBLENTRY::~DBLENTRY() {
  if (body) far_free(body);
  if (prev) prev->next = next;
  if (next) next->prev = prev;
}

DBLLIST::DBLLIST()
    : head(nullptr), tail(nullptr), current(nullptr), hold(nullptr), num_entries(0) {}

DBLLIST::~DBLLIST() { delete_list(); }

uint16_t DBLLIST::count() { return num_entries; }

namespace {

// Entries live on the far heap like every other block, so exhaustion is seen here too.
DBLENTRY* new_entry() {
  void* p = far_malloc(sizeof(DBLENTRY));
  // Placement new, so the entry has to go back through free_entry; a plain delete would give a
  // far-heap block to the C++ heap.
  return p ? new (p) DBLENTRY : nullptr;
}

void free_entry(DBLENTRY* e) {
  e->~DBLENTRY();
  far_free(e);
}

}  // namespace

DBLENTRY* DBLLIST::create(const void* data, const unsigned bytes) {
  hold = new_entry();
  if (!hold)
    bug("Could not allocate memory for pointer!", "DBLENTRY *DBLLIST::create() - *hold (%d)",
        static_cast<int>(sizeof(DBLENTRY)));
  // An empty body still gets a block of its own, so that every entry has one to hand out.
  hold->body = far_malloc(bytes ? bytes : 1);
  if (!hold->body)
    bug("Could not allocate memory for pointer!", "DBLENTRY *DBLLIST::create() - *hold->body (%d)",
        static_cast<int>(bytes));
  // Null data with a nonzero size reserves the body but leaves its bytes as far_malloc delivered
  // them.
  if (bytes && data) std::memcpy(hold->body, data, bytes);
  if (!bytes) *static_cast<char*>(hold->body) = 0;
  hold->size = static_cast<uint16_t>(bytes);
  num_entries++;
  return hold;
}

void* DBLLIST::add_head(const void* data, const unsigned bytes) {
  DBLENTRY* e = create(data, bytes);
  if (!head) {
    head = tail = current = e;
  } else {
    e->next = head;
    head->prev = e;
    head = e;
  }
  return head->body;
}

void* DBLLIST::add_tail(const void* data, const unsigned bytes) {
  DBLENTRY* e = create(data, bytes);
  if (!tail) {
    head = tail = current = e;
  } else {
    tail->next = e;
    e->prev = tail;
    tail = e;
  }
  return tail->body;
}

void* DBLLIST::add_current(const void* data, const unsigned bytes) {
  DBLENTRY* e = create(data, bytes);
  // Must be noted before current moves to the old tail, or the append would be taken for an
  // insertion in front of it.
  const bool at_end = current == nullptr;
  if (at_end) current = tail;
  if (!tail) {
    head = tail = current = e;
  } else if (at_end) {
    e->prev = tail;
    e->next = nullptr;
    tail->next = e;
    tail = e;
  } else {
    // current->prev is read for both links before it is overwritten. Inserting X before B in A, B
    // gives A, X, B; the body returned is B's, while X itself is in hold.
    if (current->prev)
      current->prev->next = e;
    else
      head = e;
    e->next = current;
    e->prev = current->prev;
    current->prev = e;
  }
  return current->body;
}

boolean DBLLIST::delete_entry() {
  if (!current) return FALSE;
  // Head and tail step off the entry while its links are still intact; for a single entry both
  // become null.
  if (current == tail) {
    tail = tail->prev;
    if (tail) tail->next = nullptr;
  }
  if (current == head) {
    head = head->next;
    if (head) head->prev = nullptr;
  }
  if (hold == current) hold = nullptr;
  free_entry(current);
  current = nullptr;
  num_entries--;
  return TRUE;
}

void DBLLIST::delete_list() {
  // For A, B, C this frees B, then C, then A, so head stays valid throughout the loop.
  if (head) {
    while (head->next) free_entry(head->next);  // each destruction joins head to the one after
    free_entry(head);
  }
  head = tail = current = hold = nullptr;
  num_entries = 0;
}

void* DBLLIST::goto_head() {
  if (!head) return nullptr;
  current = head;
  return current->body;
}

void* DBLLIST::goto_tail() {
  if (!tail) return nullptr;
  current = tail;
  return current->body;
}

void* DBLLIST::next() {
  if (current) current = current->next;
  return current ? current->body : nullptr;
}

void* DBLLIST::get_current() { return current ? current->body : nullptr; }

void DBLLIST::add_list(DBLLIST* list) {
  if (!list || list == this) return;
  if (head) {
    if (list->head) {
      tail->next = list->head;
      list->head->prev = tail;
      tail = list->tail;
      num_entries += list->num_entries;
    }
  } else {
    // The cursor is not set here, so position it with goto_head or goto_tail before walking the
    // entries taken over.
    head = list->head;
    tail = list->tail;
    num_entries = list->num_entries;
  }
  // The other list has to let go of the entries, or its destructor would free what this list now
  // owns.
  list->head = list->tail = list->current = list->hold = nullptr;
  list->num_entries = 0;
}

void DBLLIST::move_entry(DBLLIST* list) {
  if (!list || !list->current) return;
  // list may be this very list: the entry is unlinked completely before tail is tested, so it just
  // goes to the end, even when it is the only one.
  DBLENTRY* e = list->current;
  if (e == list->head) list->head = e->next;
  if (e == list->tail) list->tail = e->prev;
  if (e->next) e->next->prev = e->prev;
  if (e->prev) e->prev->next = e->next;
  list->num_entries--;
  if (list->hold == e) list->hold = nullptr;
  if (tail) {
    tail->next = e;
    e->prev = tail;
    e->next = nullptr;
    tail = e;
    num_entries++;
  } else {
    head = tail = e;
    e->next = e->prev = nullptr;
    num_entries = 1;
  }
}
