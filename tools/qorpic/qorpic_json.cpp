// qorpic: a recursive-descent JSON parser, bounded in depth, for manifests that other programs
// or people may have edited.
#include "qorpic_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qorpic {

namespace {

// Turns JSON text into a tree of JSON values, and quotes strings for output. parse_json runs one
// PARSER, whose position and error are shared by its methods: value looks at one character and
// hands over to the reader for that kind, and array and object call value again one level deeper.
// A reader starts on the first character of its value and, on success, leaves pos just after it. A
// failure returns false through all levels, and the output may then be partly filled.
constexpr int MAX_DEPTH = 64;

struct PARSER {
  // A reference, not a copy: the text must outlive the parser.
  const std::string& s;
  size_t pos = 0;
  std::string error;

  bool fail(const std::string& what) {
    if (error.empty()) {
      int line = 1;
      for (size_t k = 0; k < pos && k < s.size(); ++k) line += s[k] == '\n';
      error = "line " + std::to_string(line) + ": " + what;
    }
    return false;
  }
  void blanks() {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
      ++pos;
  }
  // Moves pos only when the whole word matches. In "nullx" the null is accepted here, and the
  // caller then stumbles over the x.
  bool literal(const char* word) {
    size_t k = 0;
    while (word[k] != 0 && pos + k < s.size() && s[pos + k] == word[k]) ++k;
    if (word[k] != 0) return fail("unknown word");
    pos += k;
    return true;
  }
  bool value(JSON* out, int depth);
  bool string(std::string* out);
  bool number(JSON* out);
  bool array(JSON* out, int depth);
  bool object(JSON* out, int depth);
};

// Appends one code as UTF-8: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void put_utf8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends to *out without clearing it. Bytes from 0x80 up are copied as they are, so UTF-8 text
// passes through.
bool PARSER::string(std::string* out) {
  ++pos;  // the opening quote
  while (pos < s.size() && s[pos] != '"') {
    const char c = s[pos++];
    // Without the cast, a signed char from 0x80 up would be negative and count as a control
    // character.
    if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
    if (c != '\\') {
      *out += c;
      continue;
    }
    // A backslash that ends the text falls through to the missing quote error below.
    if (pos >= s.size()) break;
    const char e = s[pos++];
    switch (e) {
      case '"':
      case '\\':
      case '/': *out += e; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'u': {
        if (pos + 4 > s.size()) return fail("a short \\u escape");
        char* end = nullptr;
        const std::string hex = s.substr(pos, 4);
        const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 4) return fail("a bad \\u escape");
        put_utf8(out, static_cast<unsigned>(cp));
        pos += 4;
        break;
      }
      default: return fail("an unknown escape in a string");
    }
  }
  if (pos >= s.size()) return fail("a string without its closing quote");
  ++pos;
  return true;
}

bool PARSER::number(JSON* out) {
  const char* start = s.c_str() + pos;
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  // A number too large for a double, such as 1e999, comes back infinite and is refused.
  if (end == start || !std::isfinite(v)) return fail("a bad number");
  pos += static_cast<size_t>(end - start);
  out->type = JSON::TYPE::NUMBER;
  out->number = v;
  return true;
}

bool PARSER::array(JSON* out, int depth) {
  ++pos;
  out->type = JSON::TYPE::ARRAY;
  blanks();
  if (pos < s.size() && s[pos] == ']') return ++pos, true;
  for (;;) {
    // The item is added first and filled in place. Its address holds because the vector grows
    // again only after value has returned.
    out->items.emplace_back();
    if (!value(&out->items.back(), depth + 1)) return false;
    blanks();
    // A comma must be followed by a value: in "[1,]" value meets the ] and fails.
    if (pos < s.size() && s[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < s.size() && s[pos] == ']') return ++pos, true;
    return fail("expected , or ] in a list");
  }
}

bool PARSER::object(JSON* out, int depth) {
  ++pos;
  out->type = JSON::TYPE::OBJECT;
  blanks();
  if (pos < s.size() && s[pos] == '}') return ++pos, true;
  for (;;) {
    blanks();
    if (pos >= s.size() || s[pos] != '"') return fail("expected a quoted name");
    std::string key;
    if (!string(&key)) return false;
    blanks();
    if (pos >= s.size() || s[pos] != ':') return fail("expected : after a name");
    ++pos;
    // Repeated names are all kept in file order; get finds the first.
    out->members.emplace_back(key, JSON());
    if (!value(&out->members.back().second, depth + 1)) return false;
    blanks();
    if (pos < s.size() && s[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < s.size() && s[pos] == '}') return ++pos, true;
    return fail("expected , or } in an object");
  }
}

bool PARSER::value(JSON* out, int depth) {
  // The outermost value has depth 0, so 65 levels pass and the next fails. This bounds the use of
  // the stack.
  if (depth > MAX_DEPTH) return fail("nested too deeply");
  blanks();
  if (pos >= s.size()) return fail("the text ends where a value was expected");
  const char c = s[pos];
  if (c == '{') return object(out, depth);
  if (c == '[') return array(out, depth);
  if (c == '"') {
    out->type = JSON::TYPE::STRING;
    return string(&out->text);
  }
  if (c == 't' || c == 'f') {
    out->type = JSON::TYPE::BOOL;
    out->boolean_value = c == 't';
    return literal(c == 't' ? "true" : "false");
  }
  // Nothing is stored for null, since a new JSON already has type NUL.
  if (c == 'n') return literal("null");
  if (c == '-' || (c >= '0' && c <= '9')) return number(out);
  return fail("unexpected character");
}

}  // namespace

const JSON* JSON::get(const std::string& key) const {
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

// Both ends are included: 3.0 and 3e0 pass as 3, 3.5 does not. *out is left alone on failure.
bool JSON::integer(const std::string& key, long lo, long hi, long* out) const {
  const JSON* v = get(key);
  if (v == nullptr || v->type != TYPE::NUMBER || v->number != std::floor(v->number) ||
      v->number < lo || v->number > hi)
    return false;
  *out = static_cast<long>(v->number);
  return true;
}

bool parse_json(const std::string& text, JSON* out, std::string* error) {
  PARSER p{text, 0, std::string()};
  *out = JSON();
  bool ok = p.value(out, 0);
  if (ok) {
    // Blanks may follow the value, but "{} x" is an error.
    p.blanks();
    if (p.pos != text.size()) ok = p.fail("more text after the value");
  }
  if (!ok) *error = p.error;
  return ok;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace qorpic
