// A folder link that leads back into the tree makes the paths grow with every
// round; the walk must end at the path limit, list nothing past it, and
// report what it left out. (Native: the link is a host symbolic link.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "selection/folder_expansion.h"
#include "tests/support/test_folder.h"

namespace {

TEST(FolderLinkLoop, WalkEndsAtThePathLimitAndCountsWhatItLeftOut) {
  TestFolder root;
  std::string error;
  ASSERT_TRUE(MakeTestFolder(&root, &error)) << error;
  ASSERT_TRUE(MakeTestSubfolder(root.path + "Baum"));
  ASSERT_TRUE(WriteTestFile(root.path + "Baum\\datei.txt", "x"));
  std::filesystem::create_directory_symlink(root.hostPath + "/Baum", root.hostPath + "/Baum/zurueck");

  const std::string selected = root.path + "Baum\\";
  FileList list;
  const int leftOut = ExpandFolder(selected.c_str(), selected.c_str(), &list);
  EXPECT_GT(leftOut, 0);

  // datei.txt once per round: Baum\datei.txt, Baum\zurueck\datei.txt, ...
  int count = 0;
  size_t longest = 0;
  list.Rewind();
  while (FileListEntry* entry = list.Next()) {
    ++count;
    longest = std::max(longest, std::strlen(entry->path));
  }
  EXPECT_GT(count, 20);
  EXPECT_LE(longest, 259u);
  RemoveTestFolder(root);
}

}  // namespace
