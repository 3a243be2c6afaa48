// How build and put take images: each image's palette against the palette the pictures are for
// (kept indices, colours mapped back exactly after another program rewrote the palette, or a
// refusal), and with --match images made elsewhere (truecolour, grey, another palette, 24-bit PCX)
// matched through the image library's matcher.
#include <cerrno>

#include <algorithm>
#include <memory>
#include <string>

#include "dos.h"
#include "qorpic.h"

namespace qorpic {

namespace {

// One palette (and matcher) for the whole run, so every colour is searched for once.
struct INTAKE_STATE {
  std::string command;
  PALETTE palette;
  std::string palette_name;  // for messages
  bool match = false;
  bool dither = false;
  imgx::ENTRIES allowed = imgx::all_entries();  // all but those of --exclude
  std::unique_ptr<imgx::MATCHER> matcher;
  int images_keeping = 0;  // images of the palette with pixels of --exclude entries
  size_t pixels_kept = 0;  // and their pixels
};
std::unique_ptr<INTAKE_STATE> state;

bool palette_name(const std::string& arg) {
  const FILE_KIND_ROW* kind = file_kind_row(arg.c_str());
  return kind != nullptr && (kind->io == FILE_IO::GAME_PALETTE || kind->io == FILE_IO::PALETTE);
}

std::string plural(int n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// An image of the palette keeps its indices (nothing is matched), also those of --exclude: counted,
// and said once at the end, so that a modder who meant to keep them out knows; an export's
// untouched images hold them by right and would otherwise fill the screen.
void count_excluded_kept(const std::vector<uint8_t>& pixels) {
  INTAKE_STATE& s = *state;
  if (s.allowed.all()) return;
  size_t kept = 0;
  for (const uint8_t v : pixels) kept += s.allowed[v] ? 0 : 1;
  if (kept == 0) return;
  ++s.images_keeping;
  s.pixels_kept += kept;
}

// The image as target indices, or false with the reason. former: the picture it replaces, if any.
bool fit_into(const std::string& name, const imgx::PNG_IMAGE& png, const QOR_PICTURE* former,
              IMAGE* image, std::string* error) {
  const INTAKE_STATE& s = *state;
  if (!png.indexed && !s.match) {
    *error = std::string("a ") + png.kind +
             " PNG has no palette indices; save it as an indexed (paletted) PNG of 256 colours, "
             "or " +
             s.command + " with --match";
    return false;
  }
  image->width = png.width;
  image->height = png.height;
  if (!within_limits(*image, error)) return false;
  const uint8_t* before = former != nullptr && former->data != nullptr &&
                                  former->width == png.width && former->height == png.height
                              ? former->data
                              : nullptr;
  imgx::PALETTE_FIT fit = imgx::PALETTE_FIT::MISSING;
  int missing = 0;
  if (png.indexed)
    fit = imgx::fit_palette(png, s.palette.rgb, before, &image->pixels, &missing, s.allowed);
  if (fit == imgx::PALETTE_FIT::EXACT)
    complain(name + ": palette rewritten by another program; colours mapped exactly");
  if (fit == imgx::PALETTE_FIT::SAME) count_excluded_kept(image->pixels);
  if (fit == imgx::PALETTE_FIT::MISSING && !s.match) {
    *error = plural(missing, "colour is", "colours are") + " not in the palette " + s.palette_name +
             "; give the palette it was made for with -p, or " + s.command +
             " with --match to take the nearest colours";
    return false;
  }
  if (fit == imgx::PALETTE_FIT::MISSING) {
    image->pixels = imgx::match_image(*s.matcher, png, s.dither);
    imgx::prefer_former(png, s.palette.rgb, before, &image->pixels, s.allowed);
  }
  image->has_palette = true;
  std::copy(s.palette.rgb, s.palette.rgb + 768, image->palette6);
  return true;
}

// The file read once into the image library's form, by its name; false with the reason.
bool read_file(const std::string& name, imgx::PNG_IMAGE* png, std::string* error) {
  const FILE_KIND kind = file_kind_of(name.c_str());
  if (kind == FILE_KIND::PNG) {
    errno = 0;
    if (imgx::read_png(name, png, error, png_limits())) return true;
    if (*error == "cannot open the file") *error = with_reason(*error, name, false, errno);
    return false;
  }
  // With --match a 24-bit file is taken as colours; any other must be 8-bit, which says what it
  // refuses.
  if (kind == FILE_KIND::PCX)
    return read_pcx(name, png, error, state->match, state->command.c_str());
  *error = "unknown kind of image (give a .pcx or .png file)";
  return false;
}

}  // namespace

bool take_match_options(std::vector<std::string>* args, MATCHING* how, const char* command) {
  std::vector<std::string> rest;
  bool excluding = false;
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& a = (*args)[i];
    if (a == "--match") {
      how->on = true;
      if (i + 1 < args->size() && palette_name((*args)[i + 1])) how->palette = (*args)[++i];
    } else if (a.compare(0, 8, "--match=") == 0) {
      how->on = true;
      how->palette = a.substr(8);
    } else if (a == "--dither") {
      how->dither = true;
    } else if (a == "--exclude" || a.compare(0, 10, "--exclude=") == 0) {
      if (a == "--exclude" && i + 1 == args->size()) {
        complain(std::string(command) +
                 ": --exclude needs a list of palette entries, such as 0,224-255");
        return false;
      }
      const std::string list = a == "--exclude" ? (*args)[++i] : a.substr(10);
      imgx::ENTRIES named;
      std::string error;
      if (!imgx::parse_entries(list, &named, &error)) {
        complain(std::string(command) + ": --exclude: " + error);
        return false;
      }
      how->excluded |= named;
      excluding = true;
    } else if (a == "-p") {
      if (i + 1 == args->size()) {
        complain(std::string(command) + ": -p needs a palette file");
        return false;
      }
      how->target = (*args)[++i];
    } else {
      rest.push_back(a);
    }
  }
  if (how->dither && !how->on) {
    complain(std::string(command) + ": --dither goes with --match");
    return false;
  }
  // Without --match nothing is matched, so a list would silently do nothing.
  if (excluding && !how->on) {
    complain(std::string(command) + ": --exclude goes with --match");
    return false;
  }
  if (how->excluded.all()) {
    complain(std::string(command) +
             ": --exclude leaves no palette entry to match to; allow at least one");
    return false;
  }
  if (!how->palette.empty() && !how->target.empty() && how->palette != how->target) {
    complain(std::string(command) + ": -p " + how->target + " and --match " + how->palette +
             " name two palettes; give one");
    return false;
  }
  args->swap(rest);
  return true;
}

bool start_intake(const MATCHING& how, const char* command, const uint8_t* own_palette) {
  std::unique_ptr<INTAKE_STATE> s(new INTAKE_STATE);
  s->command = command;
  const std::string named = !how.palette.empty() ? how.palette : how.target;
  std::string error;
  if (!named.empty()) {
    if (!read_palette(named, &s->palette, &error)) {
      complain(named + ": " + error);
      return false;
    }
    s->palette_name = named;
  } else if (own_palette != nullptr) {
    std::copy(own_palette, own_palette + 768, s->palette.rgb);
    s->palette_name = "of the picture file";
  } else if (load_qorpal("qorpicg.pal", s->palette.rgb)) {
    s->palette_name = "qorpicg.pal";
  } else {
    complain(std::string(command) + ": qorpicg.pal could not be read (" +
             qor_error_msgs[qor_error_code] +
             "), and the images' colours need a palette to be checked against; give one with -p");
    return false;
  }
  s->match = how.on;
  s->dither = how.dither;
  s->allowed = ~how.excluded;
  if (how.on) s->matcher.reset(new imgx::MATCHER(s->palette.rgb, s->allowed));
  state = std::move(s);
  return true;
}

void finish_intake() {
  if (state == nullptr || state->images_keeping == 0) return;
  const size_t pixels = state->pixels_kept;
  complain(
      plural(state->images_keeping, "image of the palette keeps ", "images of the palette keep ") +
      std::to_string(pixels) + (pixels == 1 ? " pixel" : " pixels") +
      " of entries of --exclude: an image that has the palette keeps its indices, as "
      "nothing is matched in it");
}

bool read_image(const std::string& name, IMAGE* image, std::string* error,
                const QOR_PICTURE* former) {
  if (state == nullptr) {
    *error = "no palette to take the image by";  // every command that reads images starts one
    return false;
  }
  // One pass for every kind: read, the header words a picture takes (a PCX has none), the palette.
  imgx::PNG_IMAGE png;
  return read_file(name, &png, error) && imgx::take_header_words(png, image, error) &&
         fit_into(name, png, former, image, error);
}

bool load_former(const std::vector<std::string>& candidates, QORPIC_ARRAY* set) {
  for (const std::string& name : candidates) {
    // Only a plain file: a FIFO or a device of that name would hold the build up.
    std::string not_plain;
    if (name.empty() || !is_game_file(name) || !regular_file(name, &not_plain)) continue;
    if (load_game_file(name, *set, nullptr, nullptr) && set->num_pics > 0) return true;
    set->destroy();
  }
  return false;
}

}  // namespace qorpic
