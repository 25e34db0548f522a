// The open and save dialogs, run on their own thread and answered by the
// desktop, on a temporary folder mapped as drive C:.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "desktop_gtest.h"
#include "standin/kernel/drives.h"

namespace {

// Checks how the open and save dialogs take their parameters, which answers they accept and what
// they write back. A test fills a FileRequest, and Open turns it into an OPENFILENAMEA on a second
// thread and returns the dialog's window. The test thread then answers or cancels it, and Finish
// joins the thread. Results, error and buffer are copied into the same FileRequest just before
// that thread ends, so they may be read only after Finish. The fixture provides drive C: with a
// few empty files and removes it afterwards.
const char kArchiveFilter[] = "Kryvon Archive (*.kvn)\0*.kvn\0Alle Dateien\0*.*\0";
// The sum is 4096 + 2048 + 4 = 6148, the number that the parameter test expects to read back from
// the dialog.
const DWORD kOpenArchiveFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;  // 6148
// Together with OFN_ALLOWMULTISELECT, OFN_EXPLORER makes the dialog separate the returned names by
// zeros, so a name with a space such as "b c.txt" stays in one piece.
const DWORD kAddFilesFlags =
    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;

// Input and output of one dialog call. The members down to initial are set before Open, and those
// from result on are written by the dialog's thread.
struct FileRequest {
  bool save = false;
  DWORD flags = 0;
  DWORD structSize = OPENFILENAME_SIZE_VERSION_400;
  // Pairs of label and pattern, each closed by a zero. An empty text ends the list, and the
  // literal's own terminating zero supplies it.
  const char* filter = kArchiveFilter;
  const char* defaultExtension = nullptr;
  // Counts characters including the closing zero, so the default leaves room for a path of 260.
  DWORD maxFile = 261;
  HWND owner = nullptr;
  // Copied to the start of the buffer without a length check, so it must be shorter than maxFile.
  std::string initial;

  BOOL result = -1;
  // A value that no test expects, so a check for 0 proves that the thread really stored the
  // extended error.
  DWORD error = 0xDEAD;
  std::string buffer;  // the whole buffer after the call
  // Index in the buffer where the file name begins. fileExtension is the index just after the dot,
  // or 0 if no extension follows.
  WORD fileOffset = 0;
  WORD fileExtension = 0;
};

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class FileDialogsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kryvon-dialogs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(standin::MapDrive('C', root_));
    ASSERT_EQ(mkdir((root_ + "/Daten").c_str(), 0755), 0);
    // The files stay empty, because the dialogs are tested for whether a name exists and not for
    // what it contains.
    for (const char* file : {"/Daten/a.txt", "/Daten/b c.txt", "/eins.txt", "/zwei.txt"}) {
      int handle = open((root_ + file).c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(handle, 0);
      close(handle);
    }
  }
  void TearDown() override {
    // FTW_DEPTH visits the contents before their folder, since remove cannot delete a folder that
    // still holds something. FTW_PHYS keeps the walk from following symbolic links out of the
    // tree.
    nftw(root_.c_str(), Remove, 8, FTW_DEPTH | FTW_PHYS);
    standin::ResetDrives();
    DesktopTest::TearDown();
  }
  // A result other than 0 stops the walk, so the first entry that cannot be deleted ends the
  // removal.
  static int Remove(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

  // Runs the dialog on a thread of its own and returns it once it is on screen.
  HWND Open(FileRequest& request) {
    // The request is captured by reference and written at the end of the thread, so it must live
    // until Finish has returned.
    run_ = standin::RunOnThread(
        [&request]() -> INT_PTR {
          std::string buffer(request.maxFile, '\0');
          memcpy(&buffer[0], request.initial.c_str(), request.initial.size());
          OPENFILENAMEA ofn;
          memset(&ofn, 0, sizeof ofn);
          ofn.lStructSize = request.structSize;
          ofn.hwndOwner = request.owner;
          ofn.lpstrFilter = request.filter;
          ofn.nFilterIndex = 1;
          ofn.lpstrFile = &buffer[0];
          ofn.nMaxFile = request.maxFile;
          ofn.Flags = request.flags;
          ofn.lpstrDefExt = request.defaultExtension;
          request.result = request.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
          // The extended error belongs to the calling thread, so it has to be fetched here. Asking
          // for it on the test thread would not give this call's error.
          request.error = CommDlgExtendedError();
          // Copies all maxFile characters, including the zeros between names. Going through a C
          // string would lose everything after the first one.
          request.buffer = buffer;
          request.fileOffset = ofn.nFileOffset;
          request.fileExtension = ofn.nFileExtension;
          return 0;
        },
        "dialog thread");
    // The window is found by its kind, so a test may have only one open and one save dialog on
    // screen at a time.
    return standin::WaitForWindow(
        standin::WindowOfKind(request.save ? standin::WindowKind::SaveDialog : standin::WindowKind::OpenDialog));
  }
  // A failed assertion leaves only this helper. The calling test is marked as failed but runs on.
  void Finish() { ASSERT_TRUE(standin::JoinThread(run_)); }
  // The buffer up to and including the first empty text (two zeros in a row).
  static std::string UpToDoubleZero(const std::string& buffer) {
    // The length 2 is given explicitly because a plain "\0\0" would be read as an empty text and
    // be found at position 0.
    size_t end = buffer.find(std::string("\0\0", 2));
    return end == std::string::npos ? buffer : buffer.substr(0, end + 2);
  }

  std::string root_;
  standin::ThreadRun run_;
};

TEST_F(FileDialogsTest, OpenDialogShowsTheProgramsParametersAndDisablesItsOwner) {
  HWND owner = standin::CreateDialogFromTemplate(MakeDialog(600, "Kryvon", {}), nullptr, PlainProc, 0);
  FileRequest request;
  request.flags = kOpenArchiveFlags;
  request.owner = owner;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);

  standin::FileDialogParameters parameters;
  ASSERT_TRUE(standin::ReadFileDialog(dialog, &parameters));
  EXPECT_FALSE(parameters.save);
  EXPECT_EQ(parameters.structSize, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400));
  EXPECT_EQ(parameters.owner, owner);
  ASSERT_EQ(parameters.filters.size(), 2u);
  EXPECT_EQ(parameters.filters[0].first, "Kryvon Archive (*.kvn)");
  EXPECT_EQ(parameters.filters[0].second, "*.kvn");
  EXPECT_EQ(parameters.filters[1].first, "Alle Dateien");
  EXPECT_EQ(parameters.filters[1].second, "*.*");
  EXPECT_EQ(parameters.filterIndex, 1u);
  EXPECT_EQ(parameters.maxFile, 261u);
  EXPECT_EQ(parameters.flags, 6148u);
  // The request sets no title, folder or default extension, so these pointers stay null from the
  // memset and must be reported as absent rather than as empty texts.
  EXPECT_FALSE(parameters.title.has_value());
  EXPECT_FALSE(parameters.initialDir.has_value());
  EXPECT_FALSE(parameters.defaultExtension.has_value());
  EXPECT_EQ(parameters.initialFile, "");
  standin::WindowInfo info;
  standin::ReadWindow(dialog, &info);
  EXPECT_EQ(info.className, "#32770");
  EXPECT_EQ(info.owner, owner);
  EXPECT_FALSE(IsWindowEnabled(owner));

  ASSERT_TRUE(standin::AnswerFileDialog(dialog, "C:\\Daten\\a.txt"));
  Finish();
  EXPECT_TRUE(request.result);
  EXPECT_EQ(std::string(request.buffer.c_str()), "C:\\Daten\\a.txt");
  // "C:\\Daten\\" has 9 characters, so the name starts at index 9, its dot is at 10 and the
  // extension starts at 11.
  EXPECT_EQ(request.fileOffset, 9);
  EXPECT_EQ(request.fileExtension, 11);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

// A typed name, the path that must come back and the expected nFileExtension.
struct ExtensionCase {
  const char* typed;
  const char* expected;
  WORD extension;
};

class DefaultExtensionTest : public FileDialogsTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(DefaultExtensionTest, SaveDialogAddsTheDefaultExtensionOnlyToANameWithout) {
  FileRequest request;
  request.save = true;
  request.defaultExtension = "kvn";
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::AnswerFileDialog(dialog, GetParam().typed));
  Finish();
  EXPECT_TRUE(request.result);
  EXPECT_EQ(std::string(request.buffer.c_str()), GetParam().expected);
  EXPECT_EQ(request.fileExtension, GetParam().extension);
}

// In "C:\\Daten\\archiv" the name starts at 9 and has 6 letters, so the added dot is at 15 and the
// extension at 16. A name that ends in a dot counts as having an extension already: nothing is
// added and the index is 0.
INSTANTIATE_TEST_SUITE_P(Names, DefaultExtensionTest,
                         ::testing::Values(ExtensionCase{"C:\\Daten\\archiv", "C:\\Daten\\archiv.kvn", 16},
                                           ExtensionCase{"C:\\Daten\\archiv.dat", "C:\\Daten\\archiv.dat", 16},
                                           ExtensionCase{"C:\\Daten\\archiv.", "C:\\Daten\\archiv.", 0},
                                           // Flags 0: a folder that does not exist is not checked.
                                           ExtensionCase{"C:\\Fehlt\\neu", "C:\\Fehlt\\neu.kvn", 13}));

TEST_F(FileDialogsTest, SeveralNamesComeAsFolderThenNamesClosedByAnEmptyText) {
  FileRequest request;
  request.flags = kAddFilesFlags;
  request.filter = "Alle Dateien\0*.*\0";
  request.maxFile = 1024;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten", {"a.txt", "b c.txt"}));
  Finish();
  EXPECT_TRUE(request.result);
  // The 24 characters are 8 + 1 for the folder, 5 + 1 and 7 + 1 for the names and one more zero to
  // close the list. The length is passed because the text contains zeros.
  EXPECT_EQ(UpToDoubleZero(request.buffer), std::string("C:\\Daten\0a.txt\0b c.txt\0\0", 24));
  // With several names this is the index of the first one, just behind the folder's closing zero.
  EXPECT_EQ(request.fileOffset, 9);
}

TEST_F(FileDialogsTest, OneChosenFileComesAsItsFullPathClosedByAnEmptyText) {
  FileRequest request;
  request.flags = kAddFilesFlags;
  request.maxFile = 1024;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten\\", {"b c.txt"}));
  Finish();
  // A single choice has the same form as in a plain open dialog: 16 characters of path and two
  // zeros. The backslash at the end of the given folder is not doubled.
  EXPECT_EQ(UpToDoubleZero(request.buffer), std::string("C:\\Daten\\b c.txt\0\0", 18));
}

TEST_F(FileDialogsTest, DriveRootKeepsItsOneBackslash) {
  FileRequest request;
  request.flags = kAddFilesFlags;
  request.maxFile = 1024;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::AnswerFileDialogMulti(dialog, "C:\\", {"eins.txt", "zwei.txt"}));
  Finish();
  // The root keeps its backslash because "C:" alone does not name the root folder. That gives 3 +
  // 1 for the folder, 8 + 1 for each name and a final zero, 23 in all.
  EXPECT_EQ(UpToDoubleZero(request.buffer), std::string("C:\\\0eins.txt\0zwei.txt\0\0", 23));
  EXPECT_EQ(request.fileOffset, 4);
}

// As the system's dialogs: choosing moves the working folder to the chosen
// file's folder, unless the caller asks it not to; cancelling leaves it.
TEST_F(FileDialogsTest, ChoosingMovesTheWorkingFolderUnlessNoChangeDirIsGiven) {
  struct Case {
    const char* name;
    bool save;
    DWORD flags;
    bool cancel;
    const char* after;
  } cases[] = {
      {"open", false, kOpenArchiveFlags, false, "C:\\Daten"},
      {"save", true, 0, false, "C:\\Daten"},
      {"several files", false, kAddFilesFlags, false, "C:\\Daten"},
      {"open with OFN_NOCHANGEDIR", false, kOpenArchiveFlags | OFN_NOCHANGEDIR, false, "C:\\"},
      {"save with OFN_NOCHANGEDIR", true, OFN_NOCHANGEDIR, false, "C:\\"},
      {"cancelled", false, kOpenArchiveFlags, true, "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each round from the root, so that a folder left by the previous round cannot make
    // this one pass.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    FileRequest request;
    request.save = c.save;
    request.flags = c.flags;
    request.maxFile = 1024;
    HWND dialog = Open(request);
    ASSERT_NE(dialog, nullptr);
    if (c.cancel) {
      ASSERT_TRUE(standin::CancelFileDialog(dialog));
    } else if (c.flags & OFN_ALLOWMULTISELECT) {
      ASSERT_TRUE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten", {"a.txt", "b c.txt"}));
    } else {
      ASSERT_TRUE(standin::AnswerFileDialog(dialog, "C:\\Daten\\a.txt"));
    }
    Finish();
    char current[MAX_PATH];
    // The working folder belongs to the process, so the test thread sees what the dialog's thread
    // changed. It is read after Finish, when the dialog call has returned.
    GetCurrentDirectoryA(sizeof(current), current);
    EXPECT_STREQ(current, c.after);
  }
}

TEST_F(FileDialogsTest, ResultLongerThanTheBufferFailsWithTheSizeNeeded) {
  FileRequest request;
  request.flags = kAddFilesFlags;
  // The answer needs 24 characters, counted with all its zeros, so 20 are too few.
  request.maxFile = 20;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten", {"a.txt", "b c.txt"}));
  Finish();
  EXPECT_FALSE(request.result);
  EXPECT_EQ(request.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The size is a 16-bit number with the low byte first. The casts to unsigned char keep a byte
  // above 127 from turning negative before the two are combined.
  unsigned needed =
      static_cast<unsigned char>(request.buffer[0]) | (static_cast<unsigned char>(request.buffer[1]) << 8);
  EXPECT_EQ(needed, 24u) << "the first two bytes hold the size needed";

  // Exactly fitting is enough.
  FileRequest exact;
  exact.flags = kAddFilesFlags;
  // The limit includes the closing zeros, so 24 must succeed where one character less would not
  // hold the result.
  exact.maxFile = 24;
  dialog = Open(exact);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten", {"a.txt", "b c.txt"}));
  Finish();
  EXPECT_TRUE(exact.result);
}

TEST_F(FileDialogsTest, MustExistFlagsRefuseMissingFilesAndTheDialogStaysOpen) {
  FileRequest request;
  request.flags = kOpenArchiveFlags;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  std::string refusal;
  // A refused answer returns false and leaves the dialog open. That allows several wrong answers
  // in a row before an accepted one closes it.
  EXPECT_FALSE(standin::AnswerFileDialog(dialog, "C:\\Daten\\fehlt.kvn", &refusal));
  EXPECT_NE(refusal.find("fehlt.kvn"), std::string::npos) << refusal;
  EXPECT_FALSE(standin::AnswerFileDialog(dialog, "C:\\Fehlt\\a.txt", &refusal));
  EXPECT_FALSE(standin::AnswerFileDialog(dialog, "C:\\Daten", &refusal)) << "a folder is no file";
  EXPECT_TRUE(IsWindow(dialog));
  ASSERT_TRUE(standin::AnswerFileDialog(dialog, "C:\\Daten\\a.txt", &refusal));
  Finish();
  EXPECT_TRUE(request.result);

  // OFN_PATHMUSTEXIST alone: the folder must exist, the file need not.
  FileRequest path;
  path.save = true;
  path.flags = OFN_PATHMUSTEXIST;
  dialog = Open(path);
  ASSERT_NE(dialog, nullptr);
  // The two answers differ in the folder alone: neu.kvn exists in neither, so the refusal here
  // must come from the missing folder.
  EXPECT_FALSE(standin::AnswerFileDialog(dialog, "C:\\Fehlt\\neu.kvn", &refusal));
  ASSERT_TRUE(standin::AnswerFileDialog(dialog, "C:\\Daten\\neu.kvn", &refusal));
  Finish();
  EXPECT_EQ(std::string(path.buffer.c_str()), "C:\\Daten\\neu.kvn");

  // Several names: every one must exist.
  FileRequest several;
  several.flags = kAddFilesFlags;
  several.maxFile = 1024;
  dialog = Open(several);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten", {"a.txt", "fehlt.txt"}, &refusal));
  // One missing name refuses the whole answer, so the dialog is still open and has to be cancelled
  // before Finish can join its thread.
  ASSERT_TRUE(standin::CancelFileDialog(dialog));
  Finish();
}

TEST_F(FileDialogsTest, CancelEscAndCloseBoxFailWithoutAnExtendedError) {
  for (int way = 0; way < 3; ++way) {
    FileRequest request;
    request.flags = kOpenArchiveFlags;
    HWND dialog = Open(request);
    ASSERT_NE(dialog, nullptr);
    bool done = way == 0   ? standin::CancelFileDialog(dialog)
                : way == 1 ? standin::PressEsc(dialog)
                           : standin::CloseBox(dialog);
    ASSERT_TRUE(done) << way;
    Finish();
    EXPECT_FALSE(request.result) << way;
    // A failed call with the extended error 0 is how a caller recognises that the user cancelled,
    // as opposed to a real error such as a buffer that is too small.
    EXPECT_EQ(request.error, 0u) << way;
    EXPECT_EQ(std::string(request.buffer.c_str()), "") << "the buffer is left as it was";
  }
}

TEST_F(FileDialogsTest, SeveralNamesNeedAMultiSelectDialog) {
  FileRequest request;
  // These flags lack OFN_ALLOWMULTISELECT, so two names must be refused although both files exist.
  request.flags = kOpenArchiveFlags;
  HWND dialog = Open(request);
  ASSERT_NE(dialog, nullptr);
  std::string refusal;
  EXPECT_FALSE(standin::AnswerFileDialogMulti(dialog, "C:\\Daten", {"a.txt", "b c.txt"}, &refusal));
  EXPECT_FALSE(refusal.empty());
  ASSERT_TRUE(standin::CancelFileDialog(dialog));
  Finish();
}

// Needs no files, so it uses DesktopTest directly. The first call can run on the test thread
// because it must fail before a dialog opens, otherwise it would block here.
TEST_F(DesktopTest, WrongStructureSizeFailsAtOnceAndTheErrorBelongsToTheThread) {
  char buffer[64] = "";
  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = 12;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::OpenDialog)), nullptr);

  DWORD other = 0xDEAD;
  // The new thread has made no dialog call, so its extended error must be 0 while the test thread
  // still holds CDERR_STRUCTSIZE, as the check after the join confirms.
  standin::ThreadRun run = standin::RunOnThread([&other]() -> INT_PTR {
    other = CommDlgExtendedError();
    return 0;
  });
  ASSERT_TRUE(standin::JoinThread(run));
  EXPECT_EQ(other, 0u) << "another thread has its own extended error";
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));

  // The full size is accepted too.
  ofn.lStructSize = sizeof(OPENFILENAMEA);
  // This call does open a dialog, so it needs its own thread while the test cancels it. ofn and
  // buffer are locals of the test, so that thread must be joined before they go.
  standin::ThreadRun full = standin::RunOnThread([&ofn]() -> INT_PTR { return GetSaveFileNameA(&ofn); });
  HWND dialog = standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::SaveDialog));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(standin::CancelFileDialog(dialog));
  ASSERT_TRUE(standin::JoinThread(full));
}

}  // namespace
