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

// Strings are bytes. A file name need not be UTF-8, while JSON text must be: each byte of a string
// that is not part of a well-formed UTF-8 character is written as the escape \udcXX (XX the byte,
// 80 to ff; the lone low surrogates that Python's "surrogateescape" uses for such bytes), and read
// back as that byte. Other lone surrogates are refused; raw bytes in a string are read as they
// stand.
constexpr unsigned BYTE_ESCAPE = 0xDC00;

// Parses a whole text by RFC 8259 (decimal numbers only, each name once per object); false with a
// reason (and the line) in *error.
bool parse_json(const std::string& text, JSON* out, std::string* error);

// s as a JSON string, quotes included: valid UTF-8 whatever the bytes of s.
std::string json_string(const std::string& s);

}  // namespace qorpic
