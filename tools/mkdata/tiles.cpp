// The toolkit's tile pictures, in the interface colours of the palette, and the resource table.
#include <stdexcept>

#include "mkdata.h"

namespace {

// Interface colours.
const std::vector<Legend> ui = {
    {'.', 0},               // transparent where the picture is drawn masked
    {'k', 1},               // near-black outline
    {'f', 2},               // frame
    {'W', 15},              // white
    {'t', 80},              // text and marks
    {'s', 82},              // selection
    {'L', 83},              // light bevel
    {'l', 84},  {'h', 86},  // button light bevel
    {'F', 87},              // window face
    {'g', 88},  {'b', 89},  // button face
    {'d', 92},              // dark bevel
    {'D', 93},              // darker edge
    {'1', 105},             // band light
    {'2', 106},             // band (title bar colour)
    {'3', 107},             // band dark
};

// The button face: a light weave that the tiled look shades into its bevel.
const std::vector<std::string> button = {
    "lLllllLl", "llllllll", "llLllLll", "llllllll", "lLllllLl", "llllllll", "llLllLll", "llllllll",
};

// Window frame: the top and bottom bands carry the title; corner and band rows match.
const std::vector<std::string> corner = {
    "ffffffffffff", "fLLLLLLLLLLL", "fL1111111111", "fL1222222222", "fL1222222222",
    "fL1222222222", "fL1222222222", "fL1222222222", "fL1222222222", "fL1222222222",
    "fL1222222222", "fL1333333333", "fLDDDDDDDDDD", "ffffffffffff",
};
const std::vector<std::string> horizontal = {
    "ffffffffffff", "LLLLLLLLLLLL", "111111111111", "222222222222", "222222222222",
    "222222222222", "222222222222", "222222222222", "222222222222", "222222222222",
    "222222222222", "333333333333", "DDDDDDDDDDDD", "ffffffffffff",
};
// The side is wide enough that the face tiles between the sides leave no column open; its inner
// part repeats the face's pattern (period 4).
const std::vector<std::string> vertical = {
    "fLhDgFFFgFFF", "fLhDFFFFFFFF", "fLhDFFgFFFgF", "fLhDFFFFFFFF",
    "fLhDgFFFgFFF", "fLhDFFFFFFFF", "fLhDFFgFFFgF", "fLhDFFFFFFFF",
};
const std::vector<std::string> middle = {
    "gFFFgFFF", "FFFFFFFF", "FFgFFFgF", "FFFFFFFF", "gFFFgFFF", "FFFFFFFF", "FFgFFFgF", "FFFFFFFF",
};

// Scroll bar: the arrows and the thumb.
const std::vector<std::string> up_arrow = {
    "hhhhhhhh", "hbbbbbbd", "hbbttbbd", "hbttttbd", "httttttd", "hbbbbbbd", "hbbbbbbd", "dddddddd",
};
const std::vector<std::string> down_arrow = {
    "hhhhhhhh", "hbbbbbbd", "hbbbbbbd", "httttttd", "hbttttbd", "hbbttbbd", "hbbbbbbd", "dddddddd",
};
const std::vector<std::string> thumb = {
    "hhhhhhhh", "hbbbbbbd", "hbbbbbbd", "hbDDDDbd", "hbhhhhbd", "hbDDDDbd",
    "hbhhhhbd", "hbDDDDbd", "hbhhhhbd", "hbbbbbbd", "hbbbbbbd", "dddddddd",
};

// List items, plain and selected.
const std::vector<std::string> item_normal = {
    "hhhhhhhhhhhhhhhh", "hbbbbbbbbbbbbbbd", "hbbbbbbbbbbbbbbd", "hbbbbbbbbbbbbbbd",
    "hbbbbbbbbbbbbbbd", "hbbbbbbbbbbbbbbd", "hbbbbbbbbbbbbbbd", "hbbbbbbbbbbbbbbd",
    "hbbbbbbbbbbbbbbd", "dddddddddddddddd",
};
const std::vector<std::string> item_selected = {
    "tttttttttttttttt", "tssssssssssssssL", "tssssssssssssssL", "tssssssssssssssL",
    "tssssssssssssssL", "tssssssssssssssL", "tssssssssssssssL", "tssssssssssssssL",
    "tssssssssssssssL", "LLLLLLLLLLLLLLLL",
};

// The mouse cursor: a white arrow with a dark outline, its tip at the top-left pixel.
const std::vector<std::string> mouse = {
    "k.......", "kk......", "kWk.....", "kWWk....", "kWWWk...", "kWWWWk..", "kWWkkkk.", "kkk.....",
};

}  // namespace

Bytes planar_from_art(const std::vector<std::string>& art, const std::vector<Legend>& legend) {
  const size_t h = art.size(), w = h ? art[0].size() : 0;
  if (w == 0 || w % 4 || w / 4 > 255 || h > 255) throw std::runtime_error("bad tile size");
  const size_t bw = w / 4;
  Bytes out(2 + w * h);
  out[0] = static_cast<uint8_t>(bw);
  out[1] = static_cast<uint8_t>(h);
  for (size_t r = 0; r < h; r++) {
    if (art[r].size() != w) throw std::runtime_error("ragged tile");
    for (size_t c = 0; c < w; c++) {
      int color = -1;
      for (const Legend& l : legend)
        if (l.ch == art[r][c]) color = l.color;
      if (color < 0) throw std::runtime_error("tile colour not in legend");
      out[2 + (c % 4) * bw * h + r * bw + c / 4] = static_cast<uint8_t>(color);
    }
  }
  return out;
}

std::vector<TileFile> make_tiles() {
  return {
      {"button.pic", "buttontile", planar_from_art(button, ui)},
      {"wincornr.pic", "wincornertile", planar_from_art(corner, ui)},
      {"winhoriz.pic", "winhorizontaltile", planar_from_art(horizontal, ui)},
      {"winvert.pic", "winverticaltile", planar_from_art(vertical, ui)},
      {"winmiddl.pic", "winmiddletile", planar_from_art(middle, ui)},
      {"itemnorm.pic", "normalitembutton", planar_from_art(item_normal, ui)},
      {"itemsel.pic", "selectitembutton", planar_from_art(item_selected, ui)},
      {"uparrow.pic", "uparrowbar", planar_from_art(up_arrow, ui)},
      {"dnarrow.pic", "downarrowbar", planar_from_art(down_arrow, ui)},
      {"barthumb.pic", "middlebar", planar_from_art(thumb, ui)},
      {"mouse.pic", "mouse", planar_from_art(mouse, ui)},
  };
}

std::string make_resource_table(const std::vector<TileFile>& tiles) {
  std::string t =
      "; QorPicG resource table: the tile pictures of the toolkit.\n"
      "; A block opens with \"pic <slot>\" (0 to 255) and closes with \"end\"; inside it \"name\"\n"
      "; loads a tile picture file, \"label\" gives the picture its role, and \"x_offset\",\n"
      "; \"y_offset\", \"animation_delay\", \"next_pic <slot>\" and \"shadow\" are optional.\n"
      "; An \"end\" outside a block ends the table.\n\n";
  for (size_t i = 0; i < tiles.size(); i++) {
    t += "pic " + std::to_string(i) + "\n";
    t += "  name " + tiles[i].name + "\n";
    t += "  label " + tiles[i].label + "\n";
    t += "end\n\n";
  }
  t += "end\n";
  return t;
}
