// The manifest's text: the JSON reader takes RFC 8259 and refuses what lies beside it; strings
// of any bytes are written as UTF-8 and read back exactly; a manifest comes back as written.
#include <gtest/gtest.h>

#include <string>

#include "qorpic.h"
#include "qorpic_json.h"

namespace {

// Table-driven and round-trip checks of the JSON and manifest functions, run without touching the
// disk. The JSON tests feed text straight to the parser, or first through the string writer, whose
// output an independent UTF-8 checker also inspects. The manifest test serialises a filled
// structure, parses it and serialises it again, then embeds image names in handwritten JSON to see
// which are refused. Refusals are matched by a fragment of the error, so surrounding wording may
// change.
struct CASE {
  const char* text;
  const char* refusal;  // a piece of the reason, or nullptr when the text is accepted
};

// A doubled backslash reaches the parser as a JSON escape, while the single one in the last row is
// a real newline inside the string. In the accepted pair, d83d and de00 combine to 0x10000 +
// 0xF400 + 0x200 = U+1F600.
const CASE kJson[] = {
    {"[0, -0, 1.5, -2e3, 1E+2, 7e-1]", nullptr},
    {"{\"a\": \"\\u00e9\\ud83d\\ude00\\/\"}", nullptr},
    {"0x20", "a bad number"},
    {"032", "without a leading zero"},
    {"-", "a bad number"},
    {"1.", "a digit must follow ."},
    {"1e", "a digit must follow e"},
    {"+1", "unexpected character"},
    {".5", "unexpected character"},
    {"NaN", "unexpected character"},
    {"1e999", "out of range"},
    {"{\"a\": 1, \"a\": 2}", "\"a\" appears twice"},
    {"{\"a\": {\"b\": 1}, \"c\": {\"b\": 2}}", nullptr},  // the same name in two objects
    {"\"\\u12\"", "four hexadecimal digits"},
    {"\"\\u+123\"", "four hexadecimal digits"},
    {"\"\\ud800\"", "half a surrogate pair"},
    {"\"\\udc7f\"", "half a surrogate pair"},
    {"\"\\ud800\\u0041\"", "half a surrogate pair"},
    {"\"a\nb\"", "a control character"},
};

TEST(Json, TakesTheStandardAndRefusesTheRest) {
  for (const CASE& c : kJson) {
    qorpic::JSON j;
    std::string error;
    const bool ok = qorpic::parse_json(c.text, &j, &error);
    EXPECT_EQ(ok, c.refusal == nullptr) << c.text << ": " << error;
    if (c.refusal != nullptr) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.text << ": " << error;
    }
  }
}

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte decides the sequence length. Zero marks bytes that cannot start a character:
    // continuation bytes 80 to BF, C0 and C1, and F5 upwards.
    const size_t n = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
    // Checking the length first keeps the reads of s[i + k] below within the string.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    // ED followed by A0 to BF would encode D800 to DFFF, the surrogate halves, which UTF-8
    // excludes.
    if (n == 3 && c == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0) return false;
    // E0 followed by 80 to 9F would spell a value below 0x800, which must use a shorter form.
    if (n == 3 && c == 0xE0 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;
    i += n;
  }
  return true;
}

TEST(Json, AnyBytesAreWrittenAsUtf8AndReadBackExactly) {
  // The last name passes its length, 6, because construction from a plain literal would stop at
  // the zero byte.
  const std::string names[] = {"plain.png",
                               "caf\xc3\xa9 \xf0\x9f\x98\x80.png",  // UTF-8 as it stands
                               "\xe9t\xe9.png",
                               "\xff\xfe",
                               "\xc3",
                               "a\xc3(",
                               "\xed\xa0\x80",  // Latin-1, cut, surrogate
                               "\xc0\xaf",
                               "\xf4\x90\x80\x80",
                               "tab\tquote\"back\\slash\x01\x7f",
                               std::string("nul\0in", 6)};
  for (const std::string& name : names) {
    const std::string text = qorpic::json_string(name);
    EXPECT_TRUE(valid_utf8(text)) << text;
    qorpic::JSON j;
    std::string error;
    ASSERT_TRUE(qorpic::parse_json(text, &j, &error)) << text << ": " << error;
    EXPECT_EQ(j.text, name) << text;
  }
  // An earlier version wrote such bytes raw: they still read as they stand.
  qorpic::JSON j;
  std::string error;
  ASSERT_TRUE(qorpic::parse_json("\"\xe9t\xe9\"", &j, &error));
  EXPECT_EQ(j.text, "\xe9t\xe9");
}

TEST(Manifest, ComesBackAsWrittenAndRefusesNamesOutsideItsFolder) {
  qorpic::MANIFEST m;
  m.source = "\xe9t\xe9.cif";
  m.kind = "cif";
  // Indices run 2, 1, 0 against the list order, so sorting or renumbering while parsing would show
  // up in the comparison.
  for (int k = 0; k < 3; ++k) {
    qorpic::MANIFEST_PIC p;
    p.image = m.source + "-00" + std::to_string(k) + ".png";
    p.index = 2 - k;
    p.width = 3 + k;
    p.height = 1;
    p.x_offset = -32768 + k;
    p.null_bytes = 65535;
    p.compressed = k == 1;
    m.pictures.push_back(p);
  }
  qorpic::MANIFEST back;
  std::string error;
  ASSERT_TRUE(qorpic::parse_manifest(qorpic::manifest_text(m), &back, &error)) << error;
  EXPECT_EQ(qorpic::manifest_text(back), qorpic::manifest_text(m));
  // Equal texts alone would not reveal a name altered the same way on both writes, so the parsed
  // name is compared directly.
  EXPECT_EQ(back.pictures[0].image, m.pictures[0].image);

  const struct {
    const char* image;
    const char* refusal;
  } names[] = {
      {"sub/a.png", nullptr},       {"./a..b.png", nullptr},       {"/etc/a.png", "absolute"},
      {"../a.png", "leaves"},       {"sub/../../a.png", "leaves"}, {"sub/..", "leaves"},
      {"..\\\\a.png", "backslash"}, {"c:a.png", "drive letter"},   {"a\\u0000.png", "U+0000"}};
  for (const auto& n : names) {
    const std::string text =
        std::string("{\"source\": \"a.cif\", \"kind\": \"cif\", \"pictures\": [") +
        "{\"image\": \"" + n.image + "\", \"index\": 0, \"width\": 1, \"height\": 1, " +
        "\"x_offset\": 0, \"y_offset\": 0, \"null_bytes\": 0}]}";
    const bool ok = qorpic::parse_manifest(text, &back, &error);
    EXPECT_EQ(ok, n.refusal == nullptr) << n.image << ": " << error;
    if (n.refusal != nullptr) {
      EXPECT_NE(error.find(n.refusal), std::string::npos) << error;
    }
  }
}

}  // namespace
