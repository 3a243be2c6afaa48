// qorpic put: the images of a texture archive's export read and checked against the archive, then
// written back through put's core (qorpic_put_core.h).
#include <string>

#include "qorpic.h"
#include "qorpic_put_core.h"

namespace qorpic {

namespace {

// Checks every picture of the manifest against the archive and reads its image.
bool read_edits(const std::string& archive, const std::string& manifest_path, const MANIFEST& m,
                const TEXTURE_TYPE& texture, std::vector<IMAGE>* images) {
  // The same cap as PUT_ARCHIVE's pictures: an archive may list more pictures than the reader
  // takes, and only the loaded ones may be looked up in texture.pics.
  const int loaded = texture.num_images < MAX_QOR_PICS ? texture.num_images : MAX_QOR_PICS;
  for (const MANIFEST_PIC& p : m.pictures) {
    // Only the upper end needs a test, as read_picture refuses a negative index.
    if (p.index >= loaded) {
      complain(manifest_path + ": picture " + std::to_string(p.index) + " is not in " + archive +
               " (it has " + std::to_string(loaded) + ")");
      return false;
    }
    const TEXTURE_PIC& t = *texture.pics[p.index];
    IMAGE image;
    if (!read_manifest_image(manifest_path, p, &image, &t)) return false;
    if (image.width != t.width || image.height != t.height) {
      complain(p.image + ": picture " + std::to_string(p.index) + " is " + std::to_string(t.width) +
               " x " + std::to_string(t.height) + " in " + archive + ", the image " +
               std::to_string(image.width) + " x " + std::to_string(image.height) +
               ": a picture keeps its size in an archive");
      return false;
    }
    // One image per manifest picture, in the manifest's order; cmd_put pairs the two lists by
    // position.
    images->push_back(std::move(image));
  }
  return true;
}

}  // namespace

// An empty file means that no file operation failed, so the text stands alone; otherwise
// with_reason adds to it.
std::string put_failure_text(const PUT_FAILURE& f) {
  return f.file.empty() ? f.text : with_reason(f.text, f.file, f.writing, f.err);
}

int cmd_put(const std::vector<std::string>& given) {
  // take_match_options removes the options it knows from the list, hence a copy.
  std::vector<std::string> args = given;
  MATCHING matching;
  if (!take_match_options(&args, &matching, "put")) return 1;
  std::vector<std::string> names;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    // A -o at the very end has no value and falls to the error below. A lone "-" is taken as a
    // name.
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      complain("put: unknown option or missing value '" + args[i] + "'; see qorpic --help");
      return 1;
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() != 2 || file_kind_of(names[1].c_str()) != FILE_KIND::MANIFEST) {
    complain(
        "put: give the texture archive and the manifest (NAME.json) of its export; see qorpic "
        "--help");
    return 1;
  }
  const std::string& archive = names[0];
  // Without -o the archive itself is replaced.
  if (out.empty()) out = archive;
  MANIFEST m;
  std::string error;
  if (!read_manifest(names[1], &m, &error)) {
    complain(names[1] + ": " + error);
    return 1;
  }
  PUT_ARCHIVE loaded;
  PUT_FAILURE failure;
  if (!load_put_archive(archive, &loaded, &failure)) {
    complain(put_failure_text(failure));
    return 1;
  }
  const TEXTURE_TYPE& texture = loaded.texture;
  set_limits(TEXTURE_LIMITS);
  std::vector<IMAGE> images;
  // The intake must start first, since read_image refuses to work without its palette. With
  // nullptr and no palette named in the options, qorpicg.pal is used.
  if (!start_intake(matching, "put", nullptr) ||
      !read_edits(archive, names[1], m, texture, &images))
    return 1;
  // Called after the last image, so that its one message covers the pixels of them all.
  finish_intake();
  std::vector<PUT_PICTURE> pictures(images.size());
  for (size_t k = 0; k < images.size(); ++k) {
    pictures[k].index = m.pictures[k].index;
    pictures[k].width = images[k].width;
    pictures[k].height = images[k].height;
    // Swapping avoids a copy of the pixels and leaves images[k] without them, so nothing after
    // this may read them there.
    pictures[k].pixels.swap(images[k].pixels);
  }
  std::vector<PUT_FAILURE> failures;
  const bool written = put_pictures(loaded, pictures, out, &failures);
  // put_pictures can report several failures in one run, and each is shown before the exit status
  // is decided.
  for (const PUT_FAILURE& f : failures) complain(put_failure_text(f));
  return written ? 0 : 1;
}

}  // namespace qorpic
