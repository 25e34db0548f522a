// The fuzz target over the list-file reader (selection/list_files.h): an
// input is the bytes of a list file, which may come from anywhere. It is
// put on a RAM disk (/dev/shm when it is there, otherwise $TMPDIR;
// KRYVON_FUZZ_SCRATCH names another folder), mapped as drive C:, opened as
// the file list editor opens it (text mode, "rt", through the stand-in's C
// streams) and read into a FileList with ReadListFile.
//
// After every input these are crashes (abort with a message):
//   - an entry of more than 259 characters, an entry with a stored name, an
//     entry left out (the list refused one);
//   - entries other than those that the format gives for the input, worked
//     out here on their own from its bytes: the text mode's translation
//     (CR LF is a line end, a lone CR stays, Ctrl-Z ends the input), then
//     lines cut into pieces of at most 259 characters, a line end right
//     after a piece of 259 belonging to that piece, a final line end adding
//     no entry (a 0x00 ends a piece's text, as in the C string of fgets);
//   - the stream not at its end after the reading (something left unread)
//     or a reading that went on after it;
//   - a save of what was read (WriteListFile, "wt") that does not read back
//     as the same entries. The one exception is the format's own: a last
//     entry that is empty has no line of its own in a saved file (the last
//     path has no line end after it), so it does not come back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "selection/file_list.h"
#include "selection/list_files.h"
#include "standin/kernel/drives.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

struct Scratch {
  std::string root;
  std::string input;  // host path of C:\liste.lst
  std::string saved;  // host path of C:\gespeichert.lst
};

Scratch* scratch = nullptr;

[[noreturn]] void Fail(const std::string& what) { FuzzFail("list file fuzz target", what); }

void RemoveScratch() {
  if (scratch == nullptr || scratch->root.size() < 8) return;
  ::unlink(scratch->input.c_str());
  ::unlink(scratch->saved.c_str());
  ::rmdir(scratch->root.c_str());
}

void SetUp() {
  scratch = new Scratch;
  const std::string made = MakeFuzzScratch("kryvon-list-fuzz");
  if (made.empty()) Fail("cannot make the scratch folder");
  scratch->root = made;
  scratch->input = scratch->root + "/liste.lst";
  scratch->saved = scratch->root + "/gespeichert.lst";
  std::atexit(RemoveScratch);
  standin::ResetDrives();
  standin::UnmapDrive('Z');
  if (!standin::MapDrive('C', scratch->root)) Fail("cannot map the drive");
}

void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = ::fopen64(path.c_str(), "wb");
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    Fail("cannot write " + path);
  }
}

// The entries that the format gives for the input's bytes, worked out here
// from the Part's rules (lines read with fgets into 260 bytes, one line feed
// taken off, the line end after a piece of 259 belonging to that piece),
// not by the reader. A 0x00 in a line ends that piece's text, as it ends
// the C string that fgets gives.
std::vector<std::string> ExpectedEntries(const uint8_t* data, size_t size) {
  std::string text;  // after the text mode's translation
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1A) break;
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    text += static_cast<char>(data[i]);
  }
  const size_t kPiece = kPathFieldSize - 1;
  std::vector<std::string> entries;
  bool pieceWithoutEnd = false;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    const size_t take = std::min(kPiece, (newline == std::string::npos ? text.size() : newline + 1) - at);
    std::string piece = text.substr(at, take);
    at += take;
    piece = piece.substr(0, piece.find('\0'));
    const bool hadEnd = !piece.empty() && piece.back() == '\n';
    if (hadEnd) piece.pop_back();
    if (!(hadEnd && piece.empty() && pieceWithoutEnd)) entries.push_back(piece);
    pieceWithoutEnd = !hadEnd && piece.size() == kPiece;
  }
  return entries;
}

std::vector<std::string> Read(const char* path, FileList* list) {
  FILE* stream = fopen(path, "rt");
  if (stream == nullptr) Fail(std::string("cannot open ") + path);
  const int leftOut = ReadListFile(stream, list);
  if (leftOut != 0) Fail("entries left out: " + std::to_string(leftOut));
  // At the end, and nothing more to read: the reader stops at the end and
  // not before it.
  if (!std::feof(stream) || std::fgetc(stream) != EOF) Fail("the reading did not end at the file's end");
  std::fclose(stream);
  std::vector<std::string> entries;
  list->Rewind();
  while (const FileListEntry* entry = list->Next()) {
    if (std::strlen(entry->path) > static_cast<size_t>(kPathFieldSize - 1)) Fail("an entry of more than 259");
    if (entry->storedName[0] != '\0') Fail("an entry with a stored name");
    entries.push_back(entry->path);
  }
  if (static_cast<int>(entries.size()) != list->Count()) Fail("the list's count is wrong");
  return entries;
}

std::string Show(const std::vector<std::string>& entries) {
  std::string shown;
  for (const std::string& entry : entries) shown += "\n  [" + entry + "]";
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch == nullptr) SetUp();
  WriteHostFile(scratch->input, data, size);
  FileList list;
  const std::vector<std::string> read = Read("C:\\liste.lst", &list);
  const std::vector<std::string> expected = ExpectedEntries(data, size);
  if (read != expected) Fail("read:" + Show(read) + "\nexpected:" + Show(expected));

  if (!read.empty()) {
    FILE* out = fopen("C:\\gespeichert.lst", "wt");
    if (out == nullptr) Fail("cannot open the saved list");
    const bool written = WriteListFile(out, list);
    if (std::fclose(out) != 0 || !written) Fail("cannot save the list");
    FileList again;
    const std::vector<std::string> back = Read("C:\\gespeichert.lst", &again);
    std::vector<std::string> kept = read;
    if (kept.back().empty()) kept.pop_back();  // the format's one exception
    if (back != kept) Fail("saved and read again:" + Show(back) + "\nread first:" + Show(read));
  }
  return 0;
}
