// Readings that end sooner than the file said, as when a file shrinks while it is read or the
// disk fails: the PCX tests link fread through short_read.cpp, which hands reads on unchanged
// until a test arms it.
#pragma once

#include <cstddef>

namespace short_read {
// While armed, each read of fewer than `below` bytes gives back only half of what it asks for.
void arm(size_t below);
void disarm();
}  // namespace short_read
