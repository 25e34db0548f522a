// Every seed archive of corpus/ through the fuzz target, with all of its
// checks (a failed check aborts the test), in the native builds that have
// no libFuzzer; the seeds that once made it fail stay in corpus/.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> Seeds() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(KRYVON_FUZZ_CORPUS)) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CorpusReplayTest, EverySeedPassesTheTargetsChecks) {
  const std::vector<std::string> seeds = Seeds();
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << KRYVON_FUZZ_CORPUS;
  for (const std::string& name : seeds) {
    SCOPED_TRACE(name);
    std::ifstream file(std::string(KRYVON_FUZZ_CORPUS) + "/" + name, std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

}  // namespace
