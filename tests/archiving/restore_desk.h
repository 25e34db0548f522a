// The desk of the tests that restore whole archives without the job: a test
// folder with an empty output folder "out\" in it, the Key's stream, a data
// block, and archives made by the independent reference writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "archiving/block_streams.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/archiving/keyed_folder_desk.h"
#include "tests/support/test_folder.h"

namespace restore_desk {

const std::string kKey = "geheim";

inline reference::File File(const std::string& name, const std::string& data) {
  return {name, std::vector<unsigned char>(data.begin(), data.end())};
}

// The archive of `files` under kKey, its header announcing `announced`
// files (all of them unless told).
inline std::string Archive(const std::vector<reference::File>& files, int32_t announced = -1) {
  const std::vector<unsigned char> bytes =
      reference::WriteArchive(files, announced < 0 ? static_cast<int32_t>(files.size()) : announced, kKey,
                              reinterpret_cast<const char*>(kArchiveTypeTag));
  return std::string(bytes.begin(), bytes.end());
}

class RestoreDesk : public KeyedFolderDesk {
 protected:
  RestoreDesk() : KeyedFolderDesk(kKey) {}
  void SetUp() override {
    KeyedFolderDesk::SetUp();
    if (HasFatalFailure()) return;
    out_ = folder_.path + "out\\";
    ASSERT_TRUE(MakeTestSubfolder(out_));
  }

  std::string out_;
  std::vector<unsigned char> block_ = std::vector<unsigned char>(kDataBlockSize);
};

}  // namespace restore_desk
