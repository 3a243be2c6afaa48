// qorpic build --match: images made elsewhere (truecolour, grey, another palette, 24-bit PCX)
// matched to a game palette through the image library's matcher.
#include <algorithm>
#include <memory>
#include <string>

#include "pcx.h"
#include "qorpic.h"

namespace qorpic {

namespace {

// One palette and matcher for the whole run, so every colour is searched for once.
struct MATCH_STATE {
  PALETTE palette;
  bool dither = false;
  std::unique_ptr<imgx::MATCHER> matcher;
};
std::unique_ptr<MATCH_STATE> state;

bool palette_name(const std::string& arg) {
  const std::string ext = extension(arg);
  return ext == "pal" || ext == "col" || ext == "raw" || ext == "act" || ext == "gpl";
}

// The image's pixels as indices of the palette: kept when the image already uses it.
void match_into(const imgx::PNG_IMAGE& png, IMAGE* image) {
  image->width = png.width;
  image->height = png.height;
  if (imgx::same_palette(png, state->palette.rgb))
    image->pixels = png.pixels;
  else
    image->pixels = imgx::match_image(*state->matcher, png, state->dither);
  image->has_palette = true;
  std::copy(state->palette.rgb, state->palette.rgb + 768, image->palette6);
}

bool read_matched_png(const std::string& name, IMAGE* image, std::string* error) {
  imgx::PNG_IMAGE png;
  if (!imgx::read_png(name, &png, error, png_limits())) return false;
  take_header_words(png, image);
  match_into(png, image);
  return within_limits(*image, error);
}

bool read_matched_pcx(const std::string& name, IMAGE* image, std::string* error) {
  imgx::PNG_IMAGE png;
  // A 24-bit file is read as colours; any other goes to the 8-bit reader, which says what it
  // refuses. The pixel limit here only keeps a damaged header from asking for gigabytes.
  if (load_pcx_rgb(name.c_str(), 1L << 24, &png.width, &png.height, &png.pixels)) {
    png.indexed = false;
    image->width = png.width;
    image->height = png.height;
    if (!within_limits(*image, error)) return false;
    match_into(png, image);
    return true;
  }
  if (!read_pcx(name, image, error) || !within_limits(*image, error)) return false;
  png.indexed = true;
  png.width = image->width;
  png.height = image->height;
  png.colours = 256;
  imgx::palette_to8(image->palette6, png.palette);
  png.pixels.swap(image->pixels);
  match_into(png, image);
  return true;
}

}  // namespace

bool take_match_options(std::vector<std::string>* args, MATCHING* how) {
  std::vector<std::string> rest;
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
    } else {
      rest.push_back(a);
    }
  }
  if (how->dither && !how->on) {
    complain("build: --dither goes with --match");
    return false;
  }
  args->swap(rest);
  return true;
}

bool start_matching(const MATCHING& how) {
  std::unique_ptr<MATCH_STATE> s(new MATCH_STATE);
  std::string error;
  if (how.palette.empty() && !load_qorpal("qorpicg.pal", s->palette.rgb)) {
    complain(std::string("--match: qorpicg.pal could not be read (") +
             qor_error_msgs[qor_error_code] + "); name a palette after --match");
    return false;
  }
  if (!how.palette.empty() && !read_palette(how.palette, &s->palette, &error)) {
    complain(how.palette + ": " + error);
    return false;
  }
  s->dither = how.dither;
  s->matcher.reset(new imgx::MATCHER(s->palette.rgb));
  state = std::move(s);
  return true;
}

bool matching_active() { return state != nullptr; }

bool read_matched(const std::string& name, IMAGE* image, std::string* error) {
  const std::string ext = extension(name);
  if (ext == "png") return read_matched_png(name, image, error);
  if (ext == "pcx") return read_matched_pcx(name, image, error);
  *error = "unknown kind of image (give a .pcx or .png file)";
  return false;
}

}  // namespace qorpic
