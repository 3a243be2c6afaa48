// Reading .scn files: lines of words and quoted texts.
#include <fstream>
#include <sstream>

#include "scenario.h"

namespace scenario {
namespace {

// Cuts a line into words at blanks, tabs and carriage returns. A quoted text is one word, even
// when empty, so `expect "a b" x # note` gives expect, a b and x. False comes back only for a
// missing closing quote.
bool split(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string w;
      ++i;
      for (;;) {
        if (i >= line.size()) {
          *error = "a text without its closing quote";
          return false;
        }
        const char d = line[i++];
        if (d == '"') break;
        if (d == '\\' && i < line.size()) {
          // A backslash before n or t gives a newline or tab; before another character it gives
          // that character, so \" puts a quote in the text.
          const char e = line[i++];
          w += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          w += d;
        }
      }
      words->push_back(w);
    } else {
      // Only a blank ends an unquoted word, so a#b stays whole.
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      words->push_back(line.substr(i, j - i));
      i = j;
    }
  }
  return true;
}

}  // namespace

Script parse(const std::string& path, const std::string& text) {
  Script s;
  s.path = path;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::vector<std::string> words;
    std::string error;
    // A bad line is recorded and dropped, and parsing goes on to report later ones.
    if (!split(line, &words, &error)) {
      s.errors.push_back(path + ":" + std::to_string(n) + ": " + error);
      continue;
    }
    if (words.empty()) continue;
    Command c;
    c.line = n;
    c.verb = words[0];
    c.args.assign(words.begin() + 1, words.end());
    s.commands.push_back(c);
  }
  return s;
}

bool read_script(const std::string& path, Script* script) {
  // Binary mode leaves line ends as stored; split drops the carriage returns.
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream text;
  text << f.rdbuf();
  *script = parse(path, text.str());
  return true;
}

}  // namespace scenario
