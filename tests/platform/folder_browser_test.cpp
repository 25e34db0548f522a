// The folder browser, answered by the desktop: item lists, paths, the shell
// allocator that frees them, and owners.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dialog_recorder.h"
#include "standin/kernel/drives.h"

namespace {

const char kTitle[] = "Bitte wählen Sie einen Ordner zum Hinzufügen aus:";

struct BrowseRequest {
  HWND owner = nullptr;
  UINT flags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  bool withDisplayName = false;

  PIDLIST_ABSOLUTE result = nullptr;
  BOOL gotPath = -1;
  std::string path;
  std::string displayName;
};

class FolderBrowserTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    char pattern[] = "/tmp/kryvon-browser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(mkdir((root_ + "/Bilder").c_str(), 0755), 0);
    ASSERT_TRUE(standin::MapDrive('C', root_));
  }
  void TearDown() override {
    rmdir((root_ + "/Bilder").c_str());
    rmdir(root_.c_str());
    standin::ResetDrives();
    DesktopTest::TearDown();
  }

  // Browses on a thread of its own as the program does: the path of the
  // chosen item, then the item list freed with the shell's allocator.
  HWND Browse(BrowseRequest& request, bool freeItemList = true) {
    run_ = standin::RunOnThread(
        [&request, freeItemList]() -> INT_PTR {
          char displayName[MAX_PATH] = "";
          BROWSEINFOA info;
          memset(&info, 0, sizeof info);
          info.hwndOwner = request.owner;
          info.lpszTitle = kTitle;
          info.ulFlags = request.flags;
          if (request.withDisplayName) info.pszDisplayName = displayName;
          request.result = SHBrowseForFolderA(&info);
          request.displayName = displayName;
          if (!request.result) return 0;
          char path[MAX_PATH + 4] = "x";
          request.gotPath = SHGetPathFromIDListA(request.result, path);
          request.path = path;
          if (freeItemList) {
            LPMALLOC malloc = nullptr;
            if (SUCCEEDED(SHGetMalloc(&malloc))) {
              malloc->Free(request.result);
              malloc->Release();
            }
          }
          return 0;
        },
        "browser thread");
    return standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::FolderBrowser));
  }
  void Finish() { ASSERT_TRUE(standin::JoinThread(run_)); }

  std::string root_;
  standin::ThreadRun run_;
};

TEST_F(FolderBrowserTest, ChosenFolderComesBackAsAnItemListWithItsPath) {
  BrowseRequest request;
  request.withDisplayName = true;
  HWND browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  standin::FolderBrowserParameters parameters;
  ASSERT_TRUE(standin::ReadFolderBrowser(browser, &parameters));
  EXPECT_EQ(parameters.owner, nullptr);
  ASSERT_TRUE(parameters.title.has_value());
  EXPECT_EQ(*parameters.title, kTitle);
  EXPECT_EQ(parameters.flags, 0x241u);
  EXPECT_FALSE(parameters.hasRoot);
  EXPECT_TRUE(parameters.hasDisplayName);
  EXPECT_FALSE(parameters.hasCallback);
  EXPECT_EQ(standin::TextOf(standin::Control(browser, 0x3742)), kTitle);

  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, "C:\\Bilder"));
  Finish();
  ASSERT_NE(request.result, nullptr);
  EXPECT_TRUE(request.gotPath);
  EXPECT_EQ(request.path, "C:\\Bilder");
  EXPECT_EQ(request.displayName, "Bilder");
  EXPECT_EQ(standin::UnfreedPidlCount(), 0);
  EXPECT_EQ(standin::ShellAllocatorReferences(), 0) << "the allocator was released";
}

TEST_F(FolderBrowserTest, DriveRootKeepsItsBackslash) {
  BrowseRequest request;
  HWND browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, "C:\\"));
  Finish();
  EXPECT_EQ(request.path, "C:\\");
}

TEST_F(FolderBrowserTest, ItemWithoutAFileSystemPathGivesNoPath) {
  BrowseRequest request;
  HWND browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(standin::AnswerFolderBrowserWithoutPath(browser));
  Finish();
  ASSERT_NE(request.result, nullptr) << "an item list all the same";
  EXPECT_FALSE(request.gotPath);
  EXPECT_EQ(request.path, "") << "the buffer is emptied";
  EXPECT_EQ(standin::UnfreedPidlCount(), 0);
}

TEST_F(FolderBrowserTest, CancelReturnsNull) {
  BrowseRequest request;
  HWND browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(standin::CancelFolderBrowser(browser));
  Finish();
  EXPECT_EQ(request.result, nullptr);

  browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(standin::CloseBox(browser));
  Finish();
  EXPECT_EQ(request.result, nullptr);
}

TEST_F(FolderBrowserTest, MissingFolderIsRefusedAndTheBrowserStays) {
  BrowseRequest request;
  HWND browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  std::string refusal;
  EXPECT_FALSE(standin::AnswerFolderBrowser(browser, "C:\\Fehlt", &refusal));
  EXPECT_FALSE(refusal.empty());
  EXPECT_TRUE(IsWindow(browser));
  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, "C:\\Bilder"));
  Finish();
  EXPECT_EQ(request.path, "C:\\Bilder");
}

TEST_F(FolderBrowserTest, ItemListThatIsNotFreedIsCounted) {
  BrowseRequest request;
  HWND browser = Browse(request, false);
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, "C:\\Bilder"));
  Finish();
  EXPECT_EQ(standin::UnfreedPidlCount(), 1);
  CoTaskMemFree(request.result);
  EXPECT_EQ(standin::UnfreedPidlCount(), 0);
  CoTaskMemFree(request.result);
  EXPECT_EQ(standin::ForeignFreeCount(), 1) << "a second free is noticed, not done";
  standin::ResetDesktop();
}

// Without an owner the browser leaves every window usable: a dialog on
// another thread keeps taking clicks while it is open.
TEST_F(FolderBrowserTest, WithoutOwnerNothingIsDisabled) {
  DialogRecord editor;
  editor.endOnCancel = true;
  standin::DialogTemplate editorTemplate =
      MakeDialog(603, "Dateiliste bearbeiten",
                 {MakeControl(1020, "Button", "Datei(en) einfügen", WS_TABSTOP, 12, 114, 67, 14),
                  MakeControl(IDCANCEL, "Button", "Abbrechen", WS_TABSTOP, 84, 114, 67, 14)});
  standin::ThreadRun editorRun = standin::RunOnThread([&] {
    return standin::DialogBoxFromTemplate(editorTemplate, nullptr, RecordingProc, reinterpret_cast<LPARAM>(&editor));
  });
  HWND editorWindow = standin::WaitForWindow(standin::DialogWithId(603));
  ASSERT_NE(editorWindow, nullptr);

  BrowseRequest request;
  HWND browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(IsWindowEnabled(editorWindow));
  EXPECT_TRUE(standin::Click(GetDlgItem(editorWindow, 1020)));
  EXPECT_EQ(editor.Clicked(), (std::vector<int>{1020}));
  ASSERT_TRUE(standin::CancelFolderBrowser(browser));
  Finish();

  // With the editor as owner, it is disabled while the browser is open.
  request.owner = editorWindow;
  browser = Browse(request);
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(IsWindowEnabled(editorWindow));
  EXPECT_FALSE(standin::Click(GetDlgItem(editorWindow, 1020)));
  ASSERT_TRUE(standin::CancelFolderBrowser(browser));
  Finish();
  EXPECT_TRUE(IsWindowEnabled(editorWindow));

  ASSERT_TRUE(standin::PressEsc(editorWindow));
  ASSERT_TRUE(standin::JoinThread(editorRun));
}

TEST_F(DesktopTest, ComStartUpCallsSucceedWithoutEffect) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
  LPMALLOC malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  void* block = malloc->Alloc(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(malloc->DidAlloc(block), 1);
  malloc->Free(block);
  EXPECT_EQ(malloc->DidAlloc(block), 0);
  malloc->Release();
  EXPECT_EQ(standin::ShellAllocatorReferences(), 0);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
  EXPECT_TRUE(InitCommonControlsEx(&controls));
}

}  // namespace
