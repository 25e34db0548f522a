// Stand-in: LoadIconA for the program's icon resources.
//
// Each id of an icon group among the module's resources gets one HICON of
// its own for the whole run; any other id gives NULL.
#include <map>
#include <mutex>

#include "standin/user/window_records.h"
#include "standin/win32.h"

struct StandinIcon {
  int resourceId;
};

namespace standin {
extern StandinModule programModule;
}  // namespace standin

namespace {

std::mutex iconLock;

std::map<int, StandinIcon*>& Icons() {
  static auto* icons = new std::map<int, StandinIcon*>;
  return *icons;
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR iconName) {
  if (instance != &standin::programModule || !IS_INTRESOURCE(iconName)) return nullptr;
  int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(iconName));
  if (!standin::ProgramResources().HasIconGroup(id)) {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(iconLock);
  StandinIcon*& icon = Icons()[id];
  if (!icon) icon = new StandinIcon{id};
  return icon;
}

namespace standin {

int IconResourceId(HICON icon) {
  if (!icon) return 0;
  std::lock_guard<std::mutex> guard(iconLock);
  for (auto& entry : Icons()) {
    if (entry.second == icon) return entry.first;
  }
  return 0;
}

}  // namespace standin
