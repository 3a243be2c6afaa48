// The marks on palette entries and where they are kept.
#include "palette_marks.h"

bool colour_protected[256];
bool colour_not_for_matching[256];

int protected_count() {
  int n = 0;
  for (bool p : colour_protected) n += p ? 1 : 0;
  return n;
}

void palette_marks_changed() {}

void palette_marks_load() {}
