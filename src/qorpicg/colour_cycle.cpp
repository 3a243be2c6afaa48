// The colour-cycling preview.
#include "palette_marks.h"

COLOUR_CYCLE colour_cycle;

void colour_cycle_changed() {}
