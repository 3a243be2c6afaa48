// qorpic: the small JSON that manifests and info --json need: one value type, a bounded parser
// and the quoting of strings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorpic {

struct JSON {
  enum class TYPE { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT };
  TYPE type = TYPE::NUL;
  bool boolean_value = false;
  double number = 0;
  std::string text;
  std::vector<JSON> items;                            // ARRAY
  std::vector<std::pair<std::string, JSON>> members;  // OBJECT, in file order

  // The member named key of an object, or null.
  const JSON* get(const std::string& key) const;
  // A whole number in [lo, hi] (false when absent, of another type or out of range).
  bool integer(const std::string& key, long lo, long hi, long* out) const;
};

// Parses a whole text; false with a reason (and the line) in *error.
bool parse_json(const std::string& text, JSON* out, std::string* error);

// s as a JSON string, quotes included.
std::string json_string(const std::string& s);

}  // namespace qorpic
