// DBLLIST: a doubly linked list of owned byte copies with a cursor, the container of the menus
// and list boxes. Each entry keeps its own copy of the data handed to an add operation; for texts
// pass strlen + 1 bytes so that the terminator is copied.
#pragma once

#include <cstdint>

#include "boolean.h"

class DBLENTRY {
 public:
  DBLENTRY* next;  // following entry, null at the tail
  DBLENTRY* prev;  // preceding entry, null at the head
  void* body;      // the entry's own copy of the data (released with far_free)
  uint16_t size;   // bytes in body

  DBLENTRY();
  // Frees the body and joins the neighbours to each other; the list's head and tail are the
  // list's business.
  ~DBLENTRY();
  DBLENTRY(const DBLENTRY&) = delete;
  DBLENTRY& operator=(const DBLENTRY&) = delete;
};

class DBLLIST {
 public:
  DBLENTRY* head;
  DBLENTRY* tail;
  DBLENTRY* current;  // the cursor; null: before the start or past the end
  DBLENTRY* hold;     // the entry most recently made by create
  uint16_t num_entries;

  DBLLIST();
  ~DBLLIST();
  DBLLIST(const DBLLIST&) = delete;
  DBLLIST& operator=(const DBLLIST&) = delete;

  uint16_t count();
  // A new unlinked entry holding a copy of bytes bytes of data (counted already); exhausted
  // memory ends the program through bug.
  DBLENTRY* create(const void* data, const unsigned bytes);
  void* add_head(const void* data, const unsigned bytes);  // cursor unchanged unless empty
  void* add_tail(const void* data, const unsigned bytes);  // cursor unchanged unless empty
  // Inserts before the cursor, or appends when there is none (the cursor then lands on the old
  // tail); returns the body of the entry that is current afterwards.
  void* add_current(const void* data, const unsigned bytes);
  boolean delete_entry();  // deletes the current entry; the cursor becomes null
  void delete_list();
  void* goto_head();  // null for an empty list, which leaves the cursor alone
  void* goto_tail();
  void* next();  // null past the tail; does not restart at the head
  void* get_current();
  void add_list(DBLLIST* list);    // moves all of list's entries to our end; list ends empty
  void move_entry(DBLLIST* list);  // moves list's current entry to our end; list->current
                                   // still points at it, so reposition it before use
};
