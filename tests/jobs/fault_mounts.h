// The disks that the fault tests need: a small RAM disk that fills up, and a
// folder or file that cannot be written to. Mounting needs root: a test that
// needs a RAM disk is skipped without root (GTEST_SKIP with kNeedsRoot; its
// CTest test is one of its own, reported as skipped, see kryvon_add_test's
// SKIPPABLE), and fails as root when the mount fails, so that where the tests
// run as root (CI) they always run. A read-only place works without root
// too, through its permission bits (which root would ignore).
//
// Every mount is made on a path inside the test's own folder and is undone
// by the holder's Unmount or destructor, in every case: a mount that is still
// busy (a file left open on it) is detached lazily, so that none survives
// the test.
#pragma once

#include <string>

namespace fault_mounts {

bool RunningAsRoot();
// Why a test of a full disk is skipped without root.
extern const char kNeedsRoot[];

class Mount {
 public:
  Mount() = default;
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  ~Mount() { Unmount(); }

  // A RAM disk of `bytes` on the existing, empty folder `hostFolder`. False
  // with the reason in `error`.
  bool Tmpfs(const std::string& hostFolder, size_t bytes, std::string* error);
  // The folder or file `hostPath` made read-only where it stands: by a
  // read-only bind mount onto itself as root, by its permission bits
  // otherwise (0555 for a folder, 0444 for a file; restored by Unmount).
  bool ReadOnly(const std::string& hostPath, std::string* error);
  // Undoes what was made; false when a mount had to be detached lazily or
  // could not be undone at all. Doing nothing is true.
  bool Unmount();
  bool Mounted() const { return !mounted_.empty(); }

 private:
  std::string mounted_;   // a mount point of ours
  std::string chmodded_;  // a path whose permission bits we changed
  unsigned oldMode_ = 0;
};

// Fills the disk that `hostFolder` lies on with the file `name` in it, up to
// its last page; false if nothing could be written.
bool FillDisk(const std::string& hostFolder, const std::string& name);

}  // namespace fault_mounts
