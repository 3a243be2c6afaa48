// Undoable steps of the tools: until the history lands these only mark where a step begins,
// what it changes, and where it ends.
#pragma once

inline void step_begin() {}
inline void step_rows(int /*pic*/, int /*y0*/, int /*y1*/) {}
inline void step_picture(int /*pic*/) {}
inline void step_set() {}
inline void step_end() {}
