// qorpic: how many pictures a game file holds, told from its headers alone, for the progress
// line's total before a batch starts.
#pragma once

#include <string>

namespace qorpic {

// The pictures the editor's loader would take from path (a folder part allowed): 1 for an IMG
// file, the entries of a CIF file up to its first compressed one, the records of a texture
// archive (at most 100). Reads only headers and record headers, never pixels. 0 for a file that
// cannot be opened, is of no known kind, or whose headers the loader would refuse. A texture
// archive whose rows are cut short still counts its records.
int count_pictures(const std::string& path);

}  // namespace qorpic
