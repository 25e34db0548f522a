// Stand-in: the drives in memory that memory_drive.h describes.
#include "standin/testing/memory_drive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "standin/kernel/drives.h"
#include "standin/kernel/kernel.h"

namespace standin {

namespace {

const size_t kLongestName = 255;  // bytes of one name, as the host allows

// A file's bytes lie in chunks of this size, which come from a pool and go
// back to it when the file is gone: the fuzz target makes and drops
// thousands of files a second, and so their bytes cost no allocation.
const size_t kChunkSize = 64 * 1024;

// Chunks are kept for reuse and not returned to the heap, so the pool stays as large as the
// highest demand so far. It has its own mutex, which may be taken while the state's mutex is held;
// nothing in here takes the state's mutex, so the two cannot lock each other out.
class ChunkPool {
 public:
  // The chunk's bytes are undefined: either fresh from new[] or left over from the file that had
  // it before. StreamWrite therefore has to overwrite or zero whatever it brings within a file's
  // size.
  char* Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return new char[kChunkSize];
    char* chunk = free_.back();
    free_.pop_back();
    return chunk;
  }
  // Clearing the caller's list is what keeps a chunk from being given back twice, for instance by
  // Cut and then by the destructor. An empty list, as a folder has, changes nothing.
  void Give(std::vector<char*>* chunks) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.insert(free_.end(), chunks->begin(), chunks->end());
    chunks->clear();
  }

 private:
  std::mutex mutex_;
  std::vector<char*> free_;
};

// Never destroyed, as the state below.
ChunkPool& Chunks() {
  static ChunkPool* pool = new ChunkPool;
  return *pool;
}

// A number for each file and folder made, never given twice: its index.
uint64_t NextSerial() {
  static std::atomic<uint64_t> serials{0};
  return ++serials;
}

// A folder owns its children through shared pointers, and an open stream shares its file. A file
// taken out of the tree therefore lives on, with its bytes, until the last stream over it closes.
struct Node {
  bool folder = false;
  uint64_t serial = NextSerial();
  // std::less<> lets the path walk search with a string_view, without building a string for each
  // name. The map's order also fixes the order in which names are listed.
  std::map<std::string, std::shared_ptr<Node>, std::less<>> names;  // a folder's
  // A file's: `size` bytes in the chunks, whose bytes past it are stale.
  std::vector<char*> chunks;
  // The chunks always cover at least this many bytes. Readers must stop at `size`, not at the end
  // of the last chunk.
  size_t size = 0;

  ~Node() { Chunks().Give(&chunks); }
  // Streams already open over the file keep their positions; with the size at 0 their next read
  // finds the end of the file.
  void Cut() {
    Chunks().Give(&chunks);
    size = 0;
  }
};

struct Stream;

// A null root means that the letter is no memory drive. The change counts lie outside the trees,
// so they go on rising when a drive is dropped and started again. The stream pointers do not own:
// each stream belongs to its FILE and is deleted in StreamClose.
struct MemoryState {
  std::mutex mutex;  // guards every drive's tree and every file's bytes
  std::shared_ptr<Node> roots[26];
  uint64_t changes[26] = {};
  std::vector<const Stream*> streams;  // the open streams over memory files, by number; null: free
};

// Never destroyed: a stream may be closed while the process exits.
MemoryState& State() {
  static MemoryState* state = new MemoryState;
  return *state;
}

// Both cases give the same index, 'c' and 'C' both 2. Callers must rule out -1 before they index
// the arrays of 26.
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// The folder that holds the last name of `path`, walked as the host walks
// a path; `last` is that name (empty for the root) and `trailingSlash` says
// whether a slash followed it. nullptr with the errno of the first name
// that fails. Called with the mutex held.
Node* ParentOf(Node* root, std::string_view path, std::string_view* last, bool* trailingSlash, int* error) {
  // For "/a/b/" the trailing slash is cut off, `last` becomes "b" with lastStart 3, and the loop
  // walks "a" only. For "/" or an empty path `last` stays empty and the root itself is returned.
  // `last` points into `path`, so it is valid only as long as the caller's string.
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  *trailingSlash = end < path.size();
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const size_t lastStart = slash == std::string_view::npos ? 0 : slash + 1;
  *last = end > lastStart ? path.substr(lastStart, end - lastStart) : std::string_view();
  Node* folder = root;
  size_t position = 0;
  while (position < lastStart) {
    size_t next = path.find('/', position);
    if (next == std::string_view::npos || next > lastStart) next = lastStart;
    const std::string_view name = path.substr(position, next - position);
    position = next + 1;
    // The leading slash and doubled slashes give empty names, which are skipped: "/a//b" is walked
    // like "/a/b".
    if (name.empty()) continue;
    // Checked before the search, so an overlong name gives ENAMETOOLONG and not ENOENT. A name of
    // exactly 255 bytes still passes.
    if (name.size() > kLongestName) {
      *error = ENAMETOOLONG;
      return nullptr;
    }
    const auto found = folder->names.find(name);
    if (found == folder->names.end()) {
      *error = ENOENT;
      return nullptr;
    }
    if (!found->second->folder) {
      *error = ENOTDIR;
      return nullptr;
    }
    folder = found->second.get();
  }
  // The last name is judged only after the walk, so an error in an earlier folder wins over an
  // overlong last name.
  if (last->size() > kLongestName) {
    *error = ENAMETOOLONG;
    return nullptr;
  }
  return folder;
}

// The node at `path`: nullptr with the errno when there is none.
std::shared_ptr<Node> Lookup(const std::shared_ptr<Node>& root, std::string_view path, int* error) {
  std::string_view last;
  bool trailingSlash = false;
  Node* folder = ParentOf(root.get(), path, &last, &trailingSlash, error);
  if (folder == nullptr) return nullptr;
  // An empty last name means the path was the root, which has no entry in any folder's map.
  if (last.empty()) return root;
  const auto found = folder->names.find(last);
  if (found == folder->names.end()) {
    *error = ENOENT;
    return nullptr;
  }
  // A slash after the name demands a folder, so "/a.txt/" fails with ENOTDIR although the file is
  // there.
  if (trailingSlash && !found->second->folder) {
    *error = ENOTDIR;
    return nullptr;
  }
  return found->second;
}

// The node at `path` on the drive `letter`: nullptr with the errno when
// there is none (ENOENT on a letter that is no memory drive). Called with
// the mutex held.
std::shared_ptr<Node> NodeAt(MemoryState& state, char letter, const std::string& path, int* error) {
  const int index = DriveIndex(letter);
  if (index < 0 || state.roots[index] == nullptr) {
    *error = ENOENT;
    return nullptr;
  }
  return Lookup(state.roots[index], path, error);
}

// ---- the streams over a memory file ----------------------------------------

struct Stream {
  std::shared_ptr<Node> file;
  off64_t position = 0;
  bool append = false;
  char letter = 0;
  FILE* opened = nullptr;  // the stream over it, once made
  size_t number = 0;       // its place in MemoryState::streams
};

ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
  Stream& stream = *static_cast<Stream*>(cookie);
  std::lock_guard<std::mutex> lock(State().mutex);
  const Node& file = *stream.file;
  size_t done = 0;
  // A position at or past the end reads nothing, and the 0 returned tells the C library that the
  // file has ended.
  while (done < size && stream.position < static_cast<off64_t>(file.size)) {
    const size_t at = static_cast<size_t>(stream.position);
    // Each round stops at whichever comes first: the request, the file's end or the chunk's end.
    // Reading 1000 bytes at 65000 of a 70000-byte file takes 536 from the first chunk, then 464
    // from the second.
    const size_t taken = std::min({size - done, file.size - at, kChunkSize - at % kChunkSize});
    std::memcpy(buffer + done, file.chunks[at / kChunkSize] + at % kChunkSize, taken);
    done += taken;
    stream.position += static_cast<off64_t>(taken);
  }
  return static_cast<ssize_t>(done);
}

ssize_t StreamWrite(void* cookie, const char* buffer, size_t size) {
  Stream& stream = *static_cast<Stream*>(cookie);
  std::lock_guard<std::mutex> lock(State().mutex);
  Node& file = *stream.file;
  // Set anew at every write, so appended bytes go to the current end even if another stream has
  // made the file longer or this one was moved.
  if (stream.append) stream.position = static_cast<off64_t>(file.size);
  const size_t start = static_cast<size_t>(stream.position);
  const size_t end = start + size;
  while (file.chunks.size() * kChunkSize < end) file.chunks.push_back(Chunks().Take());
  // A gap left by a seek past the end reads as zeros.
  for (size_t at = file.size; at < start;) {
    const size_t taken = std::min(start - at, kChunkSize - at % kChunkSize);
    std::memset(file.chunks[at / kChunkSize] + at % kChunkSize, 0, taken);
    at += taken;
  }
  for (size_t done = 0; done < size;) {
    const size_t at = start + done;
    const size_t taken = std::min(size - done, kChunkSize - at % kChunkSize);
    std::memcpy(file.chunks[at / kChunkSize] + at % kChunkSize, buffer + done, taken);
    done += taken;
  }
  // A write in the middle of the file must not shorten it, hence the larger of the two.
  file.size = std::max(file.size, end);
  stream.position = static_cast<off64_t>(end);
  return static_cast<ssize_t>(size);
}

// As lseek: any position from 0 on, past the end included.
int StreamSeek(void* cookie, off64_t* offset, int whence) {
  Stream& stream = *static_cast<Stream*>(cookie);
  std::lock_guard<std::mutex> lock(State().mutex);
  off64_t base = 0;
  if (whence == SEEK_CUR) {
    base = stream.position;
  } else if (whence == SEEK_END) {
    base = static_cast<off64_t>(stream.file->size);
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  // Refused before anything is stored, so a failed seek leaves the stream where it was. A
  // successful one hands the new position back through `offset`, as fopencookie expects.
  if (base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  stream.position = base + *offset;
  *offset = stream.position;
  return 0;
}

int StreamClose(void* cookie) {
  Stream* stream = static_cast<Stream*>(cookie);
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The slot is cleared under the mutex before the stream is deleted, because MemoryStreamNumber
    // and MemoryStreamFile follow these pointers. The deletion may free the file too, which needs
    // only the pool's mutex.
    State().streams[stream->number] = nullptr;
  }
  delete stream;
  return 0;
}

}  // namespace

// Starting a drive that already exists replaces its tree with an empty root. Files with open
// streams survive until those close, but can no longer be reached by path.
void StartMemoryDrive(char letter) {
  const int index = DriveIndex(letter);
  if (index < 0) return;
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.roots[index] = std::make_shared<Node>();
  state.roots[index]->folder = true;
  ++state.changes[index];
}

void DropMemoryDrive(char letter) {
  const int index = DriveIndex(letter);
  if (index < 0) return;
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Dropping a letter that has no drive is not counted as a change.
  if (state.roots[index] != nullptr) ++state.changes[index];
  state.roots[index].reset();
}

int MemoryMakeFolder(char letter, const std::string& path) {
  const int index = DriveIndex(letter);
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (index < 0 || state.roots[index] == nullptr) return ENOENT;
  std::string_view last;
  bool trailingSlash = false;
  int error = 0;
  Node* folder = ParentOf(state.roots[index].get(), path, &last, &trailingSlash, &error);
  if (folder == nullptr) return error;
  // The root always exists, and a file of that name blocks the folder just as another folder does.
  if (last.empty() || folder->names.find(last) != folder->names.end()) return EEXIST;
  std::shared_ptr<Node> made = std::make_shared<Node>();
  made->folder = true;
  folder->names.emplace(std::string(last), std::move(made));
  ++state.changes[index];
  return 0;
}

// `access` is 'r', 'w' or 'a' as in fopen, and `update` adds the '+'. The file is found or made
// under the mutex, the FILE is built without it, and the mutex is taken again to enter the stream
// in the list. On nullptr the reason is in `error`.
FILE* MemoryOpenStream(char letter, const std::string& path, char access, bool update, bool exclusive, int* error) {
  const int index = DriveIndex(letter);
  std::shared_ptr<Node> file;
  {
    MemoryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (index < 0 || state.roots[index] == nullptr) {
      *error = ENOENT;
      return nullptr;
    }
    std::string_view last;
    bool trailingSlash = false;
    Node* folder = ParentOf(state.roots[index].get(), path, &last, &trailingSlash, error);
    if (folder == nullptr) return nullptr;
    if (last.empty()) {
      *error = EISDIR;
      return nullptr;
    }
    const auto found = folder->names.find(last);
    if (found == folder->names.end()) {
      // The host makes no file of a name with a slash after it.
      if (access == 'r' || trailingSlash) {
        *error = access == 'r' ? ENOENT : EISDIR;
        return nullptr;
      }
      file = std::make_shared<Node>();
      folder->names.emplace(std::string(last), file);
      // Counts the new name in the tree. Cutting or writing an existing file does not raise the
      // count.
      ++state.changes[index];
    } else {
      file = found->second;
      if (file->folder || trailingSlash) {
        *error = file->folder ? EISDIR : ENOTDIR;
        return nullptr;
      }
      // Must come before the cut below, so that a refused exclusive open leaves the file's
      // contents alone.
      if (exclusive) {
        *error = EEXIST;
        return nullptr;
      }
      if (access == 'w') file->Cut();
    }
  }
  Stream* stream = new Stream{file, 0, access == 'a', letter, nullptr};
  const cookie_io_functions_t functions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
  std::string mode(1, access);
  if (update) mode += '+';
  FILE* opened = fopencookie(stream, mode.c_str(), functions);
  if (opened == nullptr) {
    delete stream;
    *error = ENOMEM;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<const Stream*>& streams = State().streams;
  stream->opened = opened;
  // Takes the lowest free slot and grows the list only when none is free: with slots 0 and 2 in
  // use the number is 1. A number is thus used again after its stream has closed.
  stream->number = std::find(streams.begin(), streams.end(), nullptr) - streams.begin();
  if (stream->number == streams.size()) streams.push_back(nullptr);
  streams[stream->number] = stream;
  return opened;
}

// Returns 0 or an errno; `folder` and `size` are written only on success.
int MemoryDescribe(char letter, const std::string& path, bool* folder, uint64_t* size) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int error = 0;
  const std::shared_ptr<Node> node = NodeAt(state, letter, path, &error);
  if (node == nullptr) return error;
  *folder = node->folder;
  *size = node->folder ? 0 : node->size;
  return 0;
}

bool DescribeMemoryPath(const ResolvedPath& path, WIN32_FIND_DATAW* data) {
  bool folder = false;
  uint64_t size = 0;
  const int error = MemoryDescribe(path.memoryDrive, path.host, &folder, &size);
  if (error != 0) {
    // MemoryDescribe has released the mutex by now. That matters because MemoryErrorFromErrno may
    // look up the parent folder, which locks the same mutex again.
    SetLastError(MemoryErrorFromErrno(path.memoryDrive, error, path.host));
    return false;
  }
  std::memset(data, 0, sizeof(*data));
  const size_t slash = path.host.find_last_of('/');
  // A name that starts with a dot counts as hidden: "/a/.b" does, while "/a/" has nothing after
  // its last slash and does not.
  const bool hidden = slash != std::string::npos && slash + 1 < path.host.size() && path.host[slash + 1] == '.';
  data->dwFileAttributes = (folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE) |
                           (hidden ? FILE_ATTRIBUTE_HIDDEN : 0);
  // The size is split into two 32-bit halves: 0x100000005 gives 1 high and 5 low.
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return true;
}

int MemoryStreamNumber(FILE* stream) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A few streams are open at a time: a look at each is cheap.
  for (size_t number = 0; number < state.streams.size(); ++number) {
    if (state.streams[number] != nullptr && state.streams[number]->opened == stream) return static_cast<int>(number);
  }
  return -1;
}

bool MemoryStreamFile(int number, MemoryFileInfo* info) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A number whose stream has closed has a null slot and fails like one out of range.
  if (number < 0 || static_cast<size_t>(number) >= state.streams.size() || state.streams[number] == nullptr) {
    return false;
  }
  const Stream& open = *state.streams[number];
  info->volume = 0x4D440000u + static_cast<uint32_t>(DriveIndex(open.letter));  // "MD" and the drive
  // Two streams over one file give the same index, and a file made later under the same name gives
  // another.
  info->index = open.file->serial;
  info->size = open.file->size;
  return true;
}

int MemoryFolderLookup(char letter, const std::string& path) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int error = 0;
  const std::shared_ptr<Node> node = NodeAt(state, letter, path, &error);
  if (node == nullptr) return error;
  return node->folder ? 0 : ENOTDIR;
}

DWORD MemoryErrorFromErrno(char letter, int error, const std::string& path) {
  // ENOENT and ENOTDIR do not say which part of the path failed, so the parent is looked up to
  // tell. If "/a" exists, a missing "/a/b" is ERROR_FILE_NOT_FOUND; if not, ERROR_PATH_NOT_FOUND.
  // The lookup locks the mutex, so the caller must not hold it.
  if (error != ENOENT && error != ENOTDIR) return ErrorFromErrno(error, path);
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.find_last_of('/');
  folder = (slash == std::string::npos || slash == 0) ? "/" : folder.substr(0, slash);
  return MemoryFolderLookup(letter, folder) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// ---- what drives.h offers the tests --------------------------------------------

std::vector<MemoryItem> MemoryDriveItems(char letter) {
  std::vector<MemoryItem> items;
  const int index = DriveIndex(letter);
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (index < 0 || state.roots[index] == nullptr) return items;
  // Depth first, each folder before what it holds.
  struct Pending {
    std::string path;
    const Node* node;
  };
  // The root's path is empty, so its children come out as "/a" and not "//a". The bare node
  // pointers stay valid because the mutex is held throughout.
  std::vector<Pending> pending = {{"", state.roots[index].get()}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    // Pushed in reverse, since the last one pushed is taken first. With "a" holding "x" beside
    // "b", the result is /a, /a/x, /b.
    for (auto name = next.node->names.rbegin(); name != next.node->names.rend(); ++name) {
      pending.push_back({next.path + "/" + name->first, name->second.get()});
    }
    // The root only starts the walk and is not listed itself.
    if (next.node != state.roots[index].get()) {
      items.push_back({next.path, next.node->folder, static_cast<int64_t>(next.node->size)});
    }
  }
  return items;
}

// An empty list can mean an empty folder, a file or a path that is not there.
std::vector<std::string> MemoryFolderNames(char letter, const std::string& path) {
  std::vector<std::string> names;
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int error = 0;
  const std::shared_ptr<Node> node = NodeAt(state, letter, path, &error);
  if (node == nullptr || !node->folder) return names;
  for (const auto& name : node->names) names.push_back(name.first);
  return names;
}

uint64_t MemoryDriveChanges(char letter) {
  const int index = DriveIndex(letter);
  if (index < 0) return 0;
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.changes[index];
}

// Gives -1 for a folder as well as for a missing path, so 0 always means an empty file.
int64_t MemoryFileSize(char letter, const std::string& path) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int error = 0;
  const std::shared_ptr<Node> node = NodeAt(state, letter, path, &error);
  return node == nullptr || node->folder ? -1 : static_cast<int64_t>(node->size);
}

bool MemoryFileHolds(char letter, const std::string& path, const void* data, size_t size) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int error = 0;
  const std::shared_ptr<Node> node = NodeAt(state, letter, path, &error);
  if (node == nullptr || node->folder || node->size != size) return false;
  const char* bytes = static_cast<const char*>(data);
  for (size_t at = 0; at < size; at += kChunkSize) {
    // The last comparison covers only what is left, because the chunk's bytes past the size are
    // stale. For 70000 bytes it compares 65536, then 4464.
    if (std::memcmp(node->chunks[at / kChunkSize], bytes + at, std::min(kChunkSize, size - at)) != 0) return false;
  }
  return true;
}

bool EmptyMemoryFolder(char letter, const std::string& path) {
  MemoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int error = 0;
  const std::shared_ptr<Node> node = NodeAt(state, letter, path, &error);
  if (node == nullptr || !node->folder) return false;
  // Clearing the names drops whole subtrees at once, yet counts as a single change; a folder that
  // was already empty counts none.
  if (!node->names.empty()) {
    node->names.clear();
    ++state.changes[DriveIndex(letter)];
  }
  return true;
}

}  // namespace standin

namespace standin {

bool MapMemoryDrive(char letter) {
  // Static, so the pointer passed on stays valid after the return. The functions are matched to
  // the fields of MemoryDriveCalls by position, so their order must follow that structure.
  static const MemoryDriveCalls calls = {StartMemoryDrive,   DropMemoryDrive,    MemoryMakeFolder,
                                         MemoryOpenStream,   MemoryFolderLookup, DescribeMemoryPath,
                                         MemoryStreamNumber, MemoryStreamFile,   MemoryErrorFromErrno};
  return MapDriveInMemory(letter, &calls);
}

}  // namespace standin
