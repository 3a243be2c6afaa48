// mkdata <output directory> <help text source>: writes qorpicg.pal, smalthin.fnt, qorpicg.dat
// with its tile pictures, and qorpicg.txt into the output directory.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "mkdata.h"

namespace {

// The text viewer shows lines of at most 100 characters of plain ASCII.
constexpr size_t kMaxHelpLine = 100;

// The data goes to a temporary file beside the target, which is renamed over it once complete, so
// a failed write leaves an existing file as it was. Failures are thrown, not returned.
void write_file(const std::string& path, const void* data, size_t size) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + tmp);
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // The file is closed first, whatever the write returned, because buffered data can still fail to
  // reach the disk at that point. The rename is tried only if both succeeded.
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

void write_file(const std::string& path, const Bytes& b) { write_file(path, b.data(), b.size()); }
void write_file(const std::string& path, const std::string& s) {
  write_file(path, s.data(), s.size());
}

std::string checked_help(const std::string& source) {
  // Binary mode passes carriage returns through unchanged, so the check below rejects a source
  // with CR LF line ends.
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + source);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  size_t line = 1, column = 0;
  for (char c : text) {
    if (c == '\n') {
      line++, column = 0;
      continue;
    }
    // Tabs are refused as well. Bytes above 127 fail either way: they are negative where char is
    // signed and over 126 where it is not.
    if (c < 32 || c > 126)
      throw std::runtime_error(source + ":" + std::to_string(line) + ": not plain ASCII text");
    // The hundredth character of a line still passes and the next one throws.
    if (++column > kMaxHelpLine)
      throw std::runtime_error(source + ":" + std::to_string(line) + ": longer than " +
                               std::to_string(kMaxHelpLine) + " characters");
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkdata <output directory> <help text source>\n";
    return 2;
  }
  try {
    const std::string dir = std::string(argv[1]) + "/";
    write_file(dir + "qorpicg.pal", make_palette());
    write_file(dir + "smalthin.fnt", make_font());
    // One list supplies both the tile files and the table, so the names in the table match the
    // files written.
    const std::vector<TileFile> tiles = make_tiles();
    for (const TileFile& t : tiles) write_file(dir + t.name, t.bytes);
    write_file(dir + "qorpicg.dat", make_resource_table(tiles));
    // The help text is checked before its output is opened, so a bad source leaves an old
    // qorpicg.txt alone, though the files above are already written by then.
    write_file(dir + "qorpicg.txt", checked_help(argv[2]));
  } catch (const std::exception& e) {
    std::cerr << "mkdata: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
