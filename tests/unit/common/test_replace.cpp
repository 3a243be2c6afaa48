// The safe replace under the ways saves go wrong or meet odd names: saves cut short by a kill,
// a save of the same file under way in another process, names at the file system's length limit,
// symbolic links, and links planted where the temporary file goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "fileutil.h"
#include "test_support.h"

using ::testing::ElementsAre;

namespace {

// Saves text to name; TRUE when the save reports success.
boolean save(const std::string& name, const std::string& text) {
  FILE* f = open_replace(name.c_str());
  if (!f) return FALSE;
  std::fputs(text.c_str(), f);
  return close_replace(f);
}

std::vector<std::string> sorted_entries(const std::string& dir) {
  std::vector<std::string> v = dir_entries(dir);
  std::sort(v.begin(), v.end());
  return v;
}

// A child process that starts a save of name and is killed in the middle of it; when hold is
// given, the child instead says on ready that its save is open and waits with it until a byte
// arrives on hold.
pid_t save_in_child(const std::string& name, int hold = -1, int ready = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  FILE* f = open_replace(name.c_str());
  if (!f) _exit(2);
  std::fputs("half of a picture", f);
  std::fflush(f);
  if (hold < 0) kill(getpid(), SIGKILL);
  if (write(ready, "r", 1) != 1) _exit(3);
  char c;
  if (read(hold, &c, 1) != 1) _exit(3);
  _exit(close_replace(f) ? 0 : 4);
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(SafeReplace, SavesCutShortLeaveOneTemporaryFileThatTheNextSaveTakesOver) {
  TempDir dir;
  const std::string p = dir.file("pic.img");
  write_bytes(p, "old");
  for (int i = 0; i < 5; ++i) {
    const int status = wait_for(save_in_child(p));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dir_entries(dir.path()).size(), 2u) << "the old file and one temporary file";
    EXPECT_EQ(read_bytes(p), "old");
  }
  ASSERT_EQ(save(p, "new"), TRUE);
  EXPECT_THAT(dir_entries(dir.path()), ElementsAre("pic.img"));
  EXPECT_EQ(read_bytes(p), "new");
}

TEST(SafeReplace, ASaveOfTheSameFileUnderWayElsewhereIsNotDisturbed) {
  TempDir dir;
  const std::string p = dir.file("pic.img");
  write_bytes(p, "old");
  int pipe_fds[2], ready_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(pipe(ready_fds), 0);
  const pid_t child = save_in_child(p, pipe_fds[0], ready_fds[1]);
  char c;
  ASSERT_EQ(read(ready_fds[0], &c, 1), 1);  // its save has begun
  EXPECT_EQ(open_replace(p.c_str()), nullptr) << "refused while the other save writes";
  EXPECT_EQ(read_bytes(p), "old");
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  const int status = wait_for(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_bytes(p), "half of a picture");
  EXPECT_THAT(dir_entries(dir.path()), ElementsAre("pic.img"));
  for (int fd : {pipe_fds[0], pipe_fds[1], ready_fds[0], ready_fds[1]}) close(fd);
}

TEST(SafeReplace, NamesUpToTheLengthLimitAreSaved) {
  TempDir dir;
  for (const size_t length : {200u, 246u, 247u, 250u, 255u}) {
    SCOPED_TRACE(length);
    // Two names that differ only at their end, saved at the same time.
    const std::string a = std::string(length - 5, 'n') + "a.img",
                      b = std::string(length - 5, 'n') + "b.img";
    FILE* fa = open_replace(dir.file(a).c_str());
    FILE* fb = open_replace(dir.file(b).c_str());
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    std::fputs("A", fa);
    std::fputs("B", fb);
    ASSERT_EQ(close_replace(fa), TRUE);
    ASSERT_EQ(close_replace(fb), TRUE);
    EXPECT_EQ(read_bytes(dir.file(a)), "A");
    EXPECT_EQ(read_bytes(dir.file(b)), "B");
    EXPECT_THAT(sorted_entries(dir.path()), ElementsAre(a, b));
    std::remove(dir.file(a).c_str());
    std::remove(dir.file(b).c_str());
  }
}

TEST(SafeReplace, ASymbolicLinkStaysAndTheFileItLeadsToIsReplaced) {
  TempDir dir;
  mkdir(dir.file("real").c_str(), 0755);
  write_bytes(dir.file("real/pic.img"), "old");
  ASSERT_EQ(chmod(dir.file("real/pic.img").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/pic.img", dir.file("link.img").c_str()), 0);
  ASSERT_EQ(symlink("link.img", dir.file("chain.img").c_str()), 0);
  ASSERT_EQ(symlink("real/new.img", dir.file("ahead.img").c_str()), 0);  // leads nowhere yet
  const struct {
    const char* save_as;
    const char* file;
    const char* text;
  } cases[] = {{"link.img", "real/pic.img", "one"},
               {"chain.img", "real/pic.img", "two"},
               {"ahead.img", "real/new.img", "three"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save_as);
    ASSERT_EQ(save(dir.file(c.save_as), c.text), TRUE);
    EXPECT_EQ(read_bytes(dir.file(c.file)), c.text);
    struct stat st;
    ASSERT_EQ(lstat(dir.file(c.save_as).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  struct stat st;
  ASSERT_EQ(stat(dir.file("real/pic.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_THAT(sorted_entries(dir.file("real")), ElementsAre("new.img", "pic.img"));

  ASSERT_EQ(symlink("loop-b", dir.file("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.file("loop-b").c_str()), 0);
  EXPECT_EQ(save(dir.file("loop-a"), "x"), FALSE);
}

TEST(SafeReplace, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
  TempDir dir;
  write_bytes(dir.file("pic.img"), "old");
  write_bytes(dir.file("victim"), "precious");
  const struct {
    const char* what;
    int (*plant)(const char*, const char*);
  } cases[] = {{"symbolic link", symlink}, {"hard link", link}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string planted = dir.file("pic.img.~tmp");
    ASSERT_EQ(c.plant(dir.file("victim").c_str(), planted.c_str()), 0);
    EXPECT_EQ(save(dir.file("pic.img"), "new"), FALSE);
    EXPECT_EQ(read_bytes(dir.file("victim")), "precious");
    EXPECT_EQ(read_bytes(dir.file("pic.img")), "old");
    std::remove(planted.c_str());
  }
}

// The exact form takes the name as it stands (no other case) and refuses a link at it, dangling or
// not, leaving what the link leads to as it was.
TEST(SafeReplace, TheExactFormTakesTheNameAsItStandsAndNeverALink) {
  TempDir dir;
  write_bytes(dir.file("PIC.IMG"), "mine");
  write_bytes(dir.file("victim"), "precious");
  ASSERT_EQ(symlink("victim", dir.file("link.img").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("dangling.img").c_str()), 0);
  FILE* f = open_replace_exact(dir.file("pic.img").c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  ASSERT_EQ(close_replace(f), TRUE);
  EXPECT_EQ(read_bytes(dir.file("PIC.IMG")), "mine");
  EXPECT_EQ(read_bytes(dir.file("pic.img")), "new");
  for (const char* name : {"link.img", "dangling.img"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(open_replace_exact(dir.file(name).c_str()), nullptr);
    EXPECT_EQ(errno, ELOOP);
  }
  EXPECT_EQ(read_bytes(dir.file("victim")), "precious");
  EXPECT_THAT(sorted_entries(dir.path()),
              ElementsAre("PIC.IMG", "dangling.img", "link.img", "pic.img", "victim"));
}

}  // namespace
