// Helpers of the support library's tests: a fresh temporary directory, files as bytes and lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileutil.h"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);
std::vector<std::string> dir_entries(const std::string& dir);
// Log lines without their time prefix (which is checked apart).
std::vector<std::string> log_bodies(const std::string& path);

// A fixture with a log of its own, closed again at the end.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_path = dir.file("test.log");
    open_log_file(log_path.c_str());
    ASSERT_EQ(log_file_open, TRUE);
  }
  void TearDown() override { close_log_file(); }
  // The lines logged after the first one, without their prefixes.
  std::vector<std::string> logged() {
    std::vector<std::string> b = log_bodies(log_path);
    if (!b.empty()) b.erase(b.begin());
    return b;
  }
  TempDir dir;
  std::string log_path;
};
