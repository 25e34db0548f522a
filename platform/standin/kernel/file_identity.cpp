// Stand-in: CreateFileA for files and folders (opening, creating, emptying),
// ReadFile, SetFilePointerEx, GetFileInformationByHandle and FlushFileBuffers, as kernel.h
// describes them; the handles beneath C streams, those over a memory
// drive's files included.
//
// A file handle holds a host descriptor: opened with O_PATH when no access is
// asked for (so that fstat works even on a file without read permission, and
// a FIFO never blocks), otherwise for reading and/or writing (a FIFO then
// waits for the other side, as a stream's opening does). Handles are
// numbers from their own range, apart from those of kernel objects and
// searches, and never given out twice.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "standin/kernel/drives.h"
#include "standin/kernel/kernel.h"

namespace {

struct OpenFile {
  int descriptor;
  std::string name;  // the last component of the Windows path, for the hidden attribute
  bool ofStream = false;  // a stream's own descriptor (StreamFileHandle): never closed here
};

// The open handles, in shards by their number, so that threads opening,
// reading and closing different files at once (a pool of readers) seldom
// wait for one another's lock.
constexpr int kHandleShards = 16;
struct HandleShard {
  std::mutex mutex;
  std::map<uintptr_t, OpenFile> open;
};
struct FileHandles {
  HandleShard shards[kHandleShards];
  std::mutex streamsMutex;             // ofStreams; taken before a shard's, never after
  std::map<int, uintptr_t> ofStreams;  // descriptor -> its handle, one per descriptor
  std::atomic<uintptr_t> next{0x60000000};
};

std::atomic<standin::FileCallHook> fileCallHook{nullptr};
std::atomic<standin::FlushHook> flushHook{nullptr};

// Never destroyed: a thread may close a handle while the process exits.
FileHandles& TheFileHandles() {
  static FileHandles* handles = new FileHandles;
  return *handles;
}

HandleShard& ShardOf(uintptr_t handle) { return TheFileHandles().shards[(handle >> 2) % kHandleShards]; }
HandleShard& ShardOf(HANDLE handle) { return ShardOf(reinterpret_cast<uintptr_t>(handle)); }

uintptr_t AddOpenFile(const OpenFile& file) {
  const uintptr_t handle = TheFileHandles().next.fetch_add(4);
  HandleShard& shard = ShardOf(handle);
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.open[handle] = file;
  return handle;
}

bool CloseFileHandle(HANDLE handle) {
  int descriptor;
  {
    HandleShard& shard = ShardOf(handle);
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto found = shard.open.find(reinterpret_cast<uintptr_t>(handle));
    if (found == shard.open.end()) return false;
    if (found->second.ofStream) return false;  // the stream's: it stays open, CloseHandle fails
    descriptor = found->second.descriptor;
    shard.open.erase(found);
  }
  close(descriptor);
  return true;
}

// The host descriptor of an open file handle; -1, with ERROR_INVALID_HANDLE,
// for a handle that is not one. The caller uses the handle alone, so the
// descriptor stays open while it is used outside the lock.
int DescriptorOf(HANDLE file) {
  HandleShard& shard = ShardOf(file);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.open.find(reinterpret_cast<uintptr_t>(file));
  if (found == shard.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return found->second.descriptor;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

int OpenFlags(DWORD access) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  if (read && write) return O_RDWR;
  if (write) return O_WRONLY;
  if (read) return O_RDONLY;
  return O_PATH;
}

using standin::FileTimeOf;

// The attributes as the file search gives them (files.cpp).
DWORD AttributesOf(const struct stat& info, const std::string& name) {
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISREG(info.st_mode)) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (!name.empty() && name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace

namespace {

// Opens `host` for a disposition that may create or empty the file, with
// the host's access `access`: the descriptor, or -1 with the Win32 error in
// `error`. `existed` tells whether an entry of that name was there.
int OpenCreating(const std::string& host, DWORD disposition, int access, DWORD attributes, bool* existed,
                 DWORD* error) {
  struct stat info;
  *existed = stat(host.c_str(), &info) == 0;
  const bool emptying = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (*existed && disposition == CREATE_NEW) {
    *error = ERROR_FILE_EXISTS;
    return -1;
  }
  // The permission bits stand for the read-only attribute, which even root
  // (whom the host would let write) must meet.
  if (*existed && emptying && (S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0)) {
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  int flags = (access == O_PATH ? O_RDONLY : access) | O_CLOEXEC;
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  if (emptying) flags |= O_TRUNC;
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  const int descriptor = open(host.c_str(), flags, mode);
  if (descriptor < 0) *error = errno == EEXIST ? ERROR_FILE_EXISTS : standin::ErrorFromErrno(errno, host);
  return descriptor;
}

}  // namespace

void standin::SetFileCallHook(FileCallHook hook) { fileCallHook.store(hook); }
void standin::SetFlushHook(FlushHook hook) { flushHook.store(hook); }

namespace {

void HandToHook(standin::FileCall call, const char* name) {
  const standin::FileCallHook hook = fileCallHook.load();
  if (hook != nullptr) hook(call, name);
}

void HandOpenToHook(LPCSTR fileName) {
  if (fileCallHook.load() == nullptr || fileName == nullptr) return;
  const char* name = fileName;
  for (const char* at = fileName; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/') name = at + 1;
  }
  HandToHook(standin::FileCall::Open, name);
}

void HandReadToHook(HANDLE file) {
  if (fileCallHook.load() == nullptr) return;
  std::string name;
  {
    HandleShard& shard = ShardOf(file);
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto found = shard.open.find(reinterpret_cast<uintptr_t>(file));
    if (found != shard.open.end()) name = found->second.name;
  }
  HandToHook(standin::FileCall::Read, name.c_str());
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
  HandOpenToHook(fileName);
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING ||
      (creationDisposition == TRUNCATE_EXISTING && (desiredAccess & GENERIC_WRITE) == 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  standin::ResolvedPath path;
  DWORD error = 0;
  if (!standin::ResolvePath(fileName, &path, &error)) return Fail(error);

  // Opened for reading, a FIFO waits for its writer, as opening it for a
  // stream does; asked for its information alone, nothing ever waits.
  const int flags = OpenFlags(desiredAccess);
  bool existed = true;
  const int descriptor =
      creationDisposition == OPEN_EXISTING
          ? open(path.host.c_str(), flags | O_CLOEXEC | (flags == O_PATH ? O_NONBLOCK : 0))
          : OpenCreating(path.host, creationDisposition, flags, flagsAndAttributes, &existed, &error);
  if (descriptor < 0) return Fail(error != 0 ? error : standin::ErrorFromErrno(errno, path.host));
  struct stat info;
  if (fstat(descriptor, &info) != 0 ||
      (S_ISDIR(info.st_mode) && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0)) {
    close(descriptor);
    return Fail(ERROR_ACCESS_DENIED);
  }

  std::string name = path.windows;
  if (name.size() > 1 && name.back() == '\\') name.pop_back();
  name = path.driveRoot ? std::string() : name.substr(name.find_last_of('\\') + 1);

  standin::SetHandleCloser(CloseFileHandle);
  const uintptr_t handle = AddOpenFile(OpenFile{descriptor, name});
  const bool opensOrCreates = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
  SetLastError(opensOrCreates && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(handle);
}

namespace {

// The host's description of the file behind `file` (and its name), taken
// under the lock so that the descriptor cannot be closed meanwhile; false,
// with ERROR_INVALID_HANDLE, for a handle that is not an open file.
bool StatOfHandle(HANDLE file, struct stat* info, std::string* name) {
  HandleShard& shard = ShardOf(file);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.open.find(reinterpret_cast<uintptr_t>(file));
  if (found == shard.open.end() || fstat(found->second.descriptor, info) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (name != nullptr) *name = found->second.name;
  return true;
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int descriptor = DescriptorOf(file);
  if (descriptor < 0) return FALSE;
  HandReadToHook(file);
  // A handle is used by one thread at a time; reading outside the lock keeps
  // a slow read from holding up every other handle.
  size_t done = 0;
  while (done < bytesToRead) {
    const ssize_t got = read(descriptor, static_cast<char*>(buffer) + done, bytesToRead - done);
    if (got == 0) break;  // the end of the file
    if (got < 0) {
      if (errno == EINTR) continue;
      if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(done);
      SetLastError(errno == EISDIR || errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return FALSE;
    }
    done += static_cast<size_t>(got);
  }
  if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(done);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
  const int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                     : moveMethod == FILE_CURRENT ? SEEK_CUR
                     : moveMethod == FILE_END     ? SEEK_END
                                                  : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int descriptor = DescriptorOf(file);
  if (descriptor < 0) return FALSE;
  const off_t at = lseek(descriptor, static_cast<off_t>(distance.QuadPart), whence);
  if (at < 0) {
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (newPosition != nullptr) newPosition->QuadPart = static_cast<long long>(at);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  struct stat info;
  if (size == nullptr || !StatOfHandle(file, &info, nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  size->QuadPart = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : 0;
  return TRUE;
}

namespace {

// The handles of a memory drive's streams (MemoryDriveCalls in drives.h), which have no
// host descriptor: one per stream number, apart from every other handle, in
// no table (a stream's number is given again once it is closed, as a
// descriptor is). They belong to their streams, and CloseHandle refuses
// them, as it finds them in no table.
constexpr uintptr_t kMemoryStreamHandles = 0x7E000000;
constexpr uintptr_t kMemoryStreamNumbers = 0x10000;

// INVALID_HANDLE_VALUE for a stream that is not a memory drive's.
HANDLE MemoryStreamHandle(FILE* stream) {
  const standin::MemoryDriveCalls* drives = standin::MemoryDrives();
  const int number = stream != nullptr && drives != nullptr ? drives->streamNumber(stream) : -1;
  if (number < 0 || static_cast<uintptr_t>(number) >= kMemoryStreamNumbers) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(kMemoryStreamHandles + 4 * static_cast<uintptr_t>(number));
}

// GetFileInformationByHandle for a memory drive's stream; false for any
// other handle, and for one whose stream has been closed.
bool DescribeMemoryHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  const uintptr_t handle = reinterpret_cast<uintptr_t>(file);
  if (handle < kMemoryStreamHandles || handle >= kMemoryStreamHandles + 4 * kMemoryStreamNumbers || handle % 4 != 0) {
    return false;
  }
  standin::MemoryFileInfo info;
  const standin::MemoryDriveCalls* drives = standin::MemoryDrives();
  const int number = static_cast<int>((handle - kMemoryStreamHandles) / 4);
  if (drives == nullptr || !drives->streamFile(number, &info)) return false;
  *information = BY_HANDLE_FILE_INFORMATION();
  information->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  information->dwVolumeSerialNumber = info.volume;
  information->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(info.size);
  information->nNumberOfLinks = 1;
  information->nFileIndexHigh = static_cast<DWORD>(info.index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(info.index);
  return true;
}

}  // namespace

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  if (information != nullptr && DescribeMemoryHandle(file, information)) return TRUE;
  struct stat info;
  std::string name;
  if (information == nullptr || !StatOfHandle(file, &info, &name)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const uint64_t device = static_cast<uint64_t>(info.st_dev);
  const uint64_t index = static_cast<uint64_t>(info.st_ino);
  const uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  information->dwFileAttributes = AttributesOf(info, name);
  information->ftCreationTime = FileTimeOf(info.st_mtim);
  information->ftLastAccessTime = FileTimeOf(info.st_atim);
  information->ftLastWriteTime = FileTimeOf(info.st_mtim);
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

HANDLE StreamFileHandle(FILE* stream) {
  const HANDLE memory = MemoryStreamHandle(stream);
  if (memory != INVALID_HANDLE_VALUE) return memory;
  const int descriptor = stream != nullptr ? standin::StreamDescriptor(stream) : -1;
  if (descriptor < 0) return Fail(ERROR_INVALID_HANDLE);
  standin::SetHandleCloser(CloseFileHandle);
  FileHandles& handles = TheFileHandles();
  std::lock_guard<std::mutex> lock(handles.streamsMutex);
  // A descriptor number is reused once its stream is closed: its handle is
  // then the new stream's, as it names the new stream's file.
  const auto known = handles.ofStreams.find(descriptor);
  if (known != handles.ofStreams.end()) return reinterpret_cast<HANDLE>(known->second);
  const uintptr_t handle = AddOpenFile(OpenFile{descriptor, std::string(), true});
  handles.ofStreams[descriptor] = handle;
  return reinterpret_cast<HANDLE>(handle);
}

BOOL FlushFileBuffers(HANDLE file) {
  const int descriptor = DescriptorOf(file);
  if (descriptor < 0) return FALSE;
  // Only a handle that may write has anything to flush, as on Windows.
  const int mode = fcntl(descriptor, F_GETFL);
  if (mode < 0 || (mode & O_PATH) == O_PATH || (mode & O_ACCMODE) == O_RDONLY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat info;
  const standin::FlushHook hook = flushHook.load();
  if (hook != nullptr && fstat(descriptor, &info) == 0 &&
      !hook(static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino))) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (fsync(descriptor) != 0) {
    SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : errno == EINVAL ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (fstat(descriptor, &info) == 0) {
    standin::NoteDiskEvent(standin::DiskEvent::FileFlushed, static_cast<unsigned long long>(info.st_dev),
                           static_cast<unsigned long long>(info.st_ino));
  }
  return TRUE;
}
