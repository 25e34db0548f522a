// Files dropped onto a window of the program as Explorer drops them: a
// WM_DROPFILES whose HDROP is global memory of kryvon.exe's own process
// (its DragQueryFileW locks it, its DragFinish frees it).
//
// The driver cannot hand over memory of its own, so it has the program make
// the HGLOBAL: it writes a tiny i386 routine and the DROPFILES block into
// memory allocated in the program's process and runs the routine there with
// CreateRemoteThread. The routine calls GlobalAlloc(GMEM_FIXED, size),
// copies the block into it and returns the pointer as the thread's exit
// code. kernel32 lies at the same address in every process of the prefix, so
// the driver's own GetProcAddress gives the program's GlobalAlloc; the
// driver checks that the program has the same bytes there before it runs
// anything.
#include <shlobj.h>

#include <cstring>

#include "tests/wine/driver/driver.h"

namespace {

// DWORD WINAPI Routine(Parameters* p), with Parameters = {GlobalAlloc,
// size, the block}:
//   push esi; push edi; mov esi, [esp+12]
//   push dword [esi+4]; push GMEM_FIXED; call [esi]    ; GlobalAlloc
//   test eax, eax; jz done
//   mov edi, eax; mov ecx, [esi+4]; lea esi, [esi+8]; cld; rep movsb
//   done: pop edi; pop esi; ret 4                      ; eax: the HGLOBAL
const unsigned char kRoutine[] = {
    0x56, 0x57, 0x8B, 0x74, 0x24, 0x0C,                          // push esi; push edi; mov esi, [esp+12]
    0xFF, 0x76, 0x04, 0x6A, 0x00, 0xFF, 0x16,                    // push [esi+4]; push 0; call [esi]
    0x85, 0xC0, 0x74, 0x0B,                                      // test eax, eax; jz done
    0x89, 0xC7, 0x8B, 0x4E, 0x04, 0x8D, 0x76, 0x08, 0xFC, 0xF3,  // mov edi, eax; mov ecx, [esi+4];
    0xA4,                                                        // lea esi, [esi+8]; cld; rep movsb
    0x5F, 0x5E, 0xC2, 0x04, 0x00,                                // done: pop edi; pop esi; ret 4
};

// DROPFILES with wide names, each ending in a zero, the list closed by an
// empty name.
std::string DropBlock(const std::vector<std::wstring>& paths) {
  DROPFILES header = {};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::wstring names;
  for (const std::wstring& path : paths) {
    names += path;
    names += L'\0';
  }
  names += L'\0';
  std::string block(reinterpret_cast<const char*>(&header), sizeof(header));
  block.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));
  return block;
}

// GlobalAlloc as the driver sees it, after checking that the program's
// process has the same code at that address.
void* ProgramsGlobalAlloc() {
  void* globalAlloc = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GlobalAlloc"));
  if (globalAlloc == nullptr) Fail("GetProcAddress(kernel32, GlobalAlloc) failed (error %lu)", GetLastError());
  unsigned char there[32] = {};
  SIZE_T read = 0;
  if (!ReadProcessMemory(ProgramProcess(), globalAlloc, there, sizeof(there), &read) || read != sizeof(there) ||
      std::memcmp(there, globalAlloc, sizeof(there)) != 0) {
    Fail("kryvon.exe has not the driver's GlobalAlloc at %p (error %lu)", globalAlloc, GetLastError());
  }
  return globalAlloc;
}

// A fixed HGLOBAL in the program's process holding `block`.
DWORD MakeProgramGlobal(const std::string& block) {
  void* globalAlloc = ProgramsGlobalAlloc();
  std::string image(reinterpret_cast<const char*>(kRoutine), sizeof(kRoutine));
  image.resize((image.size() + 15) & ~size_t{15}, '\xCC');
  const size_t parameters = image.size();
  const DWORD size = static_cast<DWORD>(block.size());
  image.append(reinterpret_cast<const char*>(&globalAlloc), sizeof(globalAlloc));
  image.append(reinterpret_cast<const char*>(&size), sizeof(size));
  image += block;

  HANDLE process = ProgramProcess();
  char* remote = static_cast<char*>(
      VirtualAllocEx(process, nullptr, image.size(), MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (remote == nullptr) Fail("VirtualAllocEx in kryvon.exe failed (error %lu)", GetLastError());
  SIZE_T written = 0;
  DWORD made = 0;
  const char* problem = nullptr;
  if (!WriteProcessMemory(process, remote, image.data(), image.size(), &written) || written != image.size()) {
    problem = "WriteProcessMemory";
  } else {
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(remote),
                                       remote + parameters, 0, nullptr);
    if (thread == nullptr) {
      problem = "CreateRemoteThread";
    } else {
      // On a timeout the memory stays: the thread may still run in it.
      if (WaitForSingleObject(thread, kStepTimeoutMs) != WAIT_OBJECT_0) {
        Fail("waited %lu s for the routine in kryvon.exe to return from GlobalAlloc", kStepTimeoutMs / 1000);
      }
      if (!GetExitCodeThread(thread, &made) || made == 0) problem = "GlobalAlloc in kryvon.exe";
      CloseHandle(thread);
    }
  }
  const DWORD error = GetLastError();
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  if (problem != nullptr) Fail("%s failed (error %lu)", problem, error);
  return made;
}

// A dropped name for the log (characters beyond the code page as '?').
std::string ForLog(const std::wstring& path) {
  std::string narrow(path.size() * 2 + 1, '\0');
  const int bytes = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &narrow[0],
                                        static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(bytes < 0 ? 0 : static_cast<size_t>(bytes));
  return Shown(narrow);
}

}  // namespace

void DropFiles(HWND window, const std::vector<std::wstring>& paths) {
  std::string names;
  for (const std::wstring& path : paths) names += (names.empty() ? "" : ", ") + ForLog(path);
  Log("dropping %s onto %s", names.c_str(), Shown(TextOf(window)).c_str());
  const DWORD drop = MakeProgramGlobal(DropBlock(paths));
  if (!PostMessageW(window, WM_DROPFILES, static_cast<WPARAM>(drop), 0)) {
    Fail("PostMessage(WM_DROPFILES) to %s failed (error %lu)", Shown(TextOf(window)).c_str(), GetLastError());
  }
}
