// A selection of files and a folder encrypted and decrypted again: the Key
// typed twice (a mismatch first, "Key anzeigen"), status line and bars
// watched, the restored tree compared byte for byte with the original.
#include <cstdio>
#include <cstring>
#include <functional>

#include "archive/archive_format.h"
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

// The large file: its restored copy is a FIFO (driver.h) that the driver
// drains step by step, so that the decryption's file bar is seen in the
// middle of it however fast the program is. (Its encryption is not held in
// the middle of a file: nothing there waits. The tests of the encryption
// job check that its file bar follows each block.)
constexpr uint32_t kLargeSize = 48u << 20;

const char kKey[] = "Schlüssel-42";

// The folder "Quelle\" (selected as a folder) and the single files of
// "Einzeln\" (selected at once); the large one comes last in the selection.
const std::vector<SampleFile> kFolderFiles = {
    {"a.txt", 1000, 11},
    {"Bücher\\Größe.txt", 5000, 12},
    {"Bücher\\Tief\\ganz tief.dat", 102400, 13},
    {"Bilder\\groß.bin", 3u << 20, 14},
    {"Bilder\\klein.bin", 1, 15},
    {"leer.txt", 0, 16},
};
const std::vector<SampleFile> kSingleFiles = {
    {"brief.txt", 777, 21}, {"Notiz 2006.txt", 2048, 22}, {"riesig.bin", kLargeSize, 23},
};

// What decryption restores: the folder's files below the output folder, the
// single files in it; empty files are not stored.
std::vector<SampleFile> Restored() {
  std::vector<SampleFile> files;
  for (const SampleFile& file : kFolderFiles) {
    if (file.size > 0) files.push_back(file);
  }
  for (const SampleFile& file : kSingleFiles) files.push_back(file);
  return files;
}

int64_t ArchiveSize() {
  int64_t size = 16;
  for (const SampleFile& file : Restored()) size += 264 + file.size;
  return size;
}

int32_t LittleEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<int32_t>(value);
}

// The archive's size and header: the magic is the type tag under the Key,
// fileCount the number of collected files (empty ones included).
void ExpectArchive(const std::string& path, int32_t fileCount) {
  const long long size = FileSize(path);
  if (size != ArchiveSize()) {
    Fail("the archive has %lld bytes, expected %lld", size, static_cast<long long>(ArchiveSize()));
  }
  FILE* in = std::fopen(path.c_str(), "rb");
  std::string header(16, '\0');
  const bool read = in != nullptr && std::fread(&header[0], 1, 16, in) == 16;
  if (in != nullptr) std::fclose(in);
  if (!read) Fail("the archive's header could not be read");
  const size_t keyLength = std::strlen(kKey);
  for (size_t i = 0; i < 4; ++i) {
    const unsigned char expected = static_cast<unsigned char>(~kArchiveTypeTag[i] ^ kKey[i % keyLength]);
    if (static_cast<unsigned char>(header[i]) != expected) {
      Fail("the archive's magic byte %u is wrong", static_cast<unsigned>(i));
    }
  }
  const int32_t announced = LittleEndian(header, 8);
  if (announced != fileCount) Fail("the archive announces %d files, expected %d", announced, fileCount);
  const int32_t first = LittleEndian(header, 12);
  if (first != 16) Fail("the archive's first entry offset is %d, expected 16", first);
  Log("the archive: %lld bytes, magic under the Key, %d files announced, first entry at 16", size, fileCount);
}

// Where a status text of the encryption stands in the run's order: the
// start, each selection entry announced in list order, the count, the files
// written (in the order the folder walk finds them), the end.
int EncryptionRank(const std::string& text, const std::string& source, const std::vector<std::string>& selection,
                   const std::string& found) {
  if (text == "Bereite Generierung der Dateiliste vor...") return 0;
  for (size_t i = 0; i < selection.size(); ++i) {
    const bool folder = selection[i].back() == '\\';
    if (text == (folder ? "Durchsuche \"" + selection[i] + "\"..." : "Füge \"" + selection[i] + "\" hinzu...")) {
      return 1 + static_cast<int>(i);
    }
  }
  const int writing = 1 + static_cast<int>(selection.size());
  if (text == found) return writing;
  for (const SampleFile& file : kFolderFiles) {
    if (file.size > 0 && text == "Verschlüssle \"" + source + file.path + "\"...") return writing + 1;
  }
  for (const SampleFile& file : kSingleFiles) {
    if (text == "Verschlüssle \"" + settings.scratch + "Einzeln\\" + file.path + "\"...") return writing + 1;
  }
  return text == "Fertig" ? writing + 2 : -1;
}

// Keeps one picture of the main window while the large file is worked on.
std::function<void(const PaneSample&)> ShootWhileLarge(HWND main, const char* name, bool* shot) {
  return [=](const PaneSample& sample) {
    if (!*shot && sample.file.high == static_cast<int>(kLargeSize) &&
        sample.file.pos > static_cast<int>(kLargeSize / 8)) {
      Screenshot(main, name, false);
      *shot = true;
    }
  };
}

// Dialog 104: the mismatch message, "Key anzeigen" with No and with Yes,
// then the Key typed twice alike.
void AnswerKeyTwice(HWND dialog) {
  Screenshot(dialog, "key-twice");
  EnterKey(dialog, kKey, "Schlüssel-43");
  AnswerMessageBox({"Achtung", "Die beiden Keys stimmen nicht überein!", BoxIcon::Information, dialog}, IDOK,
                   "keys-differ");
  if (!IsWindow(dialog)) Fail("the key dialog closed after the mismatch");
  const ExpectedBox question = {"Sicher?", "Wollen Sie den Key wirklich anzeigen?", BoxIcon::Question, dialog};
  ClickPosted(dialog, IDC_SHOW_KEY);
  AnswerMessageBox(question, IDNO, "show-key-question");
  Pause(300);
  ExpectNoMessageBox();
  ClickPosted(dialog, IDC_SHOW_KEY);
  AnswerMessageBox(question, IDYES, "show-key-yes");
  AnswerMessageBox({"Key:", kKey, BoxIcon::Information, dialog}, IDOK, "show-key");
  EnterKey(dialog, kKey, kKey);
  WaitClosed(dialog, "the key dialog 104");
}

void Encrypt(HWND main, const std::string& source, const std::vector<std::string>& selection,
             const std::string& archive) {
  // The save dialog's default extension adds ".kvn".
  AnswerKeyTwice(StartEncryptionUntilKey(main, archive.substr(0, archive.size() - 4)));

  const std::string large = settings.scratch + "Einzeln\\riesig.bin";
  bool shot = false;
  const std::vector<PaneSample> samples =
      WatchPane(main, kEncryptionPane, kJobTimeoutMs, ShootWhileLarge(main, "encryption-running", &shot));
  const int collected = static_cast<int>(kFolderFiles.size() + kSingleFiles.size());
  const std::string found = std::to_string(collected) + " Datei(en) gefunden";
  ExpectStatusOrder(
      samples, "Nicht aktiv", [&](const std::string& text) { return EncryptionRank(text, source, selection, found); },
      // What the job shows while it writes may pass between two looks.
      {"Bereite Generierung der Dateiliste vor...", found, "Fertig"});
  // The end: the total bar one past each written file (clamped at its
  // range), the file bar at the last byte index of the large file.
  ExpectBar(main, IDC_ENC_TOTAL_BAR, 0, collected, collected);
  ExpectBar(main, IDC_ENC_FILE_BAR, 0, static_cast<int>(kLargeSize), static_cast<int>(kLargeSize) - 1);
  ExpectPaneRunning(main, kEncryptionPane, false);
  ExpectEnabled(main, IDC_EDIT_LIST, true);
  ExpectArchive(archive, collected);
}

// The decryption's file bar in riesig.bin, held where the driver has let
// `drained` bytes through the FIFO.
int WaitForDecryptionAt(HWND main, int64_t drained) {
  WaitUntil(
      "the decryption's file bar at " + std::to_string(drained) + " bytes of riesig.bin", kJobTimeoutMs,
      [&] {
        const BarState bar = ReadBar(main, IDC_DEC_FILE_BAR);
        return bar.high == static_cast<int>(kLargeSize) && bar.pos >= drained - 1;
      },
      [&] { return "the bar at " + std::to_string(ReadBar(main, IDC_DEC_FILE_BAR).pos); });
  return ReadBar(main, IDC_DEC_FILE_BAR).pos;
}

void Decrypt(HWND main, const std::string& archive, const std::string& output) {
  MakePipe(output + "riesig.bin");
  PipeDrain* drain = StartDrain(output + "riesig.bin", kLargeSize, 23);
  ChooseArchive(main, archive);
  HWND key = StartDecryption(main, output);
  Screenshot(key, "key-once");
  EnterKey(key, kKey, kKey);
  WaitClosed(key, "the key dialog 105");

  const int collected = static_cast<int>(kFolderFiles.size() + kSingleFiles.size());
  const int present = static_cast<int>(Restored().size());
  // The bar in the middle of riesig.bin, held there, then let on: two
  // positions of it seen while it is restored.
  WaitForStatus(main, kDecryptionPane, "Entschlüssle \"riesig.bin\"...");
  AllowDrain(drain, kLargeSize / 4);
  const int first = WaitForDecryptionAt(main, kLargeSize / 4);
  Screenshot(main, "decryption-running", false);
  AllowDrain(drain, kLargeSize / 2);
  const int second = WaitForDecryptionAt(main, kLargeSize / 2);
  if (second <= first || second >= static_cast<int>(kLargeSize) - 1) {
    Fail("the decryption's file bar went from %d to %d while riesig.bin was restored", first, second);
  }
  Log("the decryption's file bar moved from %d to %d in riesig.bin", first, second);
  FinishDrain(drain);
  const std::vector<PaneSample> samples = WatchPane(main, kDecryptionPane, kJobTimeoutMs);
  ExpectStatusOrder(samples, "Nicht aktiv",
                    [&](const std::string& text) {
                      if (text == "Es befinden sich " + std::to_string(collected) + " Dateien im Archiv") return 0;
                      for (const SampleFile& file : Restored()) {
                        if (text == "Entschlüssle \"" + file.path + "\"...") return 1;
                      }
                      return text == "Fertig" ? 2 : -1;
                    },
                    {"Fertig"});
  // fileCount entries announced, one counted per present entry; the file
  // bar at the last byte index of the last entry.
  ExpectBar(main, IDC_DEC_TOTAL_BAR, 0, collected, present);
  ExpectBar(main, IDC_DEC_FILE_BAR, 0, static_cast<int>(kLargeSize), static_cast<int>(kLargeSize) - 1);
  ExpectPaneRunning(main, kDecryptionPane, false);
}

}  // namespace

void ScenarioRoundTrip() {
  const std::string source = settings.scratch + "Quelle\\";
  const std::string singles = settings.scratch + "Einzeln\\";
  const std::string archive = settings.scratch + "Archiv.kvn";
  const std::string output = settings.scratch + "Ausgabe\\";
  WriteSampleTree(source, kFolderFiles);
  WriteSampleTree(singles, kSingleFiles);
  MakeFolder(output);

  HWND main = StartProgram();
  HWND editor = OpenEditor(main);
  AddFolderInEditor(editor, source);
  std::vector<std::string> names;
  for (const SampleFile& file : kSingleFiles) names.push_back(file.path);
  AddFilesInEditor(editor, singles, names);
  const std::vector<std::string> selection = ListItems(editor, IDC_FILE_LIST);
  if (selection.size() != 1 + kSingleFiles.size() || selection[0] != source ||
      selection.back() != singles + "riesig.bin") {
    Fail("the selection is %s", Describe(selection).c_str());
  }
  CloseEditor(editor);

  Encrypt(main, source, selection, archive);
  Decrypt(main, archive, output);
  // riesig.bin was compared as it came through its FIFO, which now reads as
  // an empty file.
  std::vector<SampleFile> restored = Restored();
  restored.back() = {"riesig.bin", 0, 0};
  ExpectSampleTree(output, restored);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
