// file-qorpicg: GIMP 2.10 opens and exports the game's IMG and CIF files and texture archives on
// the program's own format code (picture_layers). This file only talks to GIMP: procedures,
// layers, pixels and parasites.

// The program's headers come first: their boolean enum names FALSE and TRUE, which glib then
// defines as macros of the same values.
#include "dos.h"
#include "picture_layers.h"

#include <libgimp/gimp.h>

#include <cstring>
#include <string>
#include <vector>

using namespace picture_layers;

namespace {

const char LOAD_PROC[] = "file-qorpicg-load";
const char TEXTURE_LOAD_PROC[] = "file-qorpicg-texture-load";
const char SAVE_PROC[] = "file-qorpicg-save";
const char TEXTURE_SAVE_PROC[] = "file-qorpicg-texture-save";
// Layer: the picture's header words; image: the canvas point offsets count from.
const char PICTURE_PARASITE[] = "qorpicg-picture";
const char ORIGIN_PARASITE[] = "qorpicg-origin";
// Image: the file it was opened from, whose bytes a texture archive written back keeps.
const char SOURCE_PARASITE[] = "qorpicg-source";
// A signature that no file begins with: the texture archives have none.
const char NAME_ONLY_MAGIC[] = "0,string,QorPicG-texture-archive-known-by-its-name";

// Where the data files are, seen from the plug-in: the build tree, an installed tree (wherever
// its prefix was moved), the configured prefix.
std::vector<std::string> data_dirs() {
  std::vector<std::string> dirs;
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* dir = g_path_get_dirname(exe);
    for (const char* rel : {QORPICG_GIMP_DATA_FROM_BUILD, QORPICG_GIMP_DATA_FROM_INSTALL}) {
      // Named plainly in messages: /usr/share/qorpicg, not .../plug-ins/file-qorpicg/../../..
      gchar* path = g_canonicalize_filename(rel, dir);
      dirs.push_back(path);
      g_free(path);
    }
    g_free(dir);
    g_free(exe);
  }
  dirs.push_back(QORPICG_DATADIR);
  return dirs;
}

// The texture archives' names have no extension of their own: TEXTURE.000 to TEXTURE.999.
std::string numbered_extensions() {
  std::string list;
  char buf[8];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(buf, sizeof buf, "%s%03d", i ? "," : "", i);
    list += buf;
  }
  return list;
}

void attach_text(gint32 item, bool image, const char* name, const std::string& text) {
  GimpParasite* p = gimp_parasite_new(name, GIMP_PARASITE_PERSISTENT | GIMP_PARASITE_UNDOABLE,
                                      static_cast<guint32>(text.size() + 1), text.c_str());
  if (image)
    gimp_image_attach_parasite(item, p);
  else
    gimp_item_attach_parasite(item, p);
  gimp_parasite_free(p);
}

bool read_text(gint32 item, bool image, const char* name, std::string* text) {
  GimpParasite* p =
      image ? gimp_image_get_parasite(item, name) : gimp_item_get_parasite(item, name);
  if (p == nullptr) return false;
  const char* data = static_cast<const char*>(gimp_parasite_data(p));
  const glong size = gimp_parasite_data_size(p);
  text->assign(data, data + size);
  const size_t nul = text->find('\0');
  if (nul != std::string::npos) text->resize(nul);
  gimp_parasite_free(p);
  return true;
}

void set_pixels(gint32 drawable, int width, int height, const unsigned char* pixels) {
  GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
  const GeglRectangle all = {0, 0, width, height};
  // No format: the indexed layer's own, whose bytes are the colour numbers.
  gegl_buffer_set(buffer, &all, 0, nullptr, pixels, GEGL_AUTO_ROWSTRIDE);
  g_object_unref(buffer);
}

gint32 load_image(const std::string& path, std::string* error) {
  OPENED file;
  if (!open_file(path, data_dirs(), &file, error)) return -1;
  const LAYOUT layout = lay_out(file.set);
  const gint32 image = gimp_image_new(layout.width, layout.height, GIMP_INDEXED);
  gimp_image_undo_disable(image);
  gimp_image_set_filename(image, path.c_str());
  unsigned char rgb[768];
  palette_to_rgb(file.palette, rgb);
  gimp_image_set_colormap(image, rgb, 256);
  attach_text(image, true, ORIGIN_PARASITE, origin_text(layout.origin));
  attach_text(image, true, SOURCE_PARASITE, path);
  for (const LAYER& l : layers_of(file.set, layout)) {
    const gint32 layer = gimp_layer_new(image, l.name.c_str(), static_cast<gint>(l.width),
                                        static_cast<gint>(l.height), GIMP_INDEXED_IMAGE, 100,
                                        GIMP_LAYER_MODE_NORMAL);
    // Each new layer goes on top: picture 0 at the bottom, as GIMP stacks animation frames.
    gimp_image_insert_layer(image, layer, 0, 0);
    gimp_layer_set_offsets(layer, l.x, l.y);
    set_pixels(layer, static_cast<int>(l.width), static_cast<int>(l.height), l.pixels.data());
    attach_text(layer, false, PICTURE_PARASITE, header_text(l.header));
  }
  // Guides through the origin show where the offsets count from (where it lies on the canvas:
  // pictures whose offsets are all positive leave it outside).
  if (layout.origin.x >= 0 && layout.origin.x <= layout.width)
    gimp_image_add_vguide(image, layout.origin.x);
  if (layout.origin.y >= 0 && layout.origin.y <= layout.height)
    gimp_image_add_hguide(image, layout.origin.y);
  gimp_image_undo_enable(image);
  for (const std::string& note : file.notes) gimp_message(note.c_str());
  return image;
}

// The layers bottom first, as export writes them.
bool read_layers(gint32 image, std::vector<LAYER>* layers, POINT* origin, std::string* error) {
  if (gimp_image_base_type(image) != GIMP_INDEXED) {
    *error =
        "The game's files hold colour numbers, and this image is in RGB or grey mode: choose "
        "Image > Mode > Indexed (with the game palette, for example qorpicg.pal made a GIMP "
        "palette by qorpic palette) and export again";
    return false;
  }
  if (gimp_image_get_floating_sel(image) != -1) {
    *error =
        "The image has a floating selection: anchor it (Layer > Anchor Layer) or make it a "
        "layer of its own (Layer > To New Layer), then export again";
    return false;
  }
  std::string text;
  if (!(read_text(image, true, ORIGIN_PARASITE, &text) && parse_origin(text, origin)))
    *origin = POINT{};
  gint count = 0;
  gint* ids = gimp_image_get_layers(image, &count);
  bool ok = true;
  for (gint k = count - 1; k >= 0 && ok; --k) {
    const gint32 id = ids[k];
    LAYER l;
    gchar* name = gimp_item_get_name(id);
    l.name = name ? name : "";
    g_free(name);
    if (gimp_item_is_group(id)) {
      *error = "Layer group \"" + l.name +
               "\": export takes plain layers only (Layer > Merge Layer Group makes one of it)";
      ok = false;
      break;
    }
    l.width = static_cast<unsigned>(gimp_drawable_width(id));
    l.height = static_cast<unsigned>(gimp_drawable_height(id));
    gimp_drawable_offsets(id, &l.x, &l.y);
    const gint bpp = gimp_drawable_bpp(id);
    std::vector<uint8_t> raw(static_cast<size_t>(l.width) * l.height * (bpp > 0 ? bpp : 1));
    GeglBuffer* buffer = gimp_drawable_get_buffer(id);
    const GeglRectangle all = {0, 0, static_cast<gint>(l.width), static_cast<gint>(l.height)};
    gegl_buffer_get(buffer, &all, 1.0, nullptr, raw.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    if (bpp == 2) {
      // Indexed with alpha: a pixel more transparent than not is colour 0, as on every import.
      l.pixels.resize(raw.size() / 2);
      for (size_t i = 0; i < l.pixels.size(); ++i)
        l.pixels[i] = raw[2 * i + 1] < 128 ? 0 : raw[2 * i];
    } else {
      l.pixels = std::move(raw);
    }
    if (read_text(id, false, PICTURE_PARASITE, &text)) {
      l.has_header = parse_header(text, &l.header);
      if (!l.has_header)
        gimp_message(("Layer \"" + l.name + "\": its " + PICTURE_PARASITE +
                      " parasite is damaged; it is written as a new picture (offsets from its "
                      "position, null_bytes 0)")
                         .c_str());
    }
    layers->push_back(std::move(l));
  }
  g_free(ids);
  return ok;
}

// The file keeps colour numbers only: say so when the image's colours are not the game's.
void warn_of_colours(gint32 image, const std::string& path) {
  gint n = 0;
  guchar* cmap = gimp_image_get_colormap(image, &n);
  unsigned char pal6[768] = {};
  std::string found;
  if (find_game_palette(path, data_dirs(), pal6, &found)) {
    unsigned char rgb[768];
    palette_to_rgb(pal6, rgb);
    int differ = 0;
    for (int i = 0; i < n && i < 256; ++i)
      if (std::memcmp(cmap + 3 * i, rgb + 3 * i, 3) != 0) ++differ;
    if (differ > 0)
      gimp_message((std::to_string(differ) + " of the image's " + std::to_string(n) +
                    " colours differ from " + found +
                    ": the file keeps only the colour numbers, which the game shows in its own "
                    "palette")
                       .c_str());
  }
  g_free(cmap);
}

bool save_image(gint32 image, const std::string& path, bool texture, std::string* error) {
  std::vector<LAYER> layers;
  POINT origin;
  if (!read_layers(image, &layers, &origin, error)) return false;
  std::string source;
  if (!read_text(image, true, SOURCE_PARASITE, &source)) source.clear();
  const bool ok = texture ? export_texture(path, source, layers, error)
                          : export_file(path, layers, origin, error);
  if (ok) warn_of_colours(image, path);
  return ok;
}

void query() {
  static const GimpParamDef load_args[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
       const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_STRING, const_cast<gchar*>("filename"), const_cast<gchar*>("The file to open")},
      {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"), const_cast<gchar*>("The name typed")},
  };
  static const GimpParamDef load_return[] = {
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("The image opened")},
  };
  static const GimpParamDef save_args[] = {
      {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
       const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("The image to export")},
      {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"),
       const_cast<gchar*>("Not used: every layer is exported")},
      {GIMP_PDB_STRING, const_cast<gchar*>("filename"), const_cast<gchar*>("The file to write")},
      {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"), const_cast<gchar*>("The name typed")},
  };
  const std::string numbered = numbered_extensions();
  const struct {
    const char* name;
    bool load;
    const char* blurb;
    const char* help;
    const char* label;
    const char* mime;
    const char* extensions;
  } procedures[] = {
      {LOAD_PROC, true, "Opens the game's IMG and CIF picture files",
       "Each picture becomes an indexed layer named by its number, placed by its offsets about a "
       "common origin, with its header words in the layer parasite qorpicg-picture.",
       "QorPicG game pictures (IMG, CIF)", "image/x-qorpicg-img,image/x-qorpicg-cif", "img,cif"},
      {TEXTURE_LOAD_PROC, true, "Opens the game's texture archives (TEXTURE.000 to TEXTURE.999)",
       "Each picture of the archive becomes an indexed layer, as for CIF files.",
       "QorPicG texture archive (TEXTURE.nnn)", "image/x-qorpicg-texture", numbered.c_str()},
      {SAVE_PROC, false, "Exports the layers as the game's IMG or CIF file",
       "The layers from the bottom up, each with its size and the offsets of its header moved as "
       "far as the layer was moved. The image must be indexed.",
       "QorPicG game pictures (IMG, CIF)", "image/x-qorpicg-img,image/x-qorpicg-cif", "img,cif"},
      {TEXTURE_SAVE_PROC, false, "Writes the layers back into the texture archive in place",
       "Each layer's pixels go where the archive's picture was read from; every other byte of "
       "the archive stays. Each layer keeps the size of its picture.",
       "QorPicG texture archive (TEXTURE.nnn)", "image/x-qorpicg-texture", numbered.c_str()},
  };
  const char author[] = "The QorPicG developers";
  for (const auto& p : procedures) {
    if (p.load)
      gimp_install_procedure(p.name, p.blurb, p.help, author, author, "2026", p.label, nullptr,
                             GIMP_PLUGIN, G_N_ELEMENTS(load_args), G_N_ELEMENTS(load_return),
                             load_args, load_return);
    else
      gimp_install_procedure(p.name, p.blurb, p.help, author, author, "2026", p.label, "*",
                             GIMP_PLUGIN, G_N_ELEMENTS(save_args), 0, save_args, nullptr);
    gimp_register_file_handler_mime(p.name, p.mime);
    if (!p.load)
      gimp_register_save_handler(p.name, p.extensions, "");
    else if (p.name != TEXTURE_LOAD_PROC)
      gimp_register_load_handler(p.name, p.extensions, "");
    else
      // Registered for the names *.000 to *.999 with a signature no file has: GIMP then asks
      // every format with a real signature first (a PNG named x.001 stays a PNG) and comes to
      // this one by the name only when none of them knows the file.
      gimp_register_magic_load_handler(p.name, p.extensions, "", NAME_ONLY_MAGIC);
  }
}

void run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals,
         GimpParam** return_vals) {
  static GimpParam values[2];
  static std::string message;
  *return_vals = values;
  *nreturn_vals = 1;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
  gegl_init(nullptr, nullptr);

  const bool load = std::strcmp(name, LOAD_PROC) == 0 || std::strcmp(name, TEXTURE_LOAD_PROC) == 0;
  const bool save = std::strcmp(name, SAVE_PROC) == 0 || std::strcmp(name, TEXTURE_SAVE_PROC) == 0;
  std::string error;
  bool ok = false;
  if (load && nparams >= 2 && param[1].data.d_string != nullptr) {
    const std::string path = param[1].data.d_string;
    if (std::strcmp(name, TEXTURE_LOAD_PROC) == 0 && kind_of(path) != KIND::TEXTURE) {
      error = path + ": not a texture archive (the game names them TEXTURE.000 to TEXTURE.999)";
    } else {
      const gint32 image = load_image(path, &error);
      if (image != -1) {
        *nreturn_vals = 2;
        values[1].type = GIMP_PDB_IMAGE;
        values[1].data.d_image = image;
        ok = true;
      }
    }
  } else if (save && nparams >= 4 && param[3].data.d_string != nullptr) {
    const bool texture = std::strcmp(name, TEXTURE_SAVE_PROC) == 0;
    ok = save_image(param[1].data.d_image, param[3].data.d_string, texture, &error);
  } else {
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    return;
  }
  if (!ok) {
    message = error;
    values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
    *nreturn_vals = 2;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = const_cast<gchar*>(message.c_str());
  }
}

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

}  // namespace

int main(int argc, char** argv) {
  // Not bound by the editor's 640 KiB world: a set of 100 pictures and GIMP's copies of them.
  dos_set_heap_size(1L << 30);
  return gimp_main(&PLUG_IN_INFO, argc, argv);
}
