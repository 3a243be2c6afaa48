/*
 * Checks the behaviour of DBLLIST, a doubly linked list with a cursor whose entries hold byte
 * copies of what was added. A typical test fills a list at the tail, places the cursor with
 * goto_head() and repeated next(), runs one operation and compares the order through contents(),
 * which also checks both link directions, the tail and the stored count. The cursor is compared
 * separately, by entry pointer or body, because operations differ in whether they keep, clear or
 * set it. Two tests use the heap functions of dos.h, one to make an allocation fail and one to see
 * that memory comes back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbllist.h"
#include "dos.h"

namespace {

// Passes the length with the terminator included, since the list copies by byte count and text()
// and contents() read the bodies as C strings. The member pointer lets one helper drive add_head,
// add_tail and add_current, which share a signature.
void add_text(DBLLIST& l, const char* s, void* (DBLLIST::*op)(const void*, const unsigned)) {
  (l.*op)(s, static_cast<unsigned>(std::strlen(s) + 1));
}

// Building a std::string from a null pointer is undefined, so a missing body becomes "<null>" and
// shows up as an ordinary mismatch.
std::string text(void* body) { return body ? static_cast<const char*>(body) : "<null>"; }

// Walks head to tail along next and back along prev, checking the links agree.
std::vector<std::string> contents(const DBLLIST& l) {
  std::vector<std::string> out;
  const DBLENTRY* prev = nullptr;
  unsigned n = 0;
  for (const DBLENTRY* e = l.head; e; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    out.push_back(static_cast<const char*>(e->body));
    prev = e;
    n++;
  }
  // After the loop prev is the last entry reached, or null if there was no head, so this also
  // checks the tail of an empty list.
  EXPECT_EQ(l.tail, prev);
  EXPECT_EQ(l.num_entries, n);
  return out;
}

// The call's parentheses keep the commas of the braced list from splitting the arguments of the
// EXPECT macros.
std::vector<std::string> L(std::initializer_list<const char*> items) {
  return std::vector<std::string>(items.begin(), items.end());
}

}  // namespace

TEST(Dbllist, FirstAddOfEachKindMakesHeadTailAndCurrent) {
  for (auto op : {&DBLLIST::add_head, &DBLLIST::add_tail, &DBLLIST::add_current}) {
    DBLLIST l;
    add_text(l, "a", op);
    EXPECT_EQ(l.head, l.tail);
    EXPECT_EQ(l.current, l.head);
    EXPECT_EQ(l.count(), 1u);
    EXPECT_EQ(text(l.get_current()), "a");
  }
}

TEST(Dbllist, AddHeadAndTailLeaveTheCursor) {
  DBLLIST l;
  add_text(l, "b", &DBLLIST::add_tail);
  // The first add has set the cursor to "b"; the pointer is kept so that the later check compares
  // the entry itself, not just its text.
  DBLENTRY* cursor = l.current;
  EXPECT_EQ(text(l.add_head("a", 2)), "a");
  EXPECT_EQ(text(l.add_tail("c", 2)), "c");
  EXPECT_EQ(l.current, cursor);
  EXPECT_EQ(contents(l), L({"a", "b", "c"}));
}

TEST(Dbllist, AddCurrentInsertsBeforeCursorOrAppends) {
  struct Case {
    const char* name;
    int cursor;  // index to put the cursor on, -1 for none
    std::vector<std::string> expect;
    const char* current_after;
  } cases[] = {
      {"on head", 0, L({"new", "a", "b", "c"}), "a"},
      {"in middle", 1, L({"a", "new", "b", "c"}), "b"},
      {"on tail", 2, L({"a", "b", "new", "c"}), "c"},
      {"no cursor", -1, L({"a", "b", "c", "new"}), "c"},
  };
  // With cursor 1, goto_head() and one next() reach "b", and "new" is linked in before it. The
  // value add_current() returns is the body at the cursor afterwards, here "b", and not that of
  // the new entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBLLIST l;
    for (const char* s : {"a", "b", "c"}) add_text(l, s, &DBLLIST::add_tail);
    l.goto_head();
    for (int i = 0; i < c.cursor; i++) l.next();
    // goto_head() has just put the cursor on "a", so the case without one has to clear it by hand.
    if (c.cursor < 0) l.current = nullptr;
    EXPECT_EQ(text(l.add_current("new", 4)), c.current_after);
    EXPECT_EQ(text(l.get_current()), c.current_after);
    EXPECT_EQ(contents(l), c.expect);
  }
}

TEST(Dbllist, SortedInsertionThroughAddCurrent) {
  // The list box's pattern: position the cursor on the first greater entry, or none.
  DBLLIST l;
  for (const char* s : {"m", "c", "x", "a", "p"}) {
    // When "p" arrives the list is a, c, m, x: the walk passes the first three and stops on "x",
    // so "p" goes before it. For "x" itself next() runs off the end, the cursor is null and
    // add_current() appends. Starting again from the head matters, as the previous insertion left
    // the cursor elsewhere.
    void* body = l.goto_head();
    while (body && std::strcmp(static_cast<char*>(body), s) < 0) body = l.next();
    l.add_current(s, 2);
  }
  EXPECT_EQ(contents(l), L({"a", "c", "m", "p", "x"}));
}

TEST(Dbllist, DeleteEntryClearsCursor) {
  struct Case {
    int cursor;
    std::vector<std::string> expect;
  } cases[] = {{0, L({"b", "c"})}, {1, L({"a", "c"})}, {2, L({"a", "b"})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    DBLLIST l;
    for (const char* s : {"a", "b", "c"}) add_text(l, s, &DBLLIST::add_tail);
    l.goto_head();
    for (int i = 0; i < c.cursor; i++) l.next();
    EXPECT_EQ(l.delete_entry(), TRUE);
    EXPECT_EQ(l.current, nullptr);
    EXPECT_EQ(l.get_current(), nullptr);
    EXPECT_EQ(l.next(), nullptr);  // a null cursor does not restart at the head
    EXPECT_EQ(contents(l), c.expect);
    // The first deletion left no cursor, so there is nothing to delete and the call reports FALSE.
    EXPECT_EQ(l.delete_entry(), FALSE);
  }
}

TEST(Dbllist, DeletingTheOnlyEntryEmptiesTheList) {
  DBLLIST l;
  l.add_tail("a", 2);
  // No positioning is needed here, because adding to an empty list already made "a" current.
  EXPECT_EQ(l.delete_entry(), TRUE);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  EXPECT_EQ(l.count(), 0u);
  l.add_tail("b", 2);  // and the list is usable again
  EXPECT_EQ(contents(l), L({"b"}));
}

TEST(Dbllist, TraversalAndEmptyListCursor) {
  DBLLIST l;
  EXPECT_EQ(l.goto_head(), nullptr);
  EXPECT_EQ(l.goto_tail(), nullptr);
  EXPECT_EQ(l.current, nullptr);

  for (const char* s : {"a", "b"}) add_text(l, s, &DBLLIST::add_tail);
  EXPECT_EQ(text(l.goto_tail()), "b");
  EXPECT_EQ(l.next(), nullptr);
  EXPECT_EQ(text(l.goto_head()), "a");
  EXPECT_EQ(text(l.next()), "b");
  EXPECT_EQ(l.next(), nullptr);

  DBLLIST empty;
  // An entry of the other list serves as a marker: if goto_head() wrote the cursor of an empty
  // list, the marker would be gone.
  empty.current = l.head;  // a cursor an empty list leaves alone
  EXPECT_EQ(empty.goto_head(), nullptr);
  EXPECT_EQ(empty.current, l.head);
  // The entry belongs to l, so the borrowed pointer is dropped before the lists are destroyed.
  empty.current = nullptr;
}

TEST(Dbllist, DeleteListEmptiesAndAllowsReuse) {
  DBLLIST l;
  for (const char* s : {"a", "b", "c"}) add_text(l, s, &DBLLIST::add_tail);
  l.delete_list();
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  EXPECT_EQ(l.current, nullptr);
  EXPECT_EQ(l.hold, nullptr);
  EXPECT_EQ(l.count(), 0u);
  // Clearing a list that is already empty must do no harm; the add that follows shows it can still
  // be filled.
  l.delete_list();
  add_text(l, "d", &DBLLIST::add_head);
  EXPECT_EQ(contents(l), L({"d"}));
}

TEST(Dbllist, AddListMovesAllEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> dest, src, expect;
  } cases[] = {
      {"into empty", {}, L({"a", "b"}), L({"a", "b"})},
      {"empty source", L({"x"}), {}, L({"x"})},
      {"append", L({"x", "y"}), L({"a", "b"}), L({"x", "y", "a", "b"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBLLIST dest, src;
    for (const auto& s : c.dest) dest.add_tail(s.c_str(), static_cast<unsigned>(s.size() + 1));
    for (const auto& s : c.src) src.add_tail(s.c_str(), static_cast<unsigned>(s.size() + 1));
    if (c.dest.empty()) dest.current = nullptr;
    DBLENTRY* cursor = dest.current;
    dest.add_list(&src);
    EXPECT_EQ(contents(dest), c.expect);
    // For the empty destination this expects a cursor that stays null although entries arrived,
    // unlike add_tail(), which sets it on the first entry.
    EXPECT_EQ(dest.current, cursor);
    // The source has to let go of the entries completely, or both lists would release them when
    // destroyed.
    EXPECT_EQ(src.head, nullptr);
    EXPECT_EQ(src.tail, nullptr);
    EXPECT_EQ(src.current, nullptr);
    EXPECT_EQ(src.count(), 0u);
  }
}

TEST(Dbllist, MoveEntryTakesTheSourcesCurrent) {
  struct Case {
    int cursor;
    std::vector<std::string> src_after, dest_after;
  } cases[] = {
      {0, L({"b", "c"}), L({"x", "a"})},
      {1, L({"a", "c"}), L({"x", "b"})},
      {2, L({"a", "b"}), L({"x", "c"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    DBLLIST src, dest;
    for (const char* s : {"a", "b", "c"}) add_text(src, s, &DBLLIST::add_tail);
    add_text(dest, "x", &DBLLIST::add_tail);
    src.goto_head();
    for (int i = 0; i < c.cursor; i++) src.next();
    // Comparing pointers proves that the entry is relinked and not copied.
    DBLENTRY* moved = src.current;
    DBLENTRY* dest_cursor = dest.current;
    dest.move_entry(&src);
    EXPECT_EQ(src.current, moved);  // still designates the moved entry
    EXPECT_EQ(dest.tail, moved);
    EXPECT_EQ(dest.current, dest_cursor);
    // The source's cursor still points at an entry that now hangs in dest, so it is put back on
    // the source's own head before further use.
    src.goto_head();
    EXPECT_EQ(contents(src), c.src_after);
    EXPECT_EQ(contents(dest), c.dest_after);
  }

  DBLLIST one, empty;
  one.add_tail("only", 5);
  empty.move_entry(&one);
  EXPECT_EQ(contents(empty), L({"only"}));
  EXPECT_EQ(one.head, nullptr);
  EXPECT_EQ(one.count(), 0u);
  // After the move the cursor of one still designates the entry now owned by empty; clearing it
  // produces the case without a current entry.
  one.current = nullptr;
  empty.move_entry(&one);  // no current entry: nothing happens
  empty.move_entry(nullptr);
  EXPECT_EQ(contents(empty), L({"only"}));
}

TEST(Dbllist, BodiesAreCopiesOwnedByTheEntries) {
  char data[] = "keep";
  unsigned char bytes[3] = {0, 0xFF, 7};
  DBLLIST l;
  void* body = l.add_tail(data, sizeof data);
  void* raw = l.add_tail(bytes, sizeof bytes);
  EXPECT_NE(body, static_cast<void*>(data));
  data[0] = 'X';
  EXPECT_EQ(text(body), "keep");
  EXPECT_EQ(std::memcmp(raw, bytes, 3), 0);  // a byte copy, zeros included
  EXPECT_EQ(l.tail->size, 3u);
  l.delete_list();
  EXPECT_STREQ(data, "Xeep");  // the caller's data survives the entries
}

TEST(DbllistDeathTest, ExhaustedMemoryEndsThroughBug) {
  struct Case {
    long room;  // bytes left on the heap
    std::string detail;
  } cases[] = {
      {8, "    DBLENTRY *DBLLIST::create() - *hold (" + std::to_string(sizeof(DBLENTRY)) + ")\n"},
      {200, "    DBLENTRY *DBLLIST::create() - *hold->body (1000)\n"},
  };
  static char data[1000];
  // Each adding call allocates the entry first and its body second. With 8 bytes left the entry
  // fails and its size is reported; with 200 left the entry fits but the 1000-byte body does not.
  // EXPECT_EXIT runs the statement in a child process, so the lowered heap limit does not reach
  // other tests.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EXIT(
        {
          DBLLIST l;
          dos_set_heap_size(dos_heap_used() + c.room);
          l.add_tail(data, sizeof data);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr("BUG: Could not allocate memory for pointer!\n"),
                         ::testing::HasSubstr(c.detail)));
  }
}

TEST(Dbllist, EntriesAndBodiesAreGivenBack) {
  const long free_before = farcoreleft();
  {
    DBLLIST l;
    // One of the ten entries goes through delete_entry() and the other nine through the destructor
    // at the end of the block, so both ways of releasing are measured.
    for (int i = 0; i < 10; i++) l.add_tail("entry", 6);
    EXPECT_LT(farcoreleft(), free_before);
    l.goto_head();
    l.delete_entry();
  }
  EXPECT_EQ(farcoreleft(), free_before);
}
