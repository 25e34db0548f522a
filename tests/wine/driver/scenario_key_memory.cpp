// The typed Key does not stay in kryvon.exe's memory once its dialog has
// ended: after an encryption that has finished and after a key dialog that
// was cancelled, every committed, readable region of the program's process
// is read from outside (VirtualQueryEx, ReadProcessMemory) and searched for
// the Key and for each piece of it, in Windows-1252 and in UTF-16. Several
// runs in a row, each with a fresh process: what an edit control frees is
// found only when nothing has reused that heap block yet.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

constexpr int kRuns = 5;
// Typed as the keyboard types it; characters that no text of the program
// holds, with umlauts so that its two encodings differ.
const char kKey[] = "Qz8#Wü7p!kX2ä@vR";
// Pieces of this many characters are searched for too: a Key overwritten
// only in part is still found.
constexpr size_t kPiece = 8;

struct Pattern {
  std::string bytes;
  std::string shown;  // what it is, for the log
};

std::vector<Pattern> KeyPatterns() {
  const std::string key = kKey;
  const std::wstring wide = Wide(key);
  std::vector<Pattern> patterns;
  for (size_t at = 0; at + kPiece <= key.size(); ++at) {
    const std::string piece = key.substr(at, kPiece);
    std::string utf16(reinterpret_cast<const char*>(wide.data() + at), kPiece * sizeof(wchar_t));
    patterns.push_back({piece, Shown(piece) + " in Windows-1252"});
    patterns.push_back({utf16, Shown(piece) + " in UTF-16"});
  }
  return patterns;
}

bool Readable(const MEMORY_BASIC_INFORMATION& region) {
  if (region.State != MEM_COMMIT) return false;
  if (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
  const DWORD kinds = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                      PAGE_EXECUTE_WRITECOPY;
  return (region.Protect & kinds) != 0;
}

const char* RegionType(DWORD type) {
  switch (type) {
    case MEM_IMAGE: return "image";
    case MEM_MAPPED: return "mapped";
    case MEM_PRIVATE: return "private";
  }
  return "?";
}

// A hit as its address, the region it lies in and the 64 bytes either side
// (hex, and as UTF-16 where they read as such): enough to tell a heap block
// of the edit control from the stack or a system component's data.
std::string DescribeHit(HANDLE process, const MEMORY_BASIC_INFORMATION& region, uintptr_t address,
                        const std::string& what) {
  constexpr uintptr_t kAround = 64;
  const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
  const uintptr_t end = base + region.RegionSize;
  const uintptr_t from = address - std::min(address - base, kAround);
  const uintptr_t to = std::min(end, address + 16 + kAround);
  std::vector<unsigned char> bytes(to - from);
  SIZE_T got = 0;
  ReadProcessMemory(process, reinterpret_cast<LPCVOID>(from), bytes.data(), bytes.size(), &got);
  char head[256];
  std::snprintf(head, sizeof(head), "0x%08lx: %s (region 0x%08lx+0x%lx, allocation 0x%08lx, %s, protect 0x%lx)",
                static_cast<unsigned long>(address), what.c_str(), static_cast<unsigned long>(base),
                static_cast<unsigned long>(region.RegionSize),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(region.AllocationBase)), RegionType(region.Type),
                static_cast<unsigned long>(region.Protect));
  std::string text = head;
  for (size_t line = 0; line < got; line += 16) {
    char row[128];
    int used =
        std::snprintf(row, sizeof(row), "\n    %+5ld ", static_cast<long>(from + line) - static_cast<long>(address));
    std::string hex(row, static_cast<size_t>(used));
    std::string wide;
    for (size_t i = line; i < std::min<size_t>(got, line + 16); ++i) {
      char byte[4];
      std::snprintf(byte, sizeof(byte), "%02x ", bytes[i]);
      hex += byte;
      if ((i - line) % 2 == 1) {
        const unsigned code = bytes[i - 1] | (bytes[i] << 8);
        wide += (code >= 0x20 && code < 0x7f) ? static_cast<char>(code) : (code == 0xfc || code == 0xe4) ? 'u' : '.';
      }
    }
    text += hex + " |" + wide + "|";
  }
  return text;
}

// Every place in the program's memory where a piece of the Key lies, as
// "address: what"; and how many bytes were read.
std::vector<std::string> ScanForKey(uint64_t* bytesRead) {
  const std::vector<Pattern> patterns = KeyPatterns();
  size_t longest = 0;
  for (const Pattern& pattern : patterns) longest = std::max(longest, pattern.bytes.size());
  std::vector<std::string> found;
  *bytesRead = 0;
  HANDLE process = ProgramProcess();
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk + longest);
  uintptr_t address = 0;
  MEMORY_BASIC_INFORMATION region;
  while (VirtualQueryEx(process, reinterpret_cast<LPCVOID>(address), &region, sizeof(region)) == sizeof(region)) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
    const uintptr_t end = base + region.RegionSize;
    if (end <= address) break;  // the top of the address space
    if (Readable(region)) {
      for (uintptr_t at = base; at < end; at += kChunk) {
        // Each chunk overlaps the next by a pattern's length, so that a
        // piece across the border is found.
        const size_t wanted = static_cast<size_t>(std::min<uintptr_t>(end - at, kChunk + longest));
        SIZE_T got = 0;
        if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(at), buffer.data(), wanted, &got)) continue;
        *bytesRead += std::min<uint64_t>(got, kChunk);
        const std::string_view view(buffer.data(), got);
        for (const Pattern& pattern : patterns) {
          for (size_t hit = view.find(pattern.bytes); hit != std::string_view::npos && hit < kChunk;
               hit = view.find(pattern.bytes, hit + 1)) {
            found.push_back(DescribeHit(process, region, at + hit, pattern.shown));
          }
        }
      }
    }
    address = end;
  }
  return found;
}

// Scans for the Key and logs how many places hold a piece of it, naming
// each place.
unsigned CountKeyInMemory(int run, const char* after) {
  uint64_t bytesRead = 0;
  const std::vector<std::string> found = ScanForKey(&bytesRead);
  Log("run %d, after %s: %llu MiB of kryvon.exe's memory read, %u places with a piece of the Key", run, after,
      static_cast<unsigned long long>(bytesRead >> 20), static_cast<unsigned>(found.size()));
  if (bytesRead < (1u << 20)) Fail("the scan read only %llu bytes", static_cast<unsigned long long>(bytesRead));
  // One line each: the failure's own text has a limit.
  for (const std::string& place : found) Log("  %s", place.c_str());
  return static_cast<unsigned>(found.size());
}

// Fails when the scan finds any piece of the Key.
void ExpectNoKeyInMemory(int run, const char* after) {
  const unsigned found = CountKeyInMemory(run, after);
  if (found > 0) Fail("run %d, after %s: the Key is still in kryvon.exe's memory, in the %u places above", run, after, found);
}

// The scan must see a Key that is there: while the key dialog is open, its
// fields hold it, and while the box "Key:" is open, the box's text too.
// Returns in how many places.
size_t ExpectKeySeen(const char* while_, size_t atLeast) {
  uint64_t bytesRead = 0;
  const std::vector<std::string> found = ScanForKey(&bytesRead);
  Log("while %s the scan sees a piece of the Key in %u places", while_, static_cast<unsigned>(found.size()));
  if (found.size() < atLeast) {
    Fail("while %s the scan sees a piece of the Key in %u places, expected at least %u", while_,
         static_cast<unsigned>(found.size()), static_cast<unsigned>(atLeast));
  }
  return found.size();
}

// Typed into both fields and checked by its length alone: reading the
// text back from another process would make Wine copy the Key into a
// buffer of the program's heap to carry it over, a copy that no user makes.
void TypeKey(HWND dialog) {
  for (int id : {IDC_KEY, IDC_KEY_REPEAT}) {
    HWND field = Control(dialog, id);
    SetText(field, "");
    Type(field, kKey);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(field, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kStepTimeoutMs, &length) ||
        length != std::strlen(kKey)) {
      Fail("key field %d holds %lu characters after typing the Key of %u", id, static_cast<unsigned long>(length),
           static_cast<unsigned>(std::strlen(kKey)));
    }
  }
}

}  // namespace

void ScenarioKeyMemory() {
  const std::string file = settings.scratch + "brief.txt";
  WriteSampleFile(file, 5000, 41);
  int runsWithBoxCopies = 0;
  for (int run = 1; run <= kRuns; ++run) {
    HWND main = StartProgramWith("\"" + file + "\"");
    const std::string archive = settings.scratch + "archiv" + std::to_string(run) + ".kvn";

    // The encryption run to its end.
    HWND dialog = StartEncryptionUntilKey(main, archive);
    TypeKey(dialog);
    // Each field holds every piece of it in UTF-16.
    const size_t inFields = 2 * (std::strlen(kKey) - kPiece + 1);
    if (run == 1) ExpectKeySeen("the key dialog is open", inFields);
    ClickPosted(dialog, IDOK);
    WaitClosed(dialog, "the key dialog 104");
    WaitPaneIdle(main, kEncryptionPane);
    ExpectText(main, IDC_ENC_STATUS, "Fertig");
    if (FileSize(archive) <= 0) Fail("no archive %s", archive.c_str());
    ExpectNoKeyInMemory(run, "the encryption");

    // A key dialog cancelled after the Key was typed (the job ends without a
    // word: the status keeps its text).
    dialog = StartEncryptionUntilKey(main, settings.scratch + "abgebrochen.kvn");
    TypeKey(dialog);
    ClickPosted(dialog, IDCANCEL);
    WaitClosed(dialog, "the cancelled key dialog 104");
    WaitPaneIdle(main, kEncryptionPane);
    ExpectNoKeyInMemory(run, "a cancelled key dialog");

    // "Key anzeigen": the Key shown in its box, the box closed, the dialog
    // cancelled. The box is found by its caption and ids alone: reading its
    // text from here would copy the Key into the program's heap.
    dialog = StartEncryptionUntilKey(main, settings.scratch + "abgebrochen.kvn");
    TypeKey(dialog);
    ClickPosted(dialog, IDC_SHOW_KEY);
    AnswerMessageBox({"Sicher?", "Wollen Sie den Key wirklich anzeigen?", BoxIcon::Question, dialog}, IDYES,
                     "show-key-question");
    HWND shown = WaitForDialog("the box \"Key:\"", "Key:", {0xFFFF, 0x440});
    if (run == 1) ExpectKeySeen("the box \"Key:\" is open", inFields + 1);
    PressBoxButton(shown, IDOK);
    ClickPosted(dialog, IDCANCEL);
    WaitClosed(dialog, "the key dialog 104 cancelled after \"Key anzeigen\"");
    WaitPaneIdle(main, kEncryptionPane);
    // The box's own copies of its text (its static, its painting) are
    // Wine's, freed unwiped when the box closes, and out of the program's
    // reach; the fields' wipe on this way out is the cancelled dialog's,
    // checked above. So here the places are counted, not failed.
    if (CountKeyInMemory(run, "\"Key anzeigen\" and a cancelled key dialog") > 0) ++runsWithBoxCopies;

    Click(main, IDC_QUIT);
    ExpectProgramExit(0, kStepTimeoutMs);
  }
  std::printf("figure: key memory (Wine): the Key left after a finished encryption and a cancelled key dialog in 0 of "
              "%d runs; a piece of it in Wine's own copies of the box \"Key:\" after it closed in %d of %d\n",
              kRuns, runsWithBoxCopies, kRuns);
}
