// Names matched against folder listings kept between lookups (the program's own changes keep a
// listing current without reading the folder again; changes by others are seen), and masks.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dos.h"

namespace {

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    char tmpl[] = "/tmp/qorpicg-names-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static void touch(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fclose(f);
  }
  // The folder looks as if it was last changed an hour ago, so that a listing read now is
  // trusted at once (a folder changed in the same tick as its reading is read again).
  static void age(const char* folder) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, folder, times, 0), 0);
  }
  // What the name resolves to, with "-" appended when it does not exist.
  static std::string resolved(const char* name) {
    char out[4096];
    const int r = dos_resolve(name, out, sizeof out);
    return std::string(out) + (r == 0 ? "" : "-");
  }
  // A folder "Pics" of files P1000.IMG on, listed once (and trusted); the folder reads so far.
  static long listed_pics(int files) {
    mkdir("Pics", 0755);
    for (int i = 0; i < files; ++i) touch("Pics/P" + std::to_string(1000 + i) + ".IMG");
    age("Pics");
    age(".");
    EXPECT_EQ(resolved("pics/p1000.img"), "Pics/P1000.IMG");
    return dos_folder_reads();
  }
  std::string old_, dir_;
};

TEST_F(Listing, CaseVariantsResolveToTheExactNameElseTheFirstInByteOrder) {
  for (const char* n : {"Wall.IMG", "WALL.img", "wall.Img", "sky.cif"}) touch(n);
  struct Case {
    const char* name;
    const char* want;
  };
  const Case before[] = {{"wall.img", "WALL.img"},
                         {"Wall.IMG", "Wall.IMG"},
                         {"wall.Img", "wall.Img"},
                         {"SKY.CIF", "sky.cif"},
                         {"sky.cif2", "sky.cif2-"}};
  for (const Case& c : before) EXPECT_EQ(resolved(c.name), c.want) << c.name;
  ASSERT_EQ(dos_remove("wall.img"), 0);  // the one it resolves to
  EXPECT_EQ(access("WALL.img", F_OK), -1);
  EXPECT_EQ(resolved("WALL.IMG"), "Wall.IMG") << "the next in byte order";
  ASSERT_EQ(dos_remove("WALL.IMG"), 0);
  ASSERT_EQ(dos_remove("WALL.IMG"), 0);
  EXPECT_EQ(resolved("WALL.IMG"), "WALL.IMG-");
}

TEST_F(Listing, OwnChangesKeepTheListingWithoutReadingTheFolderAgain) {
  const long reads = listed_pics(300);

  FILE* f = dos_fopen("pics/New.Img", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(resolved("PICS/NEW.IMG"), "Pics/New.Img");
  ASSERT_EQ(dos_rename("pics/new.img", "Pics/Moved.IMG"), 0);
  EXPECT_EQ(resolved("pics/new.img"), "Pics/new.img-");
  EXPECT_EQ(resolved("pics/moved.img"), "Pics/Moved.IMG");
  ASSERT_EQ(dos_rename("pics/p1001.img", "pics/moved.img"), 0) << "over an existing name";
  EXPECT_EQ(resolved("pics/P1001.img"), "Pics/P1001.img-");
  const int fd = dos_host_open("Pics/Temp.Tmp", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(resolved("pics/temp.tmp"), "Pics/Temp.Tmp");
  ASSERT_EQ(dos_host_rename("Pics/Temp.Tmp", "Pics/P1002.IMG"), 0);
  EXPECT_EQ(resolved("pics/temp.tmp"), "Pics/temp.tmp-");
  ASSERT_EQ(dos_host_unlink("Pics/P1002.IMG"), 0);
  EXPECT_EQ(resolved("pics/p1002.img"), "Pics/p1002.img-");

  std::set<std::string> found;
  dos_find_t s;
  for (int r = dos_findfirst("pics/*.img", &s, 0); r == 0; r = dos_findnext(&s))
    found.insert(s.name);
  EXPECT_EQ(found.size(), 299u);
  EXPECT_EQ(found.count("Moved.IMG"), 1u);
  EXPECT_EQ(found.count("P1002.IMG"), 0u);
  EXPECT_EQ(dos_folder_reads(), reads) << "every lookup came from the listing";
}

TEST_F(Listing, ThreadsChangingOneFolderAtOnceKeepItsListing) {
  const long reads = listed_pics(100);
  // Each thread makes files, renames every other one and looks names up in case variants.
  auto work = [](int t) {
    for (int i = 0; i < 60; ++i) {
      const std::string name = "Pics/T" + std::to_string(t) + "n" + std::to_string(i) + ".Img";
      FILE* f = dos_fopen(name.c_str(), "wb");
      if (f != nullptr) std::fclose(f);
      if (i % 2) dos_rename(name.c_str(), (name + "2").c_str());
      char out[4096];
      dos_resolve("pics/P1050.img", out, sizeof out);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 60; ++i) {
      std::string name = "Pics/T" + std::to_string(t) + "n" + std::to_string(i) + ".Img";
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(resolved(upper.c_str()), i % 2 ? "Pics/" + upper.substr(5) + "-" : name);
      EXPECT_EQ(resolved((upper + "2").c_str()),
                i % 2 ? name + "2" : "Pics/" + upper.substr(5) + "2-");
    }
  }
  EXPECT_EQ(dos_folder_reads(), reads) << "the threads' changes kept the listing current";
}

TEST_F(Listing, ChangesByOthersAreSeen) {
  mkdir("Pics", 0755);
  touch("Pics/OLD.IMG");
  age("Pics");
  EXPECT_EQ(resolved("pics/old.img"), "Pics/OLD.IMG");
  ASSERT_EQ(std::rename("Pics/OLD.IMG", "Pics/Other.Img"), 0);
  EXPECT_EQ(resolved("pics/old.img"), "Pics/old.img-");
  EXPECT_EQ(resolved("pics/other.img"), "Pics/Other.Img");

  // A change whose folder time was set back, as an unpacker or a copy that keeps times does.
  struct stat before;
  ASSERT_EQ(stat("Pics", &before), 0);
  touch("Pics/Sneaky.IMG");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "Pics", times, 0), 0);
  EXPECT_EQ(resolved("pics/sneaky.img"), "Pics/Sneaky.IMG");

  // Another folder in the same place.
  std::system("rm -rf Pics");
  mkdir("PICS", 0755);
  touch("PICS/other.IMG");
  age("PICS");
  EXPECT_EQ(resolved("pics/OTHER.img"), "PICS/other.IMG");
}

TEST_F(Listing, ManyFoldersInTurn) {
  // More folders than listings are kept: each lookup is still right.
  for (int i = 0; i < 10; ++i) {
    const std::string d = "D" + std::to_string(i);
    mkdir(d.c_str(), 0755);
    touch(d + "/F" + std::to_string(i) + ".IMG");
  }
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 10; ++i) {
      const std::string name = "d" + std::to_string(i) + "/f" + std::to_string(i) + ".img";
      EXPECT_EQ(resolved(name.c_str()),
                "D" + std::to_string(i) + "/F" + std::to_string(i) + ".IMG");
    }
}

// The matcher as the rules read, trying every split at every star: slow but plainly right.
bool reference_part(const std::string& m, const std::string& n) {
  if (m.empty()) return n.empty();
  if (m[0] == '*')
    for (size_t k = 0; k <= n.size(); ++k)
      if (reference_part(m.substr(1), n.substr(k))) return true;
  if (m[0] == '*') return false;
  if (m[0] == '?') return reference_part(m.substr(1), n.empty() ? n : n.substr(1));
  return !n.empty() && std::tolower(m[0]) == std::tolower(n[0]) &&
         reference_part(m.substr(1), n.substr(1));
}

bool reference_match(const std::string& m, const std::string& n) {
  auto split = [](const std::string& s, std::string* base, std::string* ext) {
    const size_t dot = s.rfind('.');
    const bool all_base = dot == std::string::npos || s == "." || s == "..";
    *base = all_base ? s : s.substr(0, dot);
    *ext = all_base ? "" : s.substr(dot + 1);
  };
  std::string mb, me, nb, ne;
  split(m, &mb, &me);
  split(n, &nb, &ne);
  return reference_part(mb, nb) && reference_part(me, ne);
}

TEST(Masks, AgreeWithTheRulesOnEveryShortMaskAndName) {
  // Every mask of up to 4 characters over "a*?.", against names of up to 5 of "aA.b".
  std::vector<std::string> masks{""}, names{""};
  for (size_t i = 0; i < masks.size() && masks[i].size() < 4; ++i)
    for (char c : std::string("a*?.")) masks.push_back(masks[i] + c);
  for (size_t i = 0; i < names.size() && names[i].size() < 5; ++i)
    for (char c : std::string("aA.b")) names.push_back(names[i] + c);
  int mismatches = 0;
  for (const std::string& m : masks)
    for (const std::string& n : names)
      if (dos_match_mask(m.c_str(), n.c_str()) != reference_match(m, n) && ++mismatches < 10)
        ADD_FAILURE() << "mask '" << m << "' name '" << n << "'";
  EXPECT_EQ(mismatches, 0);
}

TEST(Masks, ManyStarsOverLongNamesEndAtOnce) {
  // Tried as a backtracking matcher does, these take longer than anyone waits.
  const std::string stars(20, '*'), a79(79, 'a');
  struct Case {
    std::string mask, name;
    bool match;
  };
  const Case cases[] = {
      {stars + "b.pcx", a79 + "a.pcx", false}, {stars + "b.pcx", a79 + "b.pcx", true},
      {stars + "b.pcx", a79 + "b.pc", false},  {"a" + stars + "b" + stars + "c", a79 + "bc", true},
      {stars + "?b.pcx", "b.pcx", false},      {stars + "." + stars, a79 + "." + a79, true}};
  for (const Case& c : cases)
    EXPECT_EQ(dos_match_mask(c.mask.c_str(), c.name.c_str()), c.match) << c.mask;
}

}  // namespace
