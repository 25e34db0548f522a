// Stand-in: KERNEL32 — errors, threads, synchronisation, time and files.
#pragma once

#include <cstdio>
#include <vector>

#include "standin/types.h"

// ---- errors -----------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_BAD_NETPATH 53L
#define ERROR_FILE_EXISTS 80L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_UNABLE_TO_REMOVE_REPLACED 1175L
#define ERROR_UNABLE_TO_MOVE_REPLACEMENT 1176L
#define ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 1177L

DWORD GetLastError(void);
void SetLastError(DWORD error);

// ---- modules ----------------------------------------------------------------
// There is one module, the program itself; its resources are the compiled
// ones that the program's link provides (see module_resources.h).
HMODULE GetModuleHandleA(LPCSTR moduleName);

// ---- kernel objects and threads ---------------------------------------------
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define MAXIMUM_WAIT_OBJECTS 64

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
DWORD GetCurrentThreadId(void);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD ResumeThread(HANDLE thread);  // only for CREATE_SUSPENDED threads
BOOL CloseHandle(HANDLE object);

// Unnamed events only: a name fails with ERROR_INVALID_PARAMETER.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Thread handles are signalled when their thread has ended; events as set.
// A timeout is program time, scaled like Sleep.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

typedef struct _CRITICAL_SECTION {
  void* impl;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Sleep is scaled by the stand-in's time scale (program_time.h); GetTickCount
// counts real milliseconds.
void Sleep(DWORD milliseconds);
DWORD GetTickCount(void);

// Only what the program asks of the machine: how many processors it has
// (the others are filled as a 32-bit program on x86 sees them).
typedef struct _SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
void GetSystemInfo(LPSYSTEM_INFO info);

namespace standin {
// Test hook: the next `count` calls of CreateThread fail (NULL, with
// ERROR_NOT_ENOUGH_MEMORY), as when the system has no room for a thread.
void FailThreadCreations(int count);
// Test hook: GetSystemInfo gives `count` processors (0: the machine's own).
void SetProcessorCount(int count);
// Test hook: how many threads made by CreateThread have not yet returned
// from their start routine (a thread whose end a wait has seen never counts).
int RunningThreadCount();
}  // namespace standin

// ---- files ------------------------------------------------------------------
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// The ANSI search gives each name in Windows-1252, '?' for a character that
// the code page lacks; the wide search gives the real characters. A wide
// pattern must be one that Windows-1252 can spell (ERROR_INVALID_NAME
// otherwise), which is all the program hands it.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// Paths beyond Windows-1252: see ResolveWidePath in drives.h.
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE find);

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes);
BOOL RemoveDirectoryA(LPCSTR pathName);
BOOL DeleteFileA(LPCSTR fileName);
// Renames a file (or a folder) on its drive. With MOVEFILE_REPLACE_EXISTING
// an existing file at the new name is replaced, unless it is read-only or a
// folder (ERROR_ACCESS_DENIED); without it an existing name fails with
// ERROR_ALREADY_EXISTS. With MOVEFILE_WRITE_THROUGH it returns once the
// rename is on the disk: the folder of the new name is flushed (fsync)
// after it. Other flags are accepted and change nothing.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
// Puts the file `replacementFileName` in the place of the existing file
// `replacedFileName`, which goes; the replacement takes the replaced file's
// properties (on the host: its permission bits, so that a file of mode 600
// stays 600), keeps its own data, and is on the disk when the call returns
// (the folder is flushed after the rename). Fails with ERROR_FILE_NOT_FOUND
// when either file is missing, ERROR_ACCESS_DENIED when the replaced file
// is a folder or read-only, and ERROR_UNABLE_TO_REMOVE_REPLACED when the
// rename fails (both files keep their names then). A backup name is not
// supported (ERROR_INVALID_PARAMETER); the flags are accepted.
#define REPLACEFILE_WRITE_THROUGH 0x00000001u
#define REPLACEFILE_IGNORE_MERGE_ERRORS 0x00000002u
#define REPLACEFILE_IGNORE_ACL_ERRORS 0x00000004u
BOOL ReplaceFileA(LPCSTR replacedFileName, LPCSTR replacementFileName, LPCSTR backupFileName, DWORD replaceFlags,
                  LPVOID exclude, LPVOID reserved);
// Creates a new empty file "<pathName>\<up to 3 characters of prefix><hex>.TMP"
// whose hex number (from GetTickCount, counted on while the name exists) is
// returned, with the name in tempFileName (MAX_PATH bytes); 0 on failure
// (ERROR_BUFFER_OVERFLOW when pathName is longer than MAX_PATH - 14). A
// `unique` other than 0 makes the name of that number and creates nothing.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);
DWORD GetFileAttributesA(LPCSTR fileName);
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard } GET_FILEEX_INFO_LEVELS;
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;
// GetFileExInfoStandard only: what GetFileAttributesA tells, with the times
// and the size (0 for a folder), as the search describes the entry.
BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR pathName);

// C streams on Windows paths. fopen is routed to the stand-in, which maps
// the drive, accepts both separators and gives "t" modes the Windows text
// translation (CR LF on writing, CR LF or LF on reading, Ctrl-Z ends input).
namespace standin {
FILE* OpenStream(const char* path, const char* mode);
}  // namespace standin
#define fopen(path, mode) ::standin::OpenStream((path), (mode))

// The program's entry point, as the SDK declares it; the stand-in's desktop
// (standin/testing/desktop.h) runs it on a thread of its own.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// ---- file handles and file identity (file_identity.cpp) ---------------------
// CreateFileA opens files and folders, and creates files, by its disposition:
// OPEN_EXISTING and TRUNCATE_EXISTING (which needs GENERIC_WRITE, else
// ERROR_INVALID_PARAMETER) fail on a missing file with ERROR_FILE_NOT_FOUND;
// CREATE_NEW creates the file and fails with ERROR_FILE_EXISTS where any
// entry of that name is; CREATE_ALWAYS empties an existing file, OPEN_ALWAYS
// opens it, and both then succeed with the last error ERROR_ALREADY_EXISTS
// (0 when they created it). Creating or emptying fails with
// ERROR_ACCESS_DENIED on a folder or a read-only file. A new file gets the
// host's default permissions (0666 less the umask), read-only ones with
// FILE_ATTRIBUTE_READONLY. Any other disposition fails with
// ERROR_INVALID_PARAMETER. Access 0 asks for the file's information
// alone and opens even a file that cannot be read; GENERIC_READ opens it for
// ReadFile, which reads synchronously from the handle's position (no
// overlapped reading: a non-null OVERLAPPED fails with
// ERROR_INVALID_PARAMETER). The host knows no share
// modes: every share mode is accepted. A folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS, as on Windows. CloseHandle closes file handles.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  long long QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
// The size of a file opened by CreateFileA (0 for anything but a regular file).
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
// Moves the file's position (from its start, from where it is, or from its
// end) and gives the new one; a place before the start fails with
// ERROR_NEGATIVE_SEEK.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
// The volume serial number is the host device's number, the file index its
// inode: the same file gives the same three numbers however it is named
// (another drive letter mapped to the same folder, a hard link).
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

// Writes what the system still holds of the file to the disk (fsync); the
// handle must have been opened for writing (ERROR_ACCESS_DENIED otherwise),
// a stream's handle (StreamFileHandle) included.
BOOL FlushFileBuffers(HANDLE file);

// The file handle beneath an open C stream, as the C library of Windows
// gives it (_get_osfhandle): it belongs to the stream, is valid while the
// stream is open and is not closed by the caller (CloseHandle refuses it
// with ERROR_INVALID_HANDLE). A stream with no host descriptor beneath it
// (one in memory) gives INVALID_HANDLE_VALUE. A text stream's handle is
// that of the host file beneath it, as on Windows.
HANDLE StreamFileHandle(FILE* stream);
namespace standin {
// The host descriptor beneath a C stream (for a text stream, that of its
// binary host file); -1 when there is none.
int StreamDescriptor(FILE* stream);
}  // namespace standin

namespace standin {
// Test hook: the steps that put files on the disk, in the order in which
// they were done, from StartDiskEvents to TakeDiskEvents: FlushFileBuffers
// (the file flushed), MoveFileExA and ReplaceFileA (the file renamed, then
// its new folder flushed). A file is its host device and inode.
struct DiskEvent {
  enum Kind { FileFlushed, FileRenamed, FolderFlushed } kind;
  unsigned long long device, inode;
};
// (StartDiskEvents and TakeDiskEvents are the testing library's.)
void StartDiskEvents();
std::vector<DiskEvent> TakeDiskEvents();  // and stops recording
// The file calls hand each step to the sink, which StartDiskEvents installs;
// with none installed, a step goes nowhere.
typedef void (*DiskEventSink)(const DiskEvent& event);
void SetDiskEventSink(DiskEventSink sink);
void NoteDiskEvent(DiskEvent::Kind kind, unsigned long long device, unsigned long long inode);

// CloseHandle closes threads and events itself and hands every other handle
// to this hook, which the file part installs; the hook returns whether the
// handle was one of its own.
typedef bool (*HandleCloser)(HANDLE handle);
void SetHandleCloser(HandleCloser closer);

// Test hook: each CreateFileA, and each ReadFile on a file handle, is first
// handed to this hook on the calling thread, with the file's name (the last
// component of its Windows path), before the host is asked; the hook may
// hold the call (a file that a test feeds slowly) or count it. Null: none.
enum class FileCall { Open, Read };
typedef void (*FileCallHook)(FileCall call, const char* name);
void SetFileCallHook(FileCallHook hook);

// Test hook: each FlushFileBuffers on a handle that may write is first
// handed to this hook on the calling thread, with the file (its host device
// and inode); the hook may hold the call (a disk that takes its time), and
// when it returns false the call flushes nothing and fails with
// ERROR_WRITE_FAULT, as when the disk reports a write error. Null: none.
typedef bool (*FlushHook)(unsigned long long device, unsigned long long inode);
void SetFlushHook(FlushHook hook);
}  // namespace standin

// ---- the command line (command_line.cpp) ---------------------------------------
#include <string>
typedef void* HLOCAL;
// The program's command line, "kryvon.exe" unless a test set another.
LPWSTR GetCommandLineW(void);
HLOCAL LocalFree(HLOCAL memory);
namespace standin {
void SetCommandLine(const std::wstring& commandLine);
}  // namespace standin
