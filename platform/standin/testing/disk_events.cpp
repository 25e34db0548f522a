// Stand-in: the record of the steps that put files on the disk, for tests
// that check their order (kernel.h, StartDiskEvents).
#include <mutex>
#include <vector>

#include "standin/kernel/kernel.h"

namespace {

struct DiskEvents {
  std::mutex mutex;
  bool recording = false;
  std::vector<standin::DiskEvent> events;
};

// Never destroyed: a thread may flush a file while the process exits.
DiskEvents& TheDiskEvents() {
  static DiskEvents* events = new DiskEvents;
  return *events;
}

}  // namespace

namespace standin {

void StartDiskEvents() {
  std::lock_guard<std::mutex> lock(TheDiskEvents().mutex);
  TheDiskEvents().events.clear();
  TheDiskEvents().recording = true;
}

std::vector<DiskEvent> TakeDiskEvents() {
  std::lock_guard<std::mutex> lock(TheDiskEvents().mutex);
  TheDiskEvents().recording = false;
  std::vector<DiskEvent> taken;
  taken.swap(TheDiskEvents().events);
  return taken;
}

void NoteDiskEvent(DiskEvent::Kind kind, unsigned long long device, unsigned long long inode) {
  std::lock_guard<std::mutex> lock(TheDiskEvents().mutex);
  if (TheDiskEvents().recording) TheDiskEvents().events.push_back({kind, device, inode});
}

}  // namespace standin
