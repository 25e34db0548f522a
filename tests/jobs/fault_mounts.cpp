/*
 * Makes disks that run full or refuse writes, and puts them back afterwards. Tmpfs and ReadOnly
 * record what they changed in the Mount object, and Unmount, which the destructor also calls,
 * works from that record. Each path field holds a single path, so call Unmount before reusing a
 * holder. FillDisk keeps no state and works on any writable folder.
 */
#include "tests/jobs/fault_mounts.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace fault_mounts {

bool RunningAsRoot() { return geteuid() == 0; }

const char kNeedsRoot[] = "a full disk needs a RAM disk of its own, and mounting one needs root";

bool Mount::Tmpfs(const std::string& hostFolder, size_t bytes, std::string* error) {
  if (!RunningAsRoot()) {
    *error = kNeedsRoot;
    return false;
  }
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", hostFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *error = "cannot mount a tmpfs on " + hostFolder + ": " + std::strerror(errno);
    return false;
  }
  mounted_ = hostFolder;
  return true;
}

bool Mount::ReadOnly(const std::string& hostPath, std::string* error) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) {
    *error = hostPath + ": " + std::strerror(errno);
    return false;
  }
  if (!RunningAsRoot()) {
    const mode_t mode = S_ISDIR(info.st_mode) ? 0555 : 0444;
    if (chmod(hostPath.c_str(), mode) != 0) {
      *error = "cannot make " + hostPath + " read-only: " + std::strerror(errno);
      return false;
    }
    chmodded_ = hostPath;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    oldMode_ = info.st_mode & 07777;
    return true;
  }
  if (mount(hostPath.c_str(), hostPath.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    *error = "cannot bind " + hostPath + " onto itself: " + std::strerror(errno);
    return false;
  }
  // Recorded before the remount, so that Unmount can undo the bind if that step fails.
  mounted_ = hostPath;
  // Linux ignores MS_RDONLY when a bind is first made, so it takes this second call.
  if (mount(nullptr, hostPath.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    *error = "cannot make the bind mount of " + hostPath + " read-only: " + std::strerror(errno);
    Unmount();
    return false;
  }
  return true;
}

// Both paths are cleared along the way, so a repeated call does nothing and returns true. Busy
// retries last about a second: 50 waits of 20 ms.
bool Mount::Unmount() {
  bool clean = true;
  if (!chmodded_.empty()) {
    clean = chmod(chmodded_.c_str(), oldMode_) == 0;
    chmodded_.clear();
  }
  if (mounted_.empty()) return clean;
  // A worker that has just ended may still be closing a file there: a few
  // tries, then a lazy detach, which always takes the mount out of sight.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (umount(mounted_.c_str()) == 0) {
      mounted_.clear();
      return clean;
    }
    if (errno != EBUSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  umount2(mounted_.c_str(), MNT_DETACH);
  mounted_.clear();
  return false;
}

// Whole blocks go first, then single bytes use up any remainder. The file is left in place, which
// keeps the disk full.
bool FillDisk(const std::string& hostFolder, const std::string& name) {
  const int file = open((hostFolder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  static const char block[4096] = {'f'};
  off_t written = 0;
  ssize_t n;
  while ((n = write(file, block, sizeof(block))) > 0) written += n;
  while (write(file, block, 1) > 0) ++written;
  close(file);
  return written > 0;
}

}  // namespace fault_mounts
