// kryvon_tree_bench [files]: a tree of many small files (20,000 of 4 KiB
// unless told, in folders of 1,000) collected and encrypted into one archive
// by the encryption job's own parts (the folder walk, then the writing of
// the archive; not the job's fixed pauses), against
// `tar cf` of the same tree, in the same run and on the same disk ($TMPDIR,
// else /tmp). Best of three each, alternately, after a sync. Prints both
// times and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archiving/archive_creation.h"
#include "archiving/block_streams.h"
#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "selection/folder_expansion.h"
#include "bench/bench_clock.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::WindowsPath;

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "%s failed\n", command.c_str());
    std::exit(1);
  }
}

bool MakeTree(const std::string& root, int files) {
  std::vector<unsigned char> data(4096);
  unsigned state = 7;
  for (int i = 0; i < files; ++i) {
    if (i % 1000 == 0 && !CreateDirectoryA(WindowsPath(root + "/d" + std::to_string(i / 1000)).c_str(), nullptr)) {
      return false;
    }
    for (unsigned char& b : data) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    FILE* out = fopen(WindowsPath(root + "/d" + std::to_string(i / 1000) + "/f" + std::to_string(i)).c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (std::fclose(out) != 0 || !written) return false;
  }
  return true;
}

double Encrypt(const std::string& tree, const std::string& archivePath, const Keystream& key) {
  const Clock::time_point start = Clock::now();
  const std::string selected = WindowsPath(tree) + "\\";
  FileList list;
  ExpandFolder(selected.c_str(), selected.c_str(), &list);
  FILE* archive = fopen(archivePath.c_str(), "wb");
  if (archive == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", archivePath.c_str());
    std::exit(1);
  }
  UnbufferStream(archive);
  FileIdentity archiveIdentity = {};
  uint64_t ignored = 0;
  IdentifyFile(archivePath.c_str(), &archiveIdentity, &ignored);
  CreationCounts counts;
  const CreationEnd end =
      WriteArchive(archive, archivePath.c_str(), archiveIdentity, list, key, CreationSteps(), &counts);
  if (!CloseArchive(archive) || end != CreationEnd::Written) {
    std::fprintf(stderr, "encryption failed\n");
    std::exit(1);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string work = dir + "/kryvon_tree_bench";
  const std::string tree = work + "/baum";
  const std::string archive = work + "/baum.kvn";
  const std::string tar = work + "/baum.tar";
  Run("rm -rf '" + work + "' && mkdir -p '" + tree + "'");
  if (files <= 0 || !MakeTree(tree, files)) {
    std::fprintf(stderr, "cannot make the tree in %s\n", tree.c_str());
    return 1;
  }
  Keystream key;
  const unsigned char keyBytes[] = "benchmark key, 30 bytes long!";
  PrepareKeystream(&key, keyBytes, sizeof(keyBytes) - 1);

  double best = 1e9, bestTar = 1e9;
  for (int round = 0; round < 3; ++round) {
    Run("rm -f '" + archive + "' '" + tar + "' && sync");
    best = std::min(best, Encrypt(tree, WindowsPath(archive), key));
    Run("sync");
    const Clock::time_point start = Clock::now();
    Run("tar cf '" + tar + "' -C '" + tree + "' .");
    bestTar = std::min(bestTar, Seconds(start));
  }
  WipeKeystream(&key);
  std::printf("tree of %d files of 4 KiB\n", files);
  std::printf("encryption %8.3f s\n", best);
  std::printf("tar cf     %8.3f s\n", bestTar);
  std::printf("ratio      %8.2f  (at most 1.0 wanted)\n", best / bestTar);
  Run("rm -rf '" + work + "'");
  return 0;
}
