// Each file command's error window, title and text, for a missing, a damaged and an unwritable
// file, with the system's reason on a line of its own where there is one, driven through the real
// file dialog and error window on the script backend.
#include <sys/stat.h>

#include <functional>

#include "editor_session.h"
#include "imgx.h"

using namespace editor_test;

namespace {

// Runs the editor's load, save, merge and add commands into failure and checks the screen they
// show. A row of the table gives the preparation, the name buffer, the command and the expected
// words; one parameterised test runs them all. Keys and a screen capture are queued on the script
// backend first, because the command returns only after its windows are closed, and the checks
// follow on the captured bytes. The single tests after it check what a refused command must leave
// alone: palette, pictures, files and the picture count. They all work on the editor's global
// pictures, palette and name buffers.
struct ErrorCase {
  const char* label;
  std::function<void()> setup;  // files and pictures before the command
  char* buffer;                 // the command's name buffer, preset to the name to accept
  const char* name;
  void (*command)();
  const char* title;
  // Each string is looked for separately in the captured screen, so neither their order nor extra
  // text in the window is checked.
  std::vector<std::string> lines;
};

void one_picture() {
  pictures.pics[0] = new QOR_PICTURE;
  pictures.pics[0]->width = pictures.pics[0]->height = 4;
  // 4 x 4 gives 16 pixel bytes; the buffer is asked for one byte more than the image size.
  pictures.pics[0]->image_size = 16;
  pictures.pics[0]->data = create_ptr(17, static_cast<unsigned char*>(nullptr));
  pictures.num_pics = 1;
}

// A directory of that name makes opening for writing fail with "Is a directory", even for a root
// user, whom permission bits would not stop. A failed ASSERT returns from this helper only, not
// from the test that called it.
void locked(const char* name) { ASSERT_EQ(mkdir(name, 0755), 0); }

// Builds a PCX header with no pixel data after it. The sizes are the last column and row, counted
// from 0 and stored low byte first: 999 is 0x3E7, so h[8] is 0xE7 and h[9] is 3, and the picture
// claims to be 1000 pixels wide. The bytes per line are therefore xmax + 1.
Bytes pcx_header(int xmax, int ymax) {
  Bytes h(128, 0);
  h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
  h[8] = static_cast<uint8_t>(xmax), h[9] = static_cast<uint8_t>(xmax >> 8);
  h[10] = static_cast<uint8_t>(ymax), h[11] = static_cast<uint8_t>(ymax >> 8);
  h[65] = 1, h[66] = static_cast<uint8_t>(xmax + 1), h[67] = static_cast<uint8_t>((xmax + 1) >> 8);
  return h;
}

// A 2 x 1 PNG of the game palette with the header words given (offsets when offsets).
void png_with(const char* name, bool offsets, int32_t x, const char* null_bytes) {
  // Reads the palette at the time of the call, so it has to run inside a test, once the session
  // has set up pal. The y offset keeps its default, which is why the expected message for x =
  // 40000 reads "40000, 0".
  imgx::PNG_IMAGE png;
  png.indexed = true;
  png.width = 2;
  png.height = 1;
  png.pixels = {1, 2};
  png.colours = 256;
  imgx::palette_to8(pal, png.palette);
  png.has_offsets = offsets;
  png.x_offset = x;
  if (null_bytes != nullptr) png.set_text(imgx::NULL_BYTES_KEY, null_bytes);
  std::string error;
  ASSERT_TRUE(imgx::write_png(name, png, &error)) << error;
}

// Stands between the message naming the file and the system's reason in the picture and palette
// rows; the PCX and PNG rows expect the reason without it.
const char* const kOpen = "Failed to Open File";
const char* const kShort = "Short Count Received on File Read/Write";

// GoogleTest calls this when it registers the tests, before any fixture exists. Files and pictures
// are therefore made in the setup functions, and the name buffers are kept as pointers that must
// still be valid when the test runs.
std::vector<ErrorCase> cases() {
  return {
      {"LoadMissingPicture",
       [] {},
       pic_filename,
       "missing.img",
       button_loadpic,
       "File Error",
       {"Error Loading Pic File 'missing.img'!", kOpen, "No such file or directory"}},
      {"LoadOversizedImg",
       [] { write_file("bad.img", entry(400, 1, 7)); },
       pic_filename,
       "bad.img",
       button_loadpic,
       "File Error",
       {"Error Loading Pic File 'bad.img'!", "Invalid Image Size Received"}},
      {"MergeTruncatedCif",
       [] {
         // The 10 x 10 pixels alone need 100 bytes, so a file cut to 60 ends too early and the
         // read comes up short.
         Bytes e = entry(10, 10, 3);
         e.resize(60);
         write_file("short.cif", e);
       },
       pic_filename,
       "short.cif",
       button_mergepic,
       "File Error",
       {"Error Loading Pic File 'short.cif'!", kShort}},
      {"MergeUnknownKind",
       [] { write_file("notes.txt", Bytes(10, 1)); },
       pic_filename,
       "notes.txt",
       button_mergepic,
       "File Error",
       {"Error Loading Pic File 'notes.txt'!", "Unknown File Format"}},
      {"SaveAllUnwritable",
       [] {
         // The save commands refuse an empty set before they open the dialog, so a picture is
         // needed to get as far as the file.
         one_picture();
         locked("locked.cif");
       },
       pic_filename,
       "locked.cif",
       button_savepic,
       "File Error",
       {"Error Saving Pic File 'locked.cif'!", kOpen, "Is a directory"}},
      {"SaveAllUnknownKind",
       one_picture,
       pic_filename,
       "pics.bmp",
       button_savepic,
       "File Error",
       {"Error Saving Pic File 'pics.bmp'!", "Unknown File Format"}},
      {"SaveCurrentUnwritable",
       [] {
         one_picture();
         locked("locked.img");
       },
       pic_filename,
       "locked.img",
       button_save1pic,
       "File Error",
       {"Error Saving Pic File 'locked.img'!", kOpen, "Is a directory"}},
      {"LoadMissingPcx",
       [] {},
       pcx_filename,
       "missing.pcx",
       button_loadpcx,
       "PCX Error",
       {"Could not load PCX File 'missing.pcx'!", "No such file or directory"}},
      {"LoadOversizedPcx",
       [] { write_file("huge.pcx", pcx_header(999, 999)); },
       pcx_filename,
       "huge.pcx",
       button_loadpcx,
       "PCX Error",
       {"Could not load PCX File 'huge.pcx'!"}},
      {"LoadPngOffsetsBeyondAPicturesWords",
       [] { png_with("far.png", true, 40000, nullptr); },
       pcx_filename,
       "far.png",
       button_loadpcx,
       "PNG Error",
       {"Could not load PNG File 'far.png'!", "offsets 40000, 0: a picture holds -32768 to 32767"}},
      {"MergePngNullBytesNoNumber",
       [] {
         // "12a" begins with a valid number; a parser that stopped at the first letter would
         // accept it as 12.
         one_picture();
         png_with("odd.png", false, 0, "12a");
       },
       pcx_filename,
       "odd.png",
       button_mergepcx,
       "PNG Error",
       {"Could not load PNG File 'odd.png'!", "null_bytes '12a': a picture holds 0 to 65535"}},
      {"SavePcxUnwritable",
       [] {
         // A failed save is titled "File Error" for PCX and PNG too; only the loads use the titles
         // "PCX Error" and "PNG Error".
         one_picture();
         locked("locked.pcx");
       },
       pcx_filename,
       "locked.pcx",
       button_savepcx,
       "File Error",
       {"Error Saving PCX File 'locked.pcx'!", "Is a directory"}},
      {"LoadMissingPalette",
       [] {},
       qorpal_filename,
       "missing.pal",
       button_loadpal,
       "File Error",
       {"Error Loading QOR PAL File 'missing.pal'!", kOpen, "No such file or directory"}},
      {"LoadShortPalette",
       [] { write_file("short.pal", Bytes(700, 9)); },
       qorpal_filename,
       "short.pal",
       button_loadpal,
       "File Error",
       {"Error Loading QOR PAL File 'short.pal'!", kShort}},
      {"SavePaletteUnwritable",
       [] { locked("locked.pal"); },
       qorpal_filename,
       "locked.pal",
       button_savepal,
       "File Error",
       {"Error Saving QOR PAL File 'locked.pal'!", kOpen, "Is a directory"}},
      // A FIFO is refused at once, not opened (that would wait for a writer for ever).
      {"MergeFifo",
       [] { ASSERT_EQ(mkfifo("pipe.cif", 0644), 0); },
       pic_filename,
       "pipe.cif",
       button_mergepic,
       "File Error",
       {"Error Loading Pic File 'pipe.cif'!", kOpen, "not a regular file"}},
      {"LoadPaletteFifo",
       [] { ASSERT_EQ(mkfifo("pipe.pal", 0644), 0); },
       qorpal_filename,
       "pipe.pal",
       button_loadpal,
       "File Error",
       {"Error Loading QOR PAL File 'pipe.pal'!", kOpen, "not a regular file"}},
      {"LoadPcxFifo",
       [] { ASSERT_EQ(mkfifo("pipe.pcx", 0644), 0); },
       pcx_filename,
       "pipe.pcx",
       button_loadpcx,
       "PCX Error",
       {"Could not load PCX File 'pipe.pcx'!", "not a regular file"}},
      {"LoadPngFifo",
       [] { ASSERT_EQ(mkfifo("pipe.png", 0644), 0); },
       pcx_filename,
       "pipe.png",
       button_loadpcx,
       "PNG Error",
       {"Could not load PNG File 'pipe.png'!", "not a regular file"}},
      {"SavePngUnwritable",
       [] {
         one_picture();
         locked("locked.png");
       },
       pcx_filename,
       "locked.png",
       button_savepcx,
       "File Error",
       {"Error Saving PNG File 'locked.png'!", "Is a directory"}},
      {"SaveAllOverAFifo",
       [] {
         // Opening a FIFO for writing would wait for a reader, just as reading waits for a writer,
         // so a save has to refuse it as well.
         one_picture();
         ASSERT_EQ(mkfifo("pipe.img", 0644), 0);
       },
       pic_filename,
       "pipe.img",
       button_savepic,
       "File Error",
       {"Error Saving Pic File 'pipe.img'!", kOpen, "not a regular file"}},
  };
}

class ErrorWindow : public EditorSession, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorWindow, NamesTheFileAndTheReason) {
  const ErrorCase& c = GetParam();
  c.setup();
  std::strcpy(c.buffer, c.name);
  Bytes shown;
  // Enter accepts the preset name in the file dialog, and the second wait gives the error window
  // time to appear before the capture.
  sb->wait(300).key(machine::key::kEnter).wait(500);
  capture(&shown);
  // Esc closes the error window; without it the command would go on waiting.
  sb->wait(100).key(machine::key::kEsc);
  c.command();
  // The capture fills this only when the script reaches it, so an empty result means the command
  // returned earlier.
  ASSERT_FALSE(shown.empty()) << "the command ended without waiting on an error window";
  EXPECT_TRUE(shows_text(shown, c.title, 226)) << "title " << c.title;
  // A "File Error" row must not show "PCX Error", and a PCX or PNG row must not show "File Error".
  const char* other = std::strcmp(c.title, "File Error") == 0 ? "PCX Error" : "File Error";
  EXPECT_FALSE(shows_text(shown, other, 226)) << "not " << other;
  for (const std::string& line : c.lines) EXPECT_TRUE(shows_text(shown, line, 80)) << line;
  EXPECT_STREQ(c.buffer, c.name) << "the chosen name stays as the next suggestion";
  // Script steps left over would mean the command took fewer keys than the dialog and one window
  // need.
  EXPECT_TRUE(sb->finished());
}

// The label becomes the end of the test's name, so labels must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, ErrorWindow, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) {
                           return std::string(i.param.label);
                         });

TEST_F(EditorSession, AShortPaletteFileLeavesThePaletteAsItWas) {
  write_file("short.pal", Bytes(700, 9));
  // A copy, not a pointer, since the load could write into pal itself. The file has 700 of the 768
  // bytes, all 9, so reading it straight into the palette would show up here.
  const Bytes before(pal, pal + 768);
  std::strcpy(qorpal_filename, "short.pal");
  sb->wait(300).key(machine::key::kEnter).wait(500).key(machine::key::kEsc);
  button_loadpal();
  EXPECT_EQ(Bytes(pal, pal + 768), before);
}

// A PNG whose header words a picture cannot hold changes nothing, and asks nothing first: the
// picture it would replace keeps its pixels and words.
TEST_F(EditorSession, APngRefusedForItsHeaderWordsLeavesThePictureAsItWas) {
  one_picture();
  pictures.pics[0]->x_offset = 3;
  pictures.pics[0]->null_bytes = 9;
  // The offset 0 is valid, so only null_bytes is out of range: 70000 is above 65535.
  png_with("far.png", true, 0, "70000");
  std::strcpy(pcx_filename, "far.png");
  Bytes shown;
  sb->wait(300);
  capture(&shown);
  sb->wait(100).key(machine::key::kEsc);
  // Called directly, so no file dialog opens and the script has no Enter before the capture.
  merge_pcx_named();
  EXPECT_TRUE(shows_text(shown, "Could not load PNG File 'far.png'!", 80));
  EXPECT_FALSE(shows_text(shown, "Match the colours to the game palette [Y/N]?", 80));
  ASSERT_EQ(pictures.num_pics, 1);
  // The PNG is 2 x 1, so a width still at 4 shows that the picture was not replaced.
  EXPECT_EQ(pictures.pics[0]->width, 4);
  EXPECT_EQ(pictures.pics[0]->x_offset, 3);
  EXPECT_EQ(pictures.pics[0]->null_bytes, 9);
  EXPECT_EQ(Bytes(pictures.pics[0]->data, pictures.pics[0]->data + 16), Bytes(16, 0));
}

// With no picture the save commands say so before any dialog, and an existing file stays.
TEST_F(EditorSession, SavingWithoutAPictureSaysSoAndWritesNothing) {
  struct Case {
    void (*command)();
    char* buffer;
    const char* name;
  };
  for (const Case& c : {Case{button_savepic, pic_filename, "none.cif"},
                        Case{button_savepic, pic_filename, "none.img"},
                        Case{button_save1pic, pic_filename, "none.img"},
                        Case{button_savepcx, pcx_filename, "none.pcx"}}) {
    // Three known bytes stand in for an earlier save; a command that opened the file for writing
    // would change or empty them.
    write_file(c.name, {1, 2, 3});
    std::strcpy(c.buffer, c.name);
    Bytes shown;
    sb->wait(300);
    capture(&shown);
    // This Enter closes the message itself. The capture comes before any key, so a file dialog
    // opening first would be what it shows.
    sb->wait(100).key(machine::key::kEnter).wait(300);
    c.command();
    EXPECT_TRUE(shows_text(shown, "There are no pictures to save", 80)) << c.name;
    EXPECT_EQ(editor_test::read_file(std::string(c.name)), (Bytes{1, 2, 3})) << c.name;
  }
}

TEST_F(EditorSession, ACifMergedIntoAFullSetAddsNothingAndSaysSo) {
  write_file("two.cif", entry(4, 4, 1) + entry(4, 4, 2));
  // Fills every slot, so not even the first of the file's two pictures has room.
  for (int i = 0; i < MAX_QOR_PICS; ++i) {
    pictures.pics[i] = new QOR_PICTURE;
    pictures.pics[i]->width = pictures.pics[i]->height = 1;
    pictures.pics[i]->image_size = 1;
    pictures.pics[i]->data = create_ptr(2, static_cast<unsigned char*>(nullptr));
  }
  pictures.num_pics = MAX_QOR_PICS;
  std::strcpy(pic_filename, "two.cif");
  Bytes shown;
  sb->wait(300).key(machine::key::kEnter).wait(500);
  capture(&shown);
  sb->wait(100).key(machine::key::kEsc);
  button_mergepic();
  EXPECT_TRUE(shows_text(shown, "Error Loading Pic File 'two.cif'!", 80));
  EXPECT_EQ(pictures.num_pics, MAX_QOR_PICS);
}

TEST_F(EditorSession, TheHundredAndFirstPictureIsRefused) {
  // These pictures get no size or pixels, as the refusal depends on the count alone.
  for (int i = 0; i < MAX_QOR_PICS; ++i) pictures.pics[i] = new QOR_PICTURE;
  pictures.num_pics = MAX_QOR_PICS;
  Bytes shown;
  sb->wait(300);
  capture(&shown);
  sb->wait(100).key(machine::key::kEsc);
  button_addpic();
  EXPECT_TRUE(shows_text(shown, "Too Many Pictures", 226));
  // The limit is written out as 100 here while the loop follows MAX_QOR_PICS, so a changed limit
  // means looking at this text too.
  EXPECT_TRUE(shows_text(shown, "Warning: Can't Add Picture, Maximum 100 Exceed!", 80));
  EXPECT_EQ(pictures.num_pics, MAX_QOR_PICS);
}

}  // namespace
