// Key entry as the user meets it: the key dialogs on a worker's thread,
// owned by the main window, driven through the stand-in's desktop.
#include "ui/key_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "resources/resource.h"
#include "standin/kernel/code_page.h"
#include "standin/testing/desktop.h"

namespace {

using namespace standin;

// ADD_FAILURE marks the test as failed without leaving it, so a failure reported by the desktop
// does not cut short the steps that still have to close windows and join threads.
void FailTest(const std::string& message) { ADD_FAILURE() << message; }

// Ends the main window's dialog on IDC_QUIT, which TearDown clicks. It returns TRUE for
// WM_INITDIALOG alone, which lets the dialog manager set the default focus; every other message
// gets FALSE and so its default handling.
INT_PTR CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_QUIT) EndDialog(window, 0);
  return message == WM_INITDIALOG;
}

// A main window to own the key dialogs, and a caller's buffer that shows
// whether AskKey touched it.
class KeyEntry : public testing::Test {
 protected:
  void SetUp() override {
    SetDesktopFailureHandler(FailTest);
    ResetDesktop();
    owner = RunOnThread(
        [] { return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, OwnerProc, 0); });
    main = WaitForWindow(DialogWithId(IDD_MAIN));
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    Click(Control(main, IDC_QUIT));
    JoinThread(owner);
    main = nullptr;
    EXPECT_EQ(DesktopLeftovers(), "");
    ResetDesktop();
  }

  // Starts AskKey on a worker thread of its own into `buffer`.
  ThreadRun Ask(char* buffer, KeyPrompt prompt) {
    // Fills the buffer with a terminated run of '#', the pattern that Untouched looks for. The
    // buffer must hold kKeyBufferSize bytes and outlive the thread, since only its pointer is
    // passed on.
    std::memset(buffer, '#', kKeyBufferSize);
    buffer[kKeyBufferSize - 1] = '\0';
    // A local copy lets the lambda capture the handle itself instead of `this`, so the worker
    // never reads the fixture.
    HWND keyOwner = main;
    return RunOnThread([keyOwner, buffer, prompt] { return static_cast<INT_PTR>(AskKey(keyOwner, buffer, prompt)); },
                       "worker");
  }
  // The result of AskKey on that thread.
  INT_PTR Result(const ThreadRun& run) {
    // Starts at -1, which is neither the 1 of an accepted key nor the 0 of a cancelled dialog, so
    // a join that stores no result also fails the caller's comparison.
    INT_PTR result = -1;
    EXPECT_TRUE(JoinThread(run, kDefaultWaitMs, &result));
    return result;
  }
  // Compares up to the first zero byte, so even an empty key stored by AskKey shows: the buffer
  // would then read "" instead of the run of '#'.
  static bool Untouched(const char* buffer) { return std::string(buffer) == std::string(kKeyBufferSize - 1, '#'); }

  ThreadRun owner;
  HWND main = nullptr;  // the main window, owner of the key dialogs
};

TEST_F(KeyEntry, TypedOnceOwnedByTheMainWindowAndLimitedTo126Characters) {
  char key[kKeyBufferSize];
  ThreadRun run = Ask(key, KeyPrompt::Once);
  HWND dialog = WaitForWindow(DialogWithId(IDD_KEY_ONCE));
  ASSERT_NE(dialog, nullptr);
  WindowInfo info;
  ASSERT_TRUE(ReadWindow(dialog, &info));
  EXPECT_EQ(info.owner, main);
  // A modal dialog disables its owner while it is open; the last check of this test expects the
  // main window enabled again.
  EXPECT_FALSE(IsEnabledNow(main));
  EXPECT_EQ(FocusOf(dialog), Control(dialog, IDC_KEY));
  EXPECT_EQ(EditLimitOf(Control(dialog, IDC_KEY)), 127);

  // 135 characters in all: 126 times 'k', then 'Z' as the 127th, then eight more. The field's
  // limit cuts off "overflow" and keeps the 'Z', which AskKey then leaves out of the key.
  const std::string typed = std::string(126, 'k') + "Z" + "overflow";
  ASSERT_TRUE(Type(Control(dialog, IDC_KEY), typed));
  EXPECT_EQ(TextOf(Control(dialog, IDC_KEY)).size(), 127u) << "the field takes 127 characters";
  ASSERT_TRUE(PressEnter(dialog));
  // Result joins the worker, so the key is read only after AskKey has finished writing it.
  EXPECT_EQ(Result(run), 1);
  EXPECT_EQ(std::string(key), std::string(126, 'k')) << "the 127th character is dropped";
  EXPECT_TRUE(IsEnabledNow(main));
}

TEST_F(KeyEntry, TypedTwiceAgreeingIn126CharactersIsAccepted) {
  char key[kKeyBufferSize];
  ThreadRun run = Ask(key, KeyPrompt::Twice);
  HWND dialog = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(EditLimitOf(Control(dialog, IDC_KEY_REPEAT)), 127);
  // The two entries differ only in their 127th character, 'X' against 'Y'. Acceptance therefore
  // shows that the comparison ends where the stored key ends.
  Type(Control(dialog, IDC_KEY), std::string(126, 'a') + "X");
  Type(Control(dialog, IDC_KEY_REPEAT), std::string(126, 'a') + "Y");
  Click(Control(dialog, IDOK));
  EXPECT_EQ(Result(run), 1);
  EXPECT_EQ(std::string(key), std::string(126, 'a'));
}

TEST_F(KeyEntry, EntriesDifferingInCaseShowTheMismatchAndTheDialogStays) {
  char key[kKeyBufferSize];
  ThreadRun run = Ask(key, KeyPrompt::Twice);
  HWND dialog = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
  Type(Control(dialog, IDC_KEY), "Geheim");
  Type(Control(dialog, IDC_KEY_REPEAT), "geheim");
  Click(Control(dialog, IDOK));
  HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
  MessageBoxContents contents;
  ASSERT_TRUE(ReadMessageBox(box, &contents));
  EXPECT_EQ(contents.text, "Die beiden Keys stimmen nicht überein!");
  EXPECT_EQ(contents.caption, "Achtung");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(contents.owner, dialog);
  AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(TextOf(Control(dialog, IDC_KEY)), "Geheim");
  EXPECT_EQ(TextOf(Control(dialog, IDC_KEY_REPEAT)), "geheim");
  // The worker is still inside AskKey at this point: a rejected attempt must not write to the
  // buffer early.
  EXPECT_TRUE(Untouched(key));

  // Only the repeat is typed again. This relies on Type replacing the field's text; appending
  // would give "geheimGeheim" and a second mismatch.
  Type(Control(dialog, IDC_KEY_REPEAT), "Geheim");
  Click(Control(dialog, IDOK));
  EXPECT_EQ(Result(run), 1);
  EXPECT_STREQ(key, "Geheim");
}

TEST_F(KeyEntry, ShowKeyAsksFirstAndShowsTheFirstFieldOnly) {
  struct Case {
    const char* first;
    const char* second;
    int answer;
  };
  // Differing entries show that no agreement is needed to display the key, and that the first
  // field is the one displayed. The empty pair expects a box with empty text, not a refusal.
  const Case cases[] = {{"eins", "zwei", IDYES}, {"eins", "zwei", IDNO}, {"", "", IDYES}};
  for (const Case& c : cases) {
    char key[kKeyBufferSize];
    ThreadRun run = Ask(key, KeyPrompt::Twice);
    HWND dialog = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
    Type(Control(dialog, IDC_KEY), c.first);
    Type(Control(dialog, IDC_KEY_REPEAT), c.second);
    Click(Control(dialog, IDC_SHOW_KEY));
    HWND question = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
    MessageBoxContents asked;
    ASSERT_TRUE(ReadMessageBox(question, &asked));
    EXPECT_EQ(asked.text, "Wollen Sie den Key wirklich anzeigen?");
    EXPECT_EQ(asked.caption, "Sicher?");
    EXPECT_EQ(asked.icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(asked.buttons, (std::vector<int>{IDYES, IDNO}));
    AnswerMessageBox(question, c.answer);
    if (c.answer == IDYES) {
      // Found by its caption, because the question just answered is a message box too.
      HWND shown = WaitForWindow(WindowWithCaption("Key:"));
      // Hides the caller's buffer of the same name within this block; the Untouched check further
      // down means the buffer again.
      MessageBoxContents key;
      ASSERT_TRUE(ReadMessageBox(shown, &key));
      EXPECT_EQ(key.text, c.first);
      EXPECT_EQ(key.icon, static_cast<UINT>(MB_ICONINFORMATION));
      AnswerMessageBox(shown, IDOK);
    } else {
      EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr) << "no second box after No";
    }
    EXPECT_TRUE(IsWindow(dialog)) << "the key dialog stays open";
    EXPECT_EQ(TextOf(Control(dialog, IDC_KEY)), c.first);
    EXPECT_TRUE(Untouched(key));
    // Ends this round's AskKey before `key` goes out of scope, and leaves no dialog open that the
    // next round could find by the same id.
    PressEsc(dialog);
    EXPECT_EQ(Result(run), 0);
  }
}

TEST_F(KeyEntry, CancelEscAndCloseLeaveTheCallersBufferAlone) {
  for (int way = 0; way < 3; ++way) {
    for (KeyPrompt mode : {KeyPrompt::Twice, KeyPrompt::Once}) {
      char key[kKeyBufferSize];
      ThreadRun run = Ask(key, mode);
      HWND dialog = WaitForWindow(DialogWithId(mode == KeyPrompt::Twice ? IDD_KEY_TWICE : IDD_KEY_ONCE));
      // The fields hold a key that OK would accept, so the result 0 can come only from the way the
      // dialog was closed.
      Type(Control(dialog, IDC_KEY), "getippt");
      if (mode == KeyPrompt::Twice) Type(Control(dialog, IDC_KEY_REPEAT), "getippt");
      if (way == 0) Click(Control(dialog, IDCANCEL));
      if (way == 1) PressEsc(dialog);
      if (way == 2) CloseBox(dialog);
      EXPECT_EQ(Result(run), 0) << "way " << way << ", mode " << static_cast<int>(mode);
      EXPECT_TRUE(Untouched(key)) << "way " << way << ", mode " << static_cast<int>(mode);
    }
  }
}

TEST_F(KeyEntry, EmptyKeyIsRefusedInTheDialog) {
  for (KeyPrompt mode : {KeyPrompt::Twice, KeyPrompt::Once}) {
    char key[kKeyBufferSize];
    ThreadRun run = Ask(key, mode);
    HWND dialog = WaitForWindow(DialogWithId(mode == KeyPrompt::Twice ? IDD_KEY_TWICE : IDD_KEY_ONCE));
    Click(Control(dialog, IDOK));
    HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
    MessageBoxContents refusal;
    ASSERT_TRUE(ReadMessageBox(box, &refusal));
    EXPECT_EQ(refusal.owner, dialog);
    EXPECT_EQ(refusal.caption, "Achtung");
    EXPECT_EQ(refusal.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(refusal.text, "Bitte geben Sie einen Key ein!\n\nEin leerer Key ist nicht möglich.");
    AnswerMessageBox(box, IDOK);
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays open";
    EXPECT_TRUE(Untouched(key));
    Type(Control(dialog, IDC_KEY), "x");
    if (mode == KeyPrompt::Twice) Type(Control(dialog, IDC_KEY_REPEAT), "x");
    PressEnter(dialog);
    EXPECT_EQ(Result(run), 1);
    EXPECT_STREQ(key, "x");
  }
}

// Where in an edit's memory a piece of `text` (4 characters, in
// Windows-1252 or in UTF-16) is left; empty when nowhere.
std::string WhereLeft(const EditMemoryBytes& memory, const std::string& text) {
  std::string utf16;
  for (wchar_t c : WideFromAnsi(text)) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>((c >> 8) & 0xFF);
  }
  std::vector<std::pair<std::string, const std::string*>> blocks = {{"the text block", &memory.block},
                                                                     {"the undo block", &memory.undoBlock}};
  for (const std::string& released : memory.released) blocks.push_back({"a block given up", &released});
  for (const auto& block : blocks) {
    for (size_t at = 0; at + 4 <= text.size(); ++at) {
      if (block.second->find(text.substr(at, 4)) != std::string::npos) {
        return "\"" + text.substr(at, 4) + "\" in Windows-1252 in " + block.first;
      }
      if (block.second->find(utf16.substr(2 * at, 8)) != std::string::npos) {
        return "\"" + text.substr(at, 4) + "\" in UTF-16 in " + block.first;
      }
    }
  }
  return "";
}

// However the dialog ends, no piece of a Key typed into it stays in its
// fields' memory: neither the Key it ends with nor one typed over before
// (which the undo text held).
TEST_F(KeyEntry, NoPieceOfAKeyStaysInTheFieldsMemoryHoweverTheDialogEnds) {
  const std::string earlier = "Frühere Eingabe 1";
  const std::string typed = "Schlüssel Nr. 7";
  enum Way { Ok, Cancel, Esc, ByCloseBox };
  for (Way way : {Ok, Cancel, Esc, ByCloseBox}) {
    for (KeyPrompt mode : {KeyPrompt::Twice, KeyPrompt::Once}) {
      SCOPED_TRACE("way " + std::to_string(way) + (mode == KeyPrompt::Twice ? ", typed twice" : ", typed once"));
      char key[kKeyBufferSize];
      ThreadRun run = Ask(key, mode);
      HWND dialog = WaitForWindow(DialogWithId(mode == KeyPrompt::Twice ? IDD_KEY_TWICE : IDD_KEY_ONCE));
      ASSERT_NE(dialog, nullptr);
      std::vector<HWND> fields = {Control(dialog, IDC_KEY)};
      if (mode == KeyPrompt::Twice) fields.push_back(Control(dialog, IDC_KEY_REPEAT));
      for (HWND field : fields) {
        ASSERT_TRUE(Type(field, earlier));
        ASSERT_TRUE(Type(field, typed));
      }
      EditMemoryBytes before;
      ASSERT_TRUE(EditMemoryOf(fields[0], &before));
      ASSERT_NE(WhereLeft(before, typed), "") << "the check sees the Key while it is typed";
      ASSERT_NE(WhereLeft(before, earlier), "") << "and the earlier one in the undo text";
      if (way == Ok) Click(Control(dialog, IDOK));
      if (way == Cancel) Click(Control(dialog, IDCANCEL));
      if (way == Esc) PressEsc(dialog);
      if (way == ByCloseBox) CloseBox(dialog);
      EXPECT_EQ(Result(run), way == Ok ? 1 : 0);
      EXPECT_FALSE(IsWindow(dialog));
      if (way == Ok) {
        EXPECT_EQ(std::string(key), typed);
      }
      for (HWND field : fields) {
        EditMemoryBytes memory;
        ASSERT_TRUE(EditMemoryOf(field, &memory));
        EXPECT_EQ(WhereLeft(memory, typed), "");
        EXPECT_EQ(WhereLeft(memory, earlier), "");
      }
    }
  }
}

// A Key typed one character at a time makes its field grow past its first
// block; the block it outgrew must not keep the Key's beginning.
TEST_F(KeyEntry, AKeyTypedCharacterByCharacterLeavesNothingInABlockTheFieldOutgrew) {
  const std::string typed = "Qz8#Wx7p!kX2y@vR5tJ";
  for (KeyPrompt mode : {KeyPrompt::Twice, KeyPrompt::Once}) {
    SCOPED_TRACE(mode == KeyPrompt::Twice ? "typed twice" : "typed once");
    char key[kKeyBufferSize];
    ThreadRun run = Ask(key, mode);
    HWND dialog = WaitForWindow(DialogWithId(mode == KeyPrompt::Twice ? IDD_KEY_TWICE : IDD_KEY_ONCE));
    ASSERT_NE(dialog, nullptr);
    std::vector<HWND> fields = {Control(dialog, IDC_KEY)};
    if (mode == KeyPrompt::Twice) fields.push_back(Control(dialog, IDC_KEY_REPEAT));
    for (HWND field : fields) {
      for (char c : typed) SendMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
    EditMemoryBytes before;
    ASSERT_TRUE(EditMemoryOf(fields[0], &before));
    ASSERT_NE(WhereLeft(before, typed), "") << "the check sees the Key while it is typed";
    Click(Control(dialog, IDOK));
    EXPECT_EQ(Result(run), 1);
    EXPECT_EQ(std::string(key), typed);
    for (HWND field : fields) {
      EditMemoryBytes memory;
      ASSERT_TRUE(EditMemoryOf(field, &memory));
      EXPECT_EQ(WhereLeft(memory, typed), "");
    }
  }
}

TEST_F(KeyEntry, TwoDialogsOpenAtOnceFromTwoThreadsKeepTheirOwnKeys) {
  char encryptionKey[kKeyBufferSize], decryptionKey[kKeyBufferSize];
  ThreadRun encryption = Ask(encryptionKey, KeyPrompt::Twice);
  HWND twice = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
  ThreadRun decryption = Ask(decryptionKey, KeyPrompt::Once);
  HWND once = WaitForWindow(DialogWithId(IDD_KEY_ONCE));
  ASSERT_NE(twice, nullptr);
  ASSERT_NE(once, nullptr);
  // Typing alternates between the dialogs, and the one opened last is finished first. If they
  // shared storage for the key, one text would turn up in the other's buffer or the repeat would
  // no longer agree.
  Type(Control(twice, IDC_KEY), "fürs Verschlüsseln");
  Type(Control(once, IDC_KEY), "fürs Entschlüsseln");
  Type(Control(twice, IDC_KEY_REPEAT), "fürs Verschlüsseln");
  PressEnter(once);
  EXPECT_EQ(Result(decryption), 1);
  PressEnter(twice);
  EXPECT_EQ(Result(encryption), 1);
  EXPECT_STREQ(encryptionKey, "fürs Verschlüsseln");
  EXPECT_STREQ(decryptionKey, "fürs Entschlüsseln");
}

}  // namespace
