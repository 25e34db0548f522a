// Stand-in, testing: the record of the steps that put files on the disk, for
// tests that check their order (kernel.h, StartDiskEvents). The file calls
// hand each step to the sink installed here.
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

void Record(const standin::DiskEvent& event) {
  std::lock_guard<std::mutex> lock(TheDiskEvents().mutex);
  if (TheDiskEvents().recording) TheDiskEvents().events.push_back(event);
}

}  // namespace

namespace standin {

void StartDiskEvents() {
  SetDiskEventSink(Record);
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

}  // namespace standin
