// Tests of the stand-in's file calls: a fresh temporary folder per test,
// mapped as drive C:, so that a test uses Windows paths as they stand. The
// fixture builds and reads its files with the host's own calls, never with
// the calls under test.
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "kryvon_win32.h"
#include "standin/kernel/drives.h"

class TempDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::ResetDrives();
    char pattern[] = "/tmp/kryvon-standin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(standin::MapDrive('C', root_));
  }

  void TearDown() override {
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    standin::ResetDrives();
  }

  // A fresh, empty folder as C: again, for the next case of a table.
  void Refresh() {
    TearDown();
    SetUp();
  }

  // The host path of `relative` (slashes; Windows-1252, as this file's
  // literals are) below the drive's folder: the host spells it in UTF-8.
  std::string Host(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + Utf8Of(relative);
  }

  // Windows-1252 as UTF-8, by the C library's converter rather than the
  // stand-in's own.
  static std::string Utf8Of(const std::string& ansi) {
    iconv_t convert = iconv_open("UTF-8", "CP1252");
    if (convert == reinterpret_cast<iconv_t>(-1)) return ansi;
    std::string out(ansi.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(ansi.data());
    size_t inLeft = ansi.size();
    char* to = &out[0];
    size_t outLeft = out.size();
    const size_t done = iconv(convert, &in, &inLeft, &to, &outLeft);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1)) return ansi;
    out.resize(out.size() - outLeft);
    return out;
  }

  void MakeFolder(const std::string& relative) { ASSERT_EQ(mkdir(Host(relative).c_str(), 0755), 0) << relative; }

  void MakeFile(const std::string& relative, const std::string& content = "") {
    const int file = open(Host(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0) << relative;
    ASSERT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(file);
  }

  // The whole content of a host file; "<missing>" when it cannot be read.
  std::string ReadHost(const std::string& relative) const {
    const int file = open(Host(relative).c_str(), O_RDONLY);
    if (file < 0) return "<missing>";
    std::string content;
    char buffer[65536];
    ssize_t count;
    while ((count = read(file, buffer, sizeof(buffer))) > 0) content.append(buffer, count);
    close(file);
    return content;
  }

  bool Exists(const std::string& relative) const {
    struct stat info;
    return lstat(Host(relative).c_str(), &info) == 0;
  }

  std::string root_;

 private:
  static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
  }
};
