// Loading and destroying pictures again and again gives the far memory back, through the set's
// readers and through the editor's commands with their dialogs.
#include <sys/stat.h>

#include "editor_session.h"
#include "gui.h"

using namespace editor_test;

namespace {

std::string data_file(const char* name) { return std::string(QORPICG_TEST_DATA_DIR) + "/" + name; }

// A 4 x 2 PCX file: literal pixels, palette at the end.
Bytes small_pcx() {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8, b[8] = 3, b[10] = 1, b[65] = 1, b[66] = 4, b[68] = 1;
  for (uint8_t p : {1, 2, 3, 4, 5, 6, 7, 8}) b.push_back(p);
  b.push_back(12);
  b.insert(b.end(), 768, 40);
  return b;
}

TEST_F(EditorSession, LoadingAndDestroyingPicturesGivesTheMemoryBack) {
  write_file("three.cif", entry(10, 10, 1) + entry(20, 5, 2) + entry(3, 3, 3));
  write_file("one.img", entry(30, 30, 4));
  write_file("TEXTURE.000", read_file(data_file("TEXTURE.000")));
  const long before = farcoreleft();
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(pictures.load_pic("three.cif", pal, 0));
    ASSERT_TRUE(pictures.load_pic("one.img", pal, pictures.num_pics));
    ASSERT_EQ(pictures.num_pics, 4);
    ASSERT_TRUE(pictures.load_pic("texture.000", pal, 0));
    pictures.destroy();
    ASSERT_EQ(farcoreleft(), before) << "round " << round;
  }
}

TEST_F(EditorSession, CommandsThatLoadAndClearGiveTheMemoryBack) {
  write_file("sample.cif", read_file(data_file("sample.cif")));
  write_file("small.pcx", small_pcx());
  std::strcpy(pcx_filename, "small.pcx");
  choice_window.new_title("Import PCX");  // the question window keeps a copy of its last title
  const long before = farcoreleft();
  for (int round = 0; round < 5; ++round) {
    std::strcpy(pic_filename, "sample.cif");
    {
      machine::HeapExempt scripting;  // the script's own list of events grows as it is written
      // The PCX has a palette of its own: "y" to the question matches it, through a matcher
      // that must give its memory back too.
      sb->wait(200)
          .key(machine::key::kEnter)
          .wait(200)
          .key(machine::key::kEnter)
          .wait(200)
          .type("y");
    }
    button_loadpic();
    ASSERT_GT(pictures.num_pics, 1);
    button_mergepcx();
    ASSERT_EQ(pictures.pics[current_pic]->width, 4);
    button_clearpic();
    history_free();        // the undo history keeps what the commands replaced
    history_mark_clean();  // the next Load asks nothing
    ASSERT_EQ(farcoreleft(), before) << "round " << round;
  }
}

}  // namespace
