// Stand-in: SHELL32 and OLE32 — the folder browser and the shell allocator.
#pragma once

#include "standin/types.h"

typedef struct _SHITEMID {
  unsigned short cb;
  BYTE abID[1];
} SHITEMID;

typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

typedef struct _browseinfoA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;

typedef struct _browseinfoW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *LPBROWSEINFOW;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_NONEWFOLDERBUTTON 0x00000200

// The shell's task allocator, with the members of IMalloc that callers use.
struct IMalloc {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(const void* iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
  virtual void* STDMETHODCALLTYPE Alloc(SIZE_T size) = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T size) = 0;
  virtual void STDMETHODCALLTYPE Free(void* block) = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void* block) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* block) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA browseInfo);
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE idList, LPSTR path);
// The wide browser and path give the folder in its real characters.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW browseInfo);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE idList, LPWSTR path);
HRESULT SHGetMalloc(LPMALLOC* malloc);
void CoTaskMemFree(void* block);

#define COINIT_APARTMENTTHREADED 0x2
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize(void);

// ---- dropped files (drop_files.cpp) -------------------------------------------
#include <string>
#include <vector>
#define WM_DROPFILES 0x0233
struct DropFiles;  // the stand-in's drop: the names, as a test made it
typedef DropFiles* HDROP;
void DragAcceptFiles(HWND window, BOOL accept);
// With index 0xFFFFFFFF the number of names; with a null buffer the length
// of name `index` without its zero; else copies at most size-1 characters
// and a zero and returns the number copied.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
void DragFinish(HDROP drop);
namespace standin {
// A drop of these names (full Windows paths, wide), as Explorer makes one;
// the window that takes WM_DROPFILES frees it with DragFinish.
HDROP MakeDrop(const std::vector<std::wstring>& names);
// Whether DragAcceptFiles last switched drops on for the window.
bool AcceptsDrops(HWND window);
}  // namespace standin
// The arguments of a command line as Windows splits it (blanks separate,
// double quotes group, backslashes before a quote escape it); one block to
// free with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
