// Stand-in: C streams on Windows paths, with the Windows C runtime's text
// mode.
//
// A mode with "b" opens the mapped host file as it is. Every other mode is
// text, the Windows runtime's default: the stream is a glibc cookie stream
// over the host file opened in binary, and it translates on the way: "\n"
// is written as CR LF; on reading CR LF becomes "\n" (a CR without LF stays
// as it is) and a Ctrl-Z (0x1A) ends the input. Positions that fseek and
// ftell deal in are the host file's byte offsets, but ftell on a text stream
// counts what waits in the stream's buffer untranslated: it is exact only
// while that buffer is empty (after fflush, fseek or rewind). The program
// reads and writes its text files from start to end and never asks. On a
// memory drive the binary stream is a memory file's (MemoryDriveCalls in drives.h), and
// text mode works on it the same way.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "standin/kernel/drives.h"
#include "standin/kernel/kernel.h"

// This file opens host files itself: the program's route of fopen through
// the stand-in does not apply here.
#undef fopen

namespace {

const int kCtrlZ = 0x1A;

struct TextStream {
  FILE* file;          // the host file, binary
  bool ended = false;  // a Ctrl-Z was read: no further input
  FILE* outer = nullptr;  // the text stream itself
};

// The open text streams, each with its host file, for StreamDescriptor.
struct TextStreams {
  std::mutex mutex;
  std::map<FILE*, FILE*> files;  // text stream -> its host file
};

// Never destroyed: a thread may close a stream while the process exits.
TextStreams& TheTextStreams() {
  static TextStreams* streams = new TextStreams;
  return *streams;
}

// The cookie functions run under the outer stream's lock, which is the only
// way to the host file: its own lock is not needed.
ssize_t TextRead(void* cookie, char* buffer, size_t size) {
  TextStream* stream = static_cast<TextStream*>(cookie);
  size_t count = 0;
  while (count < size && !stream->ended) {
    int c = getc_unlocked(stream->file);
    if (c == EOF) break;
    if (c == kCtrlZ) {
      stream->ended = true;
      break;
    }
    if (c == '\r') {
      const int next = getc_unlocked(stream->file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        ungetc(next, stream->file);
      }
    }
    buffer[count++] = static_cast<char>(c);
  }
  if (count == 0 && ferror_unlocked(stream->file)) return -1;
  return static_cast<ssize_t>(count);
}

ssize_t TextWrite(void* cookie, const char* buffer, size_t size) {
  TextStream* stream = static_cast<TextStream*>(cookie);
  char chunk[8192];
  size_t done = 0;
  while (done < size) {
    size_t used = 0;
    size_t taken = done;
    while (taken < size && used + 2 <= sizeof(chunk)) {
      if (buffer[taken] == '\n') chunk[used++] = '\r';
      chunk[used++] = buffer[taken++];
    }
    if (fwrite_unlocked(chunk, 1, used, stream->file) != used) break;
    done = taken;
  }
  // The text stream's buffer is the only one, as in the Windows runtime:
  // what it hands over reaches the host file now, so that a flush of the
  // text stream (and FlushFileBuffers after it) covers every byte, and a
  // failed write shows at that flush.
  if (fflush_unlocked(stream->file) != 0) return -1;
  return static_cast<ssize_t>(done);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
  TextStream* stream = static_cast<TextStream*>(cookie);
  if (fseeko(stream->file, *offset, whence) != 0) return -1;
  stream->ended = false;
  *offset = ftello(stream->file);
  return 0;
}

int TextClose(void* cookie) {
  TextStream* stream = static_cast<TextStream*>(cookie);
  {
    std::lock_guard<std::mutex> lock(TheTextStreams().mutex);
    TheTextStreams().files.erase(stream->outer);
  }
  const int result = fclose(stream->file);
  delete stream;
  return result == 0 ? 0 : EOF;
}

struct Mode {
  char access = 0;  // 'r', 'w' or 'a'
  bool update = false;
  bool binary = false;
  bool exclusive = false;
};

// The Windows runtime's modes: r, w or a, then any of + b t x and the
// runtime's hints c n S R T D N (which change nothing here).
bool ParseMode(const char* text, Mode* mode) {
  if (text == nullptr || (text[0] != 'r' && text[0] != 'w' && text[0] != 'a')) return false;
  mode->access = text[0];
  bool textMode = false;
  for (const char* p = text + 1; *p; ++p) {
    switch (*p) {
      case '+': mode->update = true; break;
      case 'b': mode->binary = true; break;
      case 't': textMode = true; break;
      case 'x': mode->exclusive = true; break;
      case 'c':
      case 'n':
      case 'S':
      case 'R':
      case 'T':
      case 'D':
      case 'N': break;
      default: return false;
    }
  }
  if (textMode && mode->binary) return false;
  if (mode->exclusive && mode->access != 'w') return false;
  return true;
}

// The text stream over `file`, a binary one, which it closes with itself;
// nullptr (and `file` closed) when it cannot be made.
FILE* TextStreamOver(FILE* file, const Mode& mode) {
  TextStream* stream = new TextStream{file};
  const cookie_io_functions_t functions = {TextRead, TextWrite, TextSeek, TextClose};
  std::string cookieMode(1, mode.access);
  if (mode.update) cookieMode += '+';
  FILE* text = fopencookie(stream, cookieMode.c_str(), functions);
  if (text == nullptr) {
    fclose(file);
    delete stream;
    errno = ENOMEM;
    return nullptr;
  }
  stream->outer = text;
  std::lock_guard<std::mutex> lock(TheTextStreams().mutex);
  TheTextStreams().files[text] = file;
  return text;
}

int ErrnoFromError(DWORD error) {
  switch (error) {
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return ENOENT;
  }
}

}  // namespace

namespace standin {

int StreamDescriptor(FILE* stream) {
  const int descriptor = fileno(stream);
  if (descriptor >= 0) return descriptor;
  std::lock_guard<std::mutex> lock(TheTextStreams().mutex);
  const auto found = TheTextStreams().files.find(stream);
  return found == TheTextStreams().files.end() ? -1 : fileno(found->second);
}

FILE* OpenStream(const char* path, const char* modeText) {
  Mode mode;
  if (path == nullptr || !ParseMode(modeText, &mode)) {
    errno = EINVAL;
    return nullptr;
  }
  ResolvedPath resolved;
  DWORD error = 0;
  if (!ResolveAnyPath(path, &resolved, &error)) {
    SetLastError(error);
    errno = ErrnoFromError(error);
    return nullptr;
  }
  if (resolved.memoryDrive != 0) {
    int openError = 0;
    FILE* file = MemoryDrives()->openStream(resolved.memoryDrive, resolved.host, mode.access, mode.update,
                                            mode.exclusive, &openError);
    if (file == nullptr) {
      if (openError == EISDIR) openError = EACCES;  // a folder, as below
      SetLastError(MemoryDrives()->errorFromErrno(resolved.memoryDrive, openError, resolved.host));
      errno = openError;
      return nullptr;
    }
    return mode.binary ? file : TextStreamOver(file, mode);
  }
  std::string hostMode(1, mode.access);
  if (mode.update) hostMode += '+';
  hostMode += 'b';
  if (mode.exclusive) hostMode += 'x';
  hostMode += 'e';
  FILE* file = fopen(resolved.host.c_str(), hostMode.c_str());
  if (file == nullptr) {
    // A folder is refused with EACCES, as the Windows runtime does.
    const int openError = errno == EISDIR ? EACCES : errno;
    SetLastError(ErrorFromErrno(openError, resolved.host));
    errno = openError;
    return nullptr;
  }
  struct stat info;
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    // A folder opens on Linux for reading, never on Windows.
    fclose(file);
    SetLastError(ERROR_ACCESS_DENIED);
    errno = EACCES;
    return nullptr;
  }
  return mode.binary ? file : TextStreamOver(file, mode);
}

}  // namespace standin
