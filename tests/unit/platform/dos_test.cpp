// DOS services: masks, case-insensitive names, the data fallback, directory search, the far
// heap, and date and time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dos.h"
#include "machine.h"
#include "script_backend.h"

namespace {

TEST(DosMask, NameAndExtensionAreMatchedApart) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "WALL.IMG", true},
      {"*.*", "README", true},
      {"*.*", "..", true},
      {"*.img", "wall.IMG", true},
      {"*.IMG", "wall.img", true},
      {"*.img", "wall.cif", false},
      {"*.img", "wall.img.bak", false},
      {"texture.*", "TEXTURE.001", true},
      {"texture.*", "texture", true},
      {"texture.*", "textures.001", false},
      {"TEXTURE.???", "texture.1", true},
      {"TEXTURE.???", "texture.1234", false},
      {"?all.img", "wall.img", true},
      {"?all.img", "all.img", false},
      {"w*", "wall", true},
      {"w*", "wall.img", false},
      {"*", "noext", true},
      {"*.", "noext", true},
      {"a*c.txt", "abbbc.txt", true},
      {"a*c.txt", "abbbd.txt", false},
      {"*.pal", "qorpicg.PAL", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_match_mask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

// A fresh directory that is the current one while the test runs.
class TempDir : public ::testing::Test {
 protected:
  // An assertion that fails here keeps the test body from running. The data folders are cleared at
  // both ends, so that one registered by another test cannot answer a lookup in this one.
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qorpicg-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    dos_clear_data_dirs();
  }
  void TearDown() override {
    dos_clear_data_dirs();
    // Leave the directory before deleting it: the next test's getcwd would fail in a directory
    // that no longer exists.
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A failed assertion here returns from this helper only, and the calling test goes on. Within
  // the fixture's tests this name hides the POSIX write.
  static void write(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Reads to the end and closes the stream, so the result of an open can be passed straight in.
  // The stream must not be null.
  static std::string read(FILE* f) {
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
  std::string old_, dir_;
};

TEST_F(TempDir, NamesResolveCaseInsensitivelyInEveryComponent) {
  mkdir("Pics", 0755);
  mkdir("Pics/SUB", 0755);
  write("Pics/SUB/WALL.IMG", "wall");
  write("TEXTURE.001", "tex");
  struct Case {
    const char* name;
    const char* content;
  };
  // Apart from the plain name, the cases cover backslashes as separators, a drive letter that is
  // dropped, and ".." stepping back out of a folder that was itself found by ignoring case.
  const Case cases[] = {{"texture.001", "tex"},
                        {"pics\\sub\\wall.img", "wall"},
                        {"PICS/sub/Wall.Img", "wall"},
                        {"C:pics/sub/wall.img", "wall"},
                        {"./pics/../PICS/sub/wall.img", "wall"}};
  for (const Case& c : cases) {
    FILE* f = dos_fopen(c.name, "rb");
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(read(f), c.content) << c.name;
  }
  EXPECT_EQ(dos_fopen("pics/other/wall.img", "rb"), nullptr);
  char out[4096];
  EXPECT_EQ(dos_resolve("pics\\sub\\wall.img", out, sizeof out), 0);
  EXPECT_STREQ(out, "Pics/SUB/WALL.IMG");
  // -1 says that the file does not exist, yet the buffer is still filled with a path at which it
  // could be created.
  EXPECT_EQ(dos_resolve("pics/new.img", out, sizeof out), -1);
  EXPECT_STREQ(out, "Pics/new.img") << "a new name keeps its case under the resolved folder";
}

TEST_F(TempDir, WritingReusesAFileThatDiffersOnlyInCase) {
  write("OUT.IMG", "old");
  FILE* f = dos_fopen("out.img", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(read(std::fopen("OUT.IMG", "rb")), "new");
  // The plain fopen goes round the name lookup and sees the exact spelling on disk, so this check
  // needs a case-sensitive file system.
  EXPECT_EQ(std::fopen("out.img", "rb"), nullptr) << "no second file";
  f = dos_fopen("Fresh.Txt", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(access("Fresh.Txt", F_OK), 0);
}

TEST_F(TempDir, RemoveRenameAndChdirResolveNames) {
  write("A.TMP", "a");
  write("B.IMG", "b");
  // Both names are resolved: a.tmp finds A.TMP and b.img finds B.IMG, so the content "a" ends up
  // under the old target's spelling.
  EXPECT_EQ(dos_rename("a.tmp", "b.img"), 0) << "the target is replaced";
  EXPECT_EQ(read(std::fopen("B.IMG", "rb")), "a");
  EXPECT_EQ(access("A.TMP", F_OK), -1);
  EXPECT_EQ(dos_remove("b.img"), 0);
  EXPECT_EQ(dos_remove("b.img"), -1);
  mkdir("Deep", 0755);
  EXPECT_EQ(dos_chdir("DEEP"), 0);
  char cwd[4096];
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  // The folder was asked for as DEEP, but the path shows the spelling on disk.
  EXPECT_EQ(std::string(cwd), dir_ + "/Deep");
  EXPECT_EQ(dos_chdir(".."), 0);
  EXPECT_EQ(dos_chdir("nowhere"), -1);
}

TEST_F(TempDir, DataFilesFallBackForReadingOnlyAndByMask) {
  mkdir("data", 0755);
  write("data/QORPICG.PAL", "pal");
  write("data/sample.img", "img");
  // The folder is given by its absolute path because the test moves into another directory before
  // it opens anything.
  dos_add_data_dir((dir_ + "/data").c_str());
  dos_add_data_mask("qorpicg.pal");
  mkdir("work", 0755);
  ASSERT_EQ(chdir("work"), 0);
  FILE* f = dos_fopen("qorpicg.pal", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read(f), "pal");
  EXPECT_EQ(dos_fopen("sample.img", "rb"), nullptr) << "not a data file by its mask";
  EXPECT_EQ(dos_fopen("./qorpicg.pal", "rb"), nullptr) << "only bare names fall back";
  EXPECT_EQ(dos_fopen("qorpicg.pal", "r+b"), nullptr) << "never written there";
  write("qorpicg.pal", "mine");
  // The name asked for is spelt exactly like the data file and differs in case from the local one.
  // The local file still wins, so the whole case-insensitive search of the working directory comes
  // before the fallback.
  EXPECT_EQ(read(dos_fopen("QORPICG.PAL", "rb")), "mine") << "the working directory comes first";
}

struct Found {
  std::string name;
  int attrib;
  uint32_t size;
};

// A result of 0 means that f holds an entry. A failing first call gives an empty list, so a
// missing folder and a mask without matches look alike here; the search test calls dos_findfirst
// itself for those.
std::vector<Found> find_all(const char* pattern, int attrib) {
  std::vector<Found> all;
  dos_find_t f;
  for (int r = dos_findfirst(pattern, &f, attrib); r == 0; r = dos_findnext(&f))
    all.push_back({f.name, f.attrib, f.size});
  return all;
}

TEST_F(TempDir, DirectorySearchByMaskAndAttribute) {
  write("b.img", "12345");
  write("A.IMG", "1");
  write("c.cif", "");
  write(".hidden.img", "");
  mkdir("SubDir", 0755);
  mkdir("x.img", 0755);
  mkdir(".git", 0755);

  // The directory x.img and the file .hidden.img fit the mask too, but attribute 0 leaves them
  // out. A.IMG comes first although b.img was created before it.
  std::vector<Found> files = find_all("*.img", 0);
  ASSERT_EQ(files.size(), 2u) << "ordinary files only";
  EXPECT_EQ(files[0].name, "A.IMG");
  EXPECT_EQ(files[1].name, "b.img");
  EXPECT_EQ(files[1].size, 5u);
  EXPECT_EQ(files[1].attrib & FA_DIREC, 0);

  std::set<std::string> dirs;
  for (const Found& e : find_all("*.*", FA_DIREC))
    if (e.attrib == FA_DIREC) dirs.insert(e.name);
  const std::set<std::string> want = {".", "..", "SubDir", "x.img"};
  EXPECT_EQ(dirs, want) << "directories have exactly FA_DIREC; hidden ones more";

  // SubDir is still empty, and its "." and ".." are directories, so a search for ordinary files
  // finds nothing.
  EXPECT_EQ(find_all((dir_ + "/subdir/*.*").c_str(), 0).size(), 0u);
  write("SubDir/In.Txt", "");
  const std::vector<Found> in = find_all("SUBDIR\\*.TXT", 0);
  ASSERT_EQ(in.size(), 1u);
  // The name comes back bare, without the folder given in the pattern.
  EXPECT_EQ(in[0].name, "In.Txt");
  dos_find_t f;
  EXPECT_NE(dos_findfirst("missing/*.*", &f, 0), 0);
  EXPECT_NE(dos_findfirst("*.none", &f, 0), 0);
}

TEST_F(TempDir, TheRootHasNoParentEntry) {
  bool dotdot = false;
  // This lists the real root of the host, whose other entries differ between machines, so only the
  // absence of ".." is checked.
  for (const Found& e : find_all("/*.*", FA_DIREC)) dotdot = dotdot || e.name == "..";
  EXPECT_FALSE(dotdot);
}

TEST_F(TempDir, AbandonedSearchesDoNotRunOut) {
  write("one.img", "");
  write("two.img", "");
  // Two files match and each search takes just the first, so all 100 are left unfinished when
  // their dos_find_t goes out of scope. The full search afterwards must still find both files.
  for (int i = 0; i < 100; ++i) {
    dos_find_t f;
    ASSERT_EQ(dos_findfirst("*.img", &f, 0), 0);  // never finished nor closed
  }
  EXPECT_EQ(find_all("*.img", 0).size(), 2u);
}

// ---- The far heap ------------------------------------------------------------------------------

class Heap : public ::testing::Test {
 protected:
  // The heap size outlives a test, so it is saved here and put back in TearDown; otherwise a test
  // that shrinks it would starve later ones.
  void SetUp() override { size_ = dos_heap_size(); }
  void TearDown() override { dos_set_heap_size(size_); }
  long size_ = 0;
};

// Where the block escapes: a block that is only made and freed again may be left out entirely
// by an optimising compiler, new and delete and all.
const void* volatile escaped = nullptr;

TEST_F(Heap, BlocksAreCountedAgainstTheNotionalHeap) {
  // Only differences from this starting figure are checked, since other live allocations may
  // already count against the heap.
  const long free0 = farcoreleft();
  void* a = far_malloc(1000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(farcoreleft(), free0 - 1000);
  char* b = new char[300];
  escaped = b;
  EXPECT_EQ(farcoreleft(), free0 - 1300) << "operator new counts too";
  // 2 is the answer for a sound heap; the overrun test below expects -1.
  EXPECT_EQ(farheapcheck(), 2);
  delete[] b;
  far_free(a);
  EXPECT_EQ(farcoreleft(), free0);
  far_free(nullptr);
}

TEST_F(Heap, ExhaustionMakesFarMallocReturnNull) {
  // Setting the limit from the present use leaves exactly 5000 bytes free. Taking 4000 leaves
  // 1000, so 1001 is refused and 1000 just fits. The refused request must cost nothing, or that
  // last one would fail.
  dos_set_heap_size(dos_heap_used() + 5000);
  void* a = far_malloc(4000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(farcoreleft(), 1000);
  EXPECT_EQ(far_malloc(1001), nullptr);
  void* b = far_malloc(1000);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(farcoreleft(), 0);
  far_free(a);
  far_free(b);
  // The limit is now 10 bytes below what is in use, so a plain subtraction would give -10.
  dos_set_heap_size(dos_heap_used() - 10);
  EXPECT_EQ(farcoreleft(), 0) << "never below 0";
}

TEST_F(Heap, ExemptAllocationsAreNotCounted) {
  const long used = dos_heap_used();
  std::string* s;
  {
    machine::HeapExempt exempt;
    // 500 characters are too many for a string to keep inside itself, so both the object and its
    // text are allocated while exempt.
    s = new std::string(500, 'x');
    escaped = s->data();
    {
      // The inner scope turns counting back on for its own length, and the exemption holds again
      // once it ends.
      machine::HeapCounted counted;
      void* p = far_malloc(10);
      EXPECT_EQ(dos_heap_used(), used + 10);
      far_free(p);
    }
  }
  EXPECT_EQ(dos_heap_used(), used);
  // The delete runs outside the exempt scope. It must not lower the count, or bytes that were
  // never added would be taken off.
  delete s;
  EXPECT_EQ(dos_heap_used(), used);
}

TEST_F(Heap, TheScriptsOwnTimelineIsNotCounted) {
  machine::ScriptBackend sb;
  const long used = dos_heap_used();
  const std::array<int, 32> padding{};  // too large for a callback to keep inline
  for (int i = 0; i < 300; ++i) sb.click(i, 10).key(machine::key::kEsc).type("ab");
  sb.call([padding] { escaped = padding.data(); });
  EXPECT_EQ(dos_heap_used(), used) << "scheduling";
  sb.run_until(sb.cursor());
  EXPECT_EQ(dos_heap_used(), used) << "playing";
}

// The memset touches offsets 0 to 16 of a 16-byte block. Exit status 3 means that the check
// noticed the damage and 4 that it did not.
TEST_F(Heap, AnOverrunIsReportedAsCorruption) {
  // In a child, since a corrupt heap stays corrupt for the rest of the process.
  EXPECT_EXIT(
      {
        char* p = static_cast<char*>(far_malloc(16));
        std::memset(p, 0, 17);  // one byte past the block
        std::exit(farheapcheck() == -1 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(DosTime, WallClockFollowsTheScriptClock) {
  machine::ScriptBackend sb;
  // This is 37,230 seconds and 456 ms after midnight. Hundredths are cut, not rounded, so 456 ms
  // reads as 45.
  sb.set_wall_clock(((10 * 60 + 20) * 60 + 30) * 1000LL + 456);  // 1970-01-01 10:20:30.45
  dos_time_t t;
  dos_gettime(&t);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 20);
  EXPECT_EQ(t.second, 30);
  EXPECT_EQ(t.hsecond, 45);
  // The delay moves the script's clock, and the wall clock goes with it: one second later the time
  // reads 10:20:31.
  delay(1000);
  dos_gettime(&t);
  EXPECT_EQ(t.second, 31);
  dos_date_t d;
  dos_getdate(&d);
  EXPECT_EQ(d.year, 1970);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

// Vectors 9 and 0x1C start with handlers, so a program can save the old one and call it without a
// test. Vector 0x33 starts null and must be checked before a call.
TEST(DosVectors, DefaultsChainSafely) {
  machine::ScriptBackend sb;
  ASSERT_NE(getvect(9), nullptr);
  ASSERT_NE(getvect(0x1C), nullptr);
  getvect(0x1C)();  // the BIOS's empty tick handler
  EXPECT_EQ(getvect(0x33), nullptr);
}

}  // namespace
