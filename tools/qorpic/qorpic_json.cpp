// qorpic: a recursive-descent JSON parser, bounded in depth, for manifests that other programs
// or people may have edited.
#include "qorpic_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace qorpic {

namespace {

// Parses JSON text into a tree of JSON values and writes strings back as JSON. parse_json runs one
// PARSER over the text: value looks at the first byte and hands over to the method for that kind,
// and array and object call value again for what they hold. The methods share pos, the next unread
// byte, and error; a false return passes straight up to parse_json. json_string and the string
// parser mirror each other, so that bytes which are not UTF-8 survive a round trip.
constexpr int MAX_DEPTH = 64;

// Holds the text by reference, so the text must outlive the parser.
struct PARSER {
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
  // Moves pos only on a full match. It does not look past the word: in "nullx" the x is left for
  // the caller to refuse.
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

// For example, U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void put_utf8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Checks the length itself, so callers may pass a position near or past the end; *out is set only
// on success.
bool hex4(const std::string& s, size_t at, unsigned* out) {
  if (at + 4 > s.size()) return false;
  unsigned v = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = v;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Expects pos on the opening quote and leaves it after the closing one. It appends to *out, so
// callers pass an empty string.
bool PARSER::string(std::string* out) {
  ++pos;  // the opening quote
  while (pos < s.size() && s[pos] != '"') {
    const char c = s[pos++];
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
    if (c != '\\') {
      *out += c;  // bytes as they stand (a manifest of an earlier version may hold any)
      continue;
    }
    // A backslash as the last byte leaves the loop and ends in the missing quote error below.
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
        unsigned cp = 0, low = 0;
        if (!hex4(s, pos, &cp)) return fail("a \\u escape needs four hexadecimal digits");
        pos += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && pos + 1 < s.size() && s[pos] == '\\' &&
            s[pos + 1] == 'u' && hex4(s, pos + 2, &low) && low >= 0xDC00 && low <= 0xDFFF) {
          put_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          pos += 6;
        } else if (cp >= BYTE_ESCAPE + 0x80 && cp <= BYTE_ESCAPE + 0xFF) {
          *out += static_cast<char>(cp - BYTE_ESCAPE);  // a byte that is not UTF-8
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          return fail("a \\u escape of half a surrogate pair");
        } else {
          put_utf8(out, cp);
        }
        break;
      }
      default: return fail("an unknown escape in a string");
    }
  }
  if (pos >= s.size()) return fail("a string without its closing quote");
  ++pos;
  return true;
}

// Only the decimal form: no leading zeros, signs, hexadecimal or words such as Infinity.
bool PARSER::number(JSON* out) {
  const size_t start = pos;
  // Scans with a copy, so pos stays at the start of the number until all of it is accepted.
  size_t p = pos;
  if (p < s.size() && s[p] == '-') ++p;
  if (p < s.size() && s[p] == '0') {
    ++p;
    if (p < s.size() && (is_digit(s[p]) || s[p] == 'x' || s[p] == 'X'))
      return fail("a bad number (decimal digits only, without a leading zero)");
  } else if (p < s.size() && is_digit(s[p])) {
    while (p < s.size() && is_digit(s[p])) ++p;
  } else {
    return fail("a bad number");
  }
  if (p < s.size() && s[p] == '.') {
    if (++p >= s.size() || !is_digit(s[p])) return fail("a bad number (a digit must follow .)");
    while (p < s.size() && is_digit(s[p])) ++p;
  }
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    if (p >= s.size() || !is_digit(s[p])) return fail("a bad number (a digit must follow e)");
    while (p < s.size() && is_digit(s[p])) ++p;
  }
  // strtod also takes hexadecimal, infinity and nan, so it sees only the text checked above.
  const std::string digits = s.substr(start, p - start);
  const double v = std::strtod(digits.c_str(), nullptr);
  // 1e999 overflows to infinity and is refused here.
  if (!std::isfinite(v)) return fail("a number out of range");
  pos = p;
  out->type = JSON::TYPE::NUMBER;
  out->number = v;
  return true;
}

bool PARSER::array(JSON* out, int depth) {
  ++pos;
  out->type = JSON::TYPE::ARRAY;
  blanks();
  // An empty list is accepted only here, before the loop. After a comma a value must follow, so
  // "[1,]" fails.
  if (pos < s.size() && s[pos] == ']') return ++pos, true;
  for (;;) {
    // The element is filled in place; items does not grow again until value returns, so the
    // pointer stays good.
    out->items.emplace_back();
    if (!value(&out->items.back(), depth + 1)) return false;
    blanks();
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
  std::set<std::string> names;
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
    if (!names.insert(key).second)
      return fail("the name " + json_string(key.substr(0, 40)) + " appears twice in an object");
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
  // Bounds the recursion. The outermost value has depth 0, so 65 nested lists pass and the 66th is
  // refused.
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
  // Sets no type: *out has to be a fresh JSON, whose type is already NUL.
  if (c == 'n') return literal("null");
  if (c == '-' || (c >= '0' && c <= '9')) return number(out);
  return fail("unexpected character");
}

}  // namespace

// Returns a pointer into this object, good only while members is unchanged. Values other than
// objects have no members and give null.
const JSON* JSON::get(const std::string& key) const {
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

bool JSON::integer(const std::string& key, long lo, long hi, long* out) const {
  const JSON* v = get(key);
  // The range is tested before the cast, so the cast cannot overflow. 5.0 and 5e0 pass as 5, and
  // 5.5 is refused.
  if (v == nullptr || v->type != TYPE::NUMBER || v->number != std::floor(v->number) ||
      v->number < lo || v->number > hi)
    return false;
  *out = static_cast<long>(v->number);
  return true;
}

bool parse_json(const std::string& text, JSON* out, std::string* error) {
  PARSER p{text, 0, std::string()};
  *out = JSON();
  // On failure *out may hold the part parsed so far, so callers must go by the result.
  bool ok = p.value(out, 0);
  if (ok) {
    p.blanks();
    if (p.pos != text.size()) ok = p.fail("more text after the value");
  }
  if (!ok) *error = p.error;
  return ok;
}

namespace {

// The length of the well-formed UTF-8 character at s[at] (no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0 when the byte there starts none.
size_t utf8_length(const std::string& s, size_t at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c < 0x80) return 1;
  // 80 to C1 and F5 to FF match no line here and keep n at 0.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (c >= 0xE0 && c <= 0xEF) n = 3;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  // E0 80 80 would be an overlong form, ED A0 80 the surrogate D800, and F4 90 80 a value of
  // 0x110000; these bounds on the second byte exclude them.
  if (c == 0xE0) lo = 0xA0;
  if (c == 0xED) hi = 0x9F;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
  if (n == 0 || at + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[at + k]);
    if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

}  // namespace

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (size_t at = 0; at < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    const size_t n = utf8_length(s, at);
    if (n > 1) {
      out.append(s, at, n);
      at += n;
      continue;
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || n == 0) {  // a control character, or a byte that is not UTF-8
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", n == 0 ? BYTE_ESCAPE + c : c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace qorpic
